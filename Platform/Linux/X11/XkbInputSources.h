#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "Foundation/Value.h"
#include "Platform/Dispatch.h"
#include "Platform/InputSources.h"
#include "Platform/Linux/X11/XkbCompose.h"
#include "Platform/Linux/X11/XkbKeyLayout.h"

namespace morvala::lnx {

// One layout of an XKB keymap, as key-layout data (with the dead keys of a compose table), the
// data of its level keys, and its language.
class XkbInputSource final : public InputSource {
public:
    XkbInputSource(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_compose_table* compose, const std::string& layoutName);
    // The first layout of a keymap compiled from the system's XKB data, with the compose table
    // of the locale, the user's unless named (none: no dead keys); null when the names do not
    // compile.
    static std::shared_ptr<XkbInputSource> fromNames(const std::string& layout, const std::string& variant = {},
                                                     const std::optional<std::string>& composeLocale = userComposeLocale());

    std::optional<KeyLayoutBytes> unicodeKeyLayoutData() const override;
    std::vector<std::string> languages() const override { return languages_; }
    std::vector<LevelKeyLayout> levelKeyLayouts() const override;
    bool sameAs(const XkbInputSource& other) const {
        return layout_ == other.layout_ && languages_ == other.languages_ && levelKeys_ == other.levelKeys_;
    }

private:
    Data layout_;
    std::vector<LevelKeyData> levelKeys_;
    std::vector<std::string> languages_;
};

// The X server's keyboard: the current layout (XKB group) of the core keyboard's keymap, rebuilt
// when the group or the keymap changes and announced on the main queue. A watcher thread reads
// the server's XKB events.
class XkbInputSources final : public InputSources {
public:
    // Connects to the display (empty: $DISPLAY). Without a display or XKB there is no current source.
    explicit XkbInputSources(Dispatch& dispatch, const std::string& display = {});
    ~XkbInputSources() override;
    XkbInputSources(const XkbInputSources&) = delete;
    XkbInputSources& operator=(const XkbInputSources&) = delete;

    std::shared_ptr<InputSource> copyCurrentKeyboardInputSource() override { return current_.load(); }
    void setSelectedKeyboardInputSourceChangedHandler(std::function<void()> handler) override;

private:
    struct Handler {
        std::mutex mutex;
        std::function<void()> handler;
    };
    bool setUp(const std::string& display);
    struct Pending {
        bool refresh = false;
        bool keymap = false;
    };
    void watch();
    void note(const xcb_generic_event_t& event, Pending& pending) const;
    // Reads the group, and the keymap when it changed, and publishes a source that differs.
    void refresh(bool keymapChanged);
    std::vector<std::string> layoutNames();

    Dispatch& dispatch_;
    xcb_connection_t* connection_ = nullptr;
    std::int32_t deviceId_ = -1;
    std::uint8_t firstEvent_ = 0;
    xcb_window_t root_ = 0;
    xcb_atom_t rulesNames_ = XCB_ATOM_NONE;
    XkbContext context_;
    XkbComposeTable compose_;  // the user's locale's; null when it has none
    XkbKeymap keymap_;         // watcher thread only, once it runs
    std::atomic<std::shared_ptr<XkbInputSource>> current_;
    std::shared_ptr<Handler> handler_ = std::make_shared<Handler>();
    int wake_ = -1;
    std::thread watcher_;
};

}  // namespace morvala::lnx
