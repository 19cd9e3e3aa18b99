#pragma once

#include <string>

#include "Platform/LoginItems.h"

namespace morvala::lnx {

// Login items as the desktop starts them: an XDG autostart entry per enabled item in
// $XDG_CONFIG_HOME/autostart (else ~/.config/autostart), named after the item's bundle
// identifier. Enabling also starts the item at once, unless it is enabled already; disabling
// removes the entry.
class XdgAutostartLoginItems final : public LoginItems {
public:
    // The items are the bundles in `bundlePath`/Contents/Library/LoginItems.
    explicit XdgAutostartLoginItems(std::string bundlePath) : bundlePath_(std::move(bundlePath)) {}

    bool setEnabled(const std::string& bundleIdentifier, bool enabled) override;

    // The autostart entry's path for that identifier.
    static std::string entryPath(const std::string& bundleIdentifier);

private:
    bool enable(const std::string& bundleIdentifier, const std::string& item);

    std::string bundlePath_;
};

}  // namespace morvala::lnx
