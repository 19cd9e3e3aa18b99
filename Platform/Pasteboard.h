#pragma once

#include <optional>
#include <string>

namespace morvala {

// The clipboard that copy and paste use (stands for NSPasteboard generalPasteboard).
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // readObjectsForClasses: asking for attributed strings: the plain text of the first one,
    // nothing when the pasteboard holds no text.
    virtual std::optional<std::string> firstText() = 0;
};

}  // namespace morvala
