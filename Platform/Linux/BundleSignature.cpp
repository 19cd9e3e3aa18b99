/*
 * Reads the entitlements from a property list inside the main bundle; a missing bundle path or a
 * non-dictionary top level gives a default Value.
 */
#include "Platform/Linux/BundleSignature.h"

#include "Platform/Linux/Bundle.h"

namespace morvala::lnx {

BundleSignature::BundleSignature() : bundlePath_(Bundle::mainBundlePath()) {}

Value BundleSignature::entitlements() {
    if (bundlePath_.empty()) return Value();
    Value entitlements = Bundle::readPropertyListFile(bundlePath_ + "/Contents/Entitlements.plist");
    return entitlements.isDictionary() ? entitlements : Value();
}

}  // namespace morvala::lnx
