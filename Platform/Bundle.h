#pragma once

#include <optional>
#include <string>

namespace morvala {

// NSBundle mainBundle: the running program's own resources.
class Bundle {
public:
    virtual ~Bundle() = default;
    // pathForResource:ofType: and the file's bytes; nothing when the bundle has no such resource.
    virtual std::optional<std::string> contentsOfResource(const std::string& name, const std::string& type) const = 0;
};

}  // namespace morvala
