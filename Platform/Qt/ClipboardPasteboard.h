#pragma once

#include "Platform/Pasteboard.h"

namespace morvala::ui {

// The desktop's clipboard (the X11 CLIPBOARD selection, not the primary one), main thread only.
class ClipboardPasteboard final : public Pasteboard {
public:
    std::optional<std::string> firstText() override;
};

}  // namespace morvala::ui
