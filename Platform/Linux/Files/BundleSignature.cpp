/*
 * Reads the running program's entitlements from a property list in its bundle; outside a bundle,
 * or without a dictionary there, the answer is nil.
 */
#include "Platform/Linux/Files/BundleSignature.h"

#include "Platform/Linux/Files/BundleLayout.h"

namespace morvala::lnx {

BundleSignature::BundleSignature() : bundlePath_(BundleLayout::mainBundlePath()) {}

Value BundleSignature::entitlements() {
    if (bundlePath_.empty()) return Value();
    Value entitlements = BundleLayout::readPropertyListFile(bundlePath_ + "/Contents/Entitlements.plist");
    return entitlements.isDictionary() ? entitlements : Value();
}

}  // namespace morvala::lnx
