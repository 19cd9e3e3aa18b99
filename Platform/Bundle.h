#pragma once

#include <optional>
#include <string>

#include "Foundation/Value.h"

namespace morvala {

// The running program's own bundle: its information and resources (stands for NSBundle
// mainBundle).
class Bundle {
public:
    virtual ~Bundle() = default;
    // pathForResource:ofType: and the file's bytes; nothing when the bundle has no such resource.
    virtual std::optional<std::string> contentsOfResource(const std::string& name, const std::string& type) const = 0;
    // infoDictionary: the bundle's Info.plist; an empty dictionary when it has none.
    virtual Value infoDictionary() const = 0;
    // localizedStringForKey:value:nil table:nil: the text of the key in the default strings table,
    // the key itself when the table has none.
    virtual std::string localizedString(const std::string& key) const = 0;
};

}  // namespace morvala
