#pragma once

#include <string>

#include "Platform/Signature.h"

namespace morvala::lnx {

// The entitlements that the build puts into the program's bundle (Contents/Entitlements.plist)
// stand for the code signature's entitlements.
class BundleSignature final : public Signature {
public:
    // The running program's own bundle.
    BundleSignature();
    explicit BundleSignature(std::string bundlePath) : bundlePath_(std::move(bundlePath)) {}

    Value entitlements() override;

private:
    std::string bundlePath_;
};

}  // namespace morvala::lnx
