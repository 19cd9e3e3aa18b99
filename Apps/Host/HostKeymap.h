#pragma once

#include <optional>
#include <string>

#include "Platform/Linux/X11/XkbCompose.h"
#include "Platform/Linux/X11/XkbKeyLayout.h"

namespace morvala::host {

// The keymap the host reads its reports through, which of its layouts (groups), and the compose
// table of the user's locale that turns dead keys into characters, as the desktop does.
struct HostKeymap {
    lnx::XkbContext context;
    lnx::XkbKeymap keymap;
    xkb_layout_index_t layout = 0;
    std::string name;
    lnx::XkbComposeTable compose;  // null when the locale has none
};

// "de" or "de(nodeadkeys)" from the system's XKB data; nullopt when it does not compile.
std::optional<HostKeymap> keymapNamed(const std::string& name);
// The X display's keyboard in its current layout; without a display, XKB's defaults (which
// follow XKB_DEFAULT_LAYOUT and the like).
std::optional<HostKeymap> currentKeymap();

}  // namespace morvala::host
