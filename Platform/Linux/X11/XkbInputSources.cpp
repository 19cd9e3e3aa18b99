/*
 * Keeps the current X keyboard layout as an XkbInputSource and tells a handler when it changes.
 * The constructor connects, selects XKB and root-property events, and runs the first refresh
 * before it starts the watcher thread; from then on that thread reads events, lets them settle and
 * calls refresh. refresh builds a whole new source, swaps it into current_ only when it differs,
 * and queues the handler on the main queue. The mutex in handler_ guards the handler between
 * threads. fromNames builds a source from layout names alone, without an X server.
 */
#include "Platform/Linux/X11/XkbInputSources.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#define explicit explicit_  // xkb.h names a field "explicit"
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

namespace morvala::lnx {

namespace {

// The XKB event header: every XKB event shares the extension's one event code.
struct XkbEventHeader {
    std::uint8_t responseType;
    std::uint8_t xkbType;
    std::uint16_t sequence;
    xcb_timestamp_t time;
    std::uint8_t deviceID;
};

// setxkbmap sends the new keymap and then its rules names (where the layout's name, and so its
// language, comes from) as separate events; a change is read once the events have settled.
constexpr int kSettleMilliseconds = 50;

// Used both to select state events and to filter them in note, so modifier presses cause no
// refresh.
constexpr std::uint16_t kGroupParts =
    XCB_XKB_STATE_PART_GROUP_STATE | XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;

template <class T>
struct FreeReply {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

// Empty items inside the list keep their place, so indexes still match: "a,,b" gives three items.
// A trailing separator adds none.
std::vector<std::string> split(const std::string& list, char separator) {
    std::vector<std::string> out;
    std::stringstream stream(list);
    for (std::string item; std::getline(stream, item, separator);) out.push_back(item);
    return out;
}

}  // namespace

XkbInputSource::XkbInputSource(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_compose_table* compose,
                               const std::string& layoutName)
    : layout_(keyLayoutDataFromKeymap(keymap, layout, compose)), levelKeys_(levelKeyLayoutsFromKeymap(keymap, layout)) {
    const std::string language = languageForLayout(layoutName);
    if (!language.empty()) languages_.push_back(language);
}

std::shared_ptr<XkbInputSource> XkbInputSource::fromNames(const std::string& layout, const std::string& variant,
                                                          const std::optional<std::string>& composeLocale) {
    // Keeps XKB_DEFAULT_* environment variables from filling in names the arguments leave empty.
    XkbContext context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context) return nullptr;
    XkbKeymap keymap = compileKeymap(context.get(), layout, variant);
    if (!keymap) return nullptr;
    // Without a locale the source is built with no compose table.
    const XkbComposeTable compose = composeLocale ? composeTableForLocale(context.get(), *composeLocale) : nullptr;
    return std::make_shared<XkbInputSource>(keymap.get(), 0, compose.get(), layout);
}

std::optional<KeyLayoutBytes> XkbInputSource::unicodeKeyLayoutData() const {
    return KeyLayoutBytes{layout_.data(), layout_.size()};
}

std::vector<LevelKeyLayout> XkbInputSource::levelKeyLayouts() const {
    std::vector<LevelKeyLayout> out;
    for (const LevelKeyData& key : levelKeys_) out.push_back({key.macKeyCode, {key.data.data(), key.data.size()}});
    return out;
}

XkbInputSources::XkbInputSources(Dispatch& dispatch, const std::string& display)
    : dispatch_(dispatch), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    // After a failure there is no source and no thread; the destructor still disconnects.
    if (!context_ || !setUp(display)) return;
    compose_ = composeTableForLocale(context_.get(), userComposeLocale());
    refresh(true);
    // Lets the destructor end the watcher's wait. Without it no thread starts and the first source
    // stays.
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (wake_ >= 0) watcher_ = std::thread([this] { watch(); });
}

XkbInputSources::~XkbInputSources() {
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        // The thread uses both descriptors, so it must have ended before they are closed.
        watcher_.join();
    }
    if (wake_ >= 0) close(wake_);
    if (connection_) xcb_disconnect(connection_);
}

bool XkbInputSources::setUp(const std::string& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection_)) return false;
    std::uint16_t major = 0, minor = 0;
    std::uint8_t base = 0, errorBase = 0;
    if (!xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &base, &errorBase))
        return false;
    firstEvent_ = base;
    deviceId_ = xkb_x11_get_core_keyboard_device_id(connection_);
    if (deviceId_ < 0) return false;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return false;
    root_ = screens.data->root;
    const char* const kRulesNames = "_XKB_RULES_NAMES";
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(kRulesNames), kRulesNames), nullptr));
    if (atom) rulesNames_ = atom->atom;
    // Property changes on the root window reveal a rewritten _XKB_RULES_NAMES.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootEvents);

    const std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                                   XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = kGroupParts;
    details.stateDetails = kGroupParts;
    // The checked request waits for the server's verdict; an error makes the whole setup fail.
    Reply<xcb_generic_error_t> error(xcb_request_check(
        connection_, xcb_xkb_select_events_aux_checked(connection_, static_cast<xcb_xkb_device_spec_t>(deviceId_), events, 0,
                                                       0, mapParts, mapParts, &details)));
    return !error;
}

