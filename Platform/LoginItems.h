#pragma once

#include <string>

namespace morvala {

// Switches a login item on or off (stands for SMLoginItemSetEnabled): the login items that lie
// in the running bundle's
// Contents/Library/LoginItems, named by their bundle identifiers.
class LoginItems {
public:
    virtual ~LoginItems() = default;
    // Enabling starts the item at once and at every later login; enabling an item that is
    // enabled already changes nothing and starts nothing. Disabling stops neither a
    // running item nor what it started, only the later starts. False when the item is unknown or
    // the platform refuses; nothing changes then.
    virtual bool setEnabled(const std::string& bundleIdentifier, bool enabled) = 0;
};

}  // namespace morvala
