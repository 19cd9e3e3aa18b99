#pragma once

#include <optional>
#include <string>

namespace morvala {

// The general pasteboard (NSPasteboard generalPasteboard).
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // readObjectsForClasses: asking for attributed strings: the plain text of the first one,
    // nothing when the pasteboard holds no text.
    virtual std::optional<std::string> firstText() = 0;
};

}  // namespace morvala
