#pragma once

#include <optional>
#include <string>

#include "Platform/Bundle.h"

namespace morvala::lnx {

// A bundle's resources: the files in <bundle>/Contents/Resources, its Contents/Info.plist, and
// its default strings table "Localizable.strings" (a property-list dictionary, as such tables
// may be).
class BundleResources final : public Bundle {
public:
    explicit BundleResources(std::string bundlePath) : bundlePath_(std::move(bundlePath)) {}
    std::optional<std::string> contentsOfResource(const std::string& name, const std::string& type) const override;
    Value infoDictionary() const override;
    std::string localizedString(const std::string& key) const override;

private:
    std::string bundlePath_;
};

}  // namespace morvala::lnx
