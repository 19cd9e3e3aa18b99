#pragma once

#include <string>
#include <vector>

#include "Foundation/Observation.h"
#include "Platform/BluetoothSetup.h"

namespace morvala {

class Config;

// The one switch "Let devices connect to this keyboard by themselves", on the General pane and
// the wizard's Bluetooth page. On means both system changes are in place, as the set-up helper
// reports; switching runs the helper's enable or disable and then asks it again. It also tells
// what the agent found in the way ("BluetoothSetupObstacles").
class BluetoothSetupSwitch final : public Observable, private Observer {
public:
    // Every change of what the switch shows: `on`, `busy`, `result`, `obstacles`.
    static constexpr const char* kState = "state";

    struct Parts {
        Config& config;
        BluetoothSetup& setup;
    };
    // Asks the helper for the state at once.
    explicit BluetoothSetupSwitch(Parts parts);
    ~BluetoothSetupSwitch() override;
    BluetoothSetupSwitch(const BluetoothSetupSwitch&) = delete;
    BluetoothSetupSwitch& operator=(const BluetoothSetupSwitch&) = delete;

    bool on() const { return on_; }
    // While the helper runs the switch takes no clicks.
    bool busy() const { return busy_; }
    // What the helper last did, in a sentence; empty before it did anything.
    const std::string& result() const { return result_; }
    // What keeps devices from connecting by themselves, one sentence each; what the switch
    // changes is left out while it is on.
    std::vector<std::string> obstacles() const;

    // The switch's action; ignored while busy or when it is so already.
    void setOn(bool on);

    Value valueForKey(const std::string& key) const override;

private:
    void askStatus();
    void statusAnswered(const BluetoothSetup::Result& result);
    void changeAnswered(const BluetoothSetup::Result& result);
    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;
    void changed() { didChangeValueForKey(kState); }

    Parts parts_;
    bool on_ = false;
    bool busy_ = false;
    std::string result_;
};

}  // namespace morvala
