#pragma once

#include <memory>
#include <string>

#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/IObject.h>

#include "Platform/Dispatch.h"

namespace morvala::lnx {

// One service record published through bluetoothd: an org.bluez.Profile1 object of ours,
// registered with ProfileManager1.RegisterProfile under a UUID of our own and the record as its
// "ServiceRecord". The profile names no PSM, so bluetoothd listens on nothing for it; the
// record alone is what remote hosts see. The registration lasts as long as the bus connection.
class BlueZProfile {
public:
    // Throws sdbus::Error when bluetoothd refuses the registration or is not there.
    BlueZProfile(sdbus::IConnection& connection, Dispatch& dispatch, std::string objectPath, std::string uuid, std::string name,
                 std::string recordXml);
    ~BlueZProfile();
    BlueZProfile(const BlueZProfile&) = delete;
    BlueZProfile& operator=(const BlueZProfile&) = delete;

    const std::string& uuid() const { return uuid_; }

    // Registers again (after bluetoothd restarted and forgot every profile).
    void registerWithBluetoothd();

private:
    sdbus::IConnection& connection_;
    std::string objectPath_;
    std::string uuid_;
    std::string name_;
    std::string recordXml_;
    std::unique_ptr<sdbus::IObject> object_;
};

}  // namespace morvala::lnx
