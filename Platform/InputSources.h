#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvala {

// The layout data of an input source as the service hands it out: valid while the source lives;
// the pointer may be null (stands for CFDataGetLength and CFDataGetBytePtr).
struct KeyLayoutBytes {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
};

// A key that reaches other levels of the layout while it is held, though it is none of the
// report's modifiers (Caps Lock on "de(neo)"), and the layout's data as it is with the key held.
struct LevelKeyLayout {
    std::uint16_t keyCode = 0;  // Mac key code
    KeyLayoutBytes data;
};

// One keyboard layout of this computer; released when the last reference goes (stands for
// TISInputSourceRef).
class InputSource {
public:
    virtual ~InputSource() = default;
    // The layout in the Unicode key-layout format; nothing when the
    // source has none.
    virtual std::optional<KeyLayoutBytes> unicodeKeyLayoutData() const = 0;
    // Language codes, the primary one first.
    virtual std::vector<std::string> languages() const = 0;
    // The level keys of the layout, valid while the source lives; none on most layouts (where
    // every level has a modifier of the report).
    virtual std::vector<LevelKeyLayout> levelKeyLayouts() const = 0;
};

// The keyboard-layout service (Text Input Sources).
class InputSources {
public:
    virtual ~InputSources() = default;
    // The layout selected now, or null (stands for TISCopyCurrentKeyboardInputSource).
    virtual std::shared_ptr<InputSource> copyCurrentKeyboardInputSource() = 0;
    // A change of the selected layout: the handler runs on the main queue after
    // each change of the selected source.
    virtual void setSelectedKeyboardInputSourceChangedHandler(std::function<void()> handler) = 0;
};

}  // namespace morvala