// Names in group order. A property of "evdev", "pc105", "us,de", "", "" gives "us" and "de". The
// read is limited to 1024 four-byte units, 4096 bytes.
std::vector<std::string> XkbInputSources::layoutNames() {
    if (rulesNames_ == XCB_ATOM_NONE) return {};
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, rulesNames_, XCB_ATOM_STRING, 0, 1024), nullptr));
    if (!property || property->format != 8) return {};
    // Rules, model, layouts, variants and options, each ending in a NUL.
    const std::string names(static_cast<const char*>(xcb_get_property_value(property.get())),
                            static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
    const std::vector<std::string> fields = split(names, '\0');
    return fields.size() > 2 ? split(fields[2], ',') : std::vector<std::string>{};
}

void XkbInputSources::refresh(bool keymapChanged) {
    // A mere group switch reuses the keymap; after a failed fetch keymap_ is null and the next
    // refresh tries again.
    if (keymapChanged || !keymap_) {
        keymap_.reset(xkb_x11_keymap_new_from_device(context_.get(), connection_, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
    if (!keymap_) return;
    Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(
        connection_, xcb_xkb_get_state(connection_, static_cast<xcb_xkb_device_spec_t>(deviceId_)), nullptr));
    // A group the keymap lacks, or an unanswered query, falls back to the first layout.
    xkb_layout_index_t group = state ? state->group : 0;
    if (group >= xkb_keymap_num_layouts(keymap_.get())) group = 0;

    const std::vector<std::string> layouts = layoutNames();
    // With layouts "us" and "de", group 1 is named "de"; a group beyond the list gets an empty
    // name.
    auto source = std::make_shared<XkbInputSource>(keymap_.get(), group, compose_.get(),
                                                   group < layouts.size() ? layouts[group] : std::string());
    const auto previous = current_.load();
    // Repeated events that lead to the same source wake nobody.
    if (previous && previous->sameAs(*source)) return;
    current_.store(source);
    if (!previous) return;  // the first source is no change
    // The task captures handler_ and not this, so it does not touch the XkbInputSources object. It
    // looks the handler up when it runs, so one set in the meantime is the one called.
    dispatch_.mainQueue().async([handler = handler_] {
        std::function<void()> h;
        {
            std::lock_guard lock(handler->mutex);
            // Copied under the lock and called after it, so the handler may itself set a new one
            // without deadlock.
            h = handler->handler;
        }
        if (h) h();
    });
}

void XkbInputSources::setSelectedKeyboardInputSourceChangedHandler(std::function<void()> handler) {
    std::lock_guard lock(handler_->mutex);
    handler_->handler = std::move(handler);
}

void XkbInputSources::watch() {
    pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}};
    Pending pending;
    while (!xcb_connection_has_error(connection_)) {
        // Drained before each wait: replies read in refresh may have pulled events into xcb's
        // queue, and poll would not see those.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            note(*event, pending);
            std::free(event);
        }
        // Blocks with nothing pending; otherwise each new event restarts the 50 ms. A keymap
        // change at 0 ms and its names at 20 ms make one refresh at about 70 ms.
        const int ready = poll(fds, 2, pending.refresh ? kSettleMilliseconds : -1);
        if (ready < 0 && errno != EINTR) return;
        // Woken by the destructor; a pending refresh is dropped.
        if (fds[1].revents) return;
        if (ready == 0 && pending.refresh) {
            refresh(pending.keymap);
            pending = {};
        }
    }
}

void XkbInputSources::note(const xcb_generic_event_t& event, Pending& pending) const {
    // The top bit marks events sent by another client with SendEvent.
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == XCB_PROPERTY_NOTIFY) {
        if (reinterpret_cast<const xcb_property_notify_event_t&>(event).atom == rulesNames_) pending.refresh = true;
        return;
    }
    if (type != firstEvent_) return;
    const auto& header = reinterpret_cast<const XkbEventHeader&>(event);
    if (header.deviceID != deviceId_) return;
    switch (header.xkbType) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_MAP_NOTIFY:
            // keymap stays set until the refresh, even if a group change follows before it.
            pending.refresh = pending.keymap = true;
            break;
        case XCB_XKB_STATE_NOTIFY:
            if (reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event).changed & kGroupParts) pending.refresh = true;
            break;
        default:
            break;
    }
}

}  // namespace morvala::lnx
