/*
 * Keeps an on/off switch in step with a set-up helper that does the real work. The constructor and
 * each answered change ask the helper for its status, and statusAnswered derives on_ from the
 * reply. setOn only starts a change, whose answer goes to changeAnswered and from there to a new
 * status request. busy_ stays set over that whole round, so setOn refuses a second change until
 * the status is known. Observers hear of one key and read the details through the accessors.
 */
#include "Preferences/BluetoothSetupSwitch.h"

#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "Common/SetupObstacles.h"
#include "Foundation/Log.h"

namespace morvala {

namespace {

using Verb = BluetoothSetup::Verb;

constexpr std::string_view kInPlace = ": in place";

bool endsWith(const std::string& text, std::string_view end) {
    // The sizes are compared first, because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isStatusLine(const std::string& line) { return endsWith(line, kInPlace) || endsWith(line, ": not in place"); }

// What the helper did or why it did nothing, without its closing status lines.
std::vector<std::string> actionLines(const std::vector<std::string>& lines) {
    std::vector<std::string> actions;
    for (const std::string& line : lines)
        if (!isStatusLine(line)) actions.push_back(line);
    return actions;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : actionLines(lines)) text += (text.empty() ? "" : " ") + line;
    return text;
}

// The switch itself changes the first two, so they are told only while it is off.
const char* sentence(bt::SetupObstacle obstacle) {
    switch (obstacle) {
        case bt::SetupObstacle::InputPluginHoldsPorts:
            return "bluetoothd's input plugin holds the HID ports, so devices cannot connect to this keyboard by themselves.";
        case bt::SetupObstacle::DeviceIdRecordOn:
            return "bluetoothd publishes a Device ID record of its own, which devices read before the keyboard's.";
        case bt::SetupObstacle::MissingBindCapability:
            return "The agent lacks the CAP_NET_BIND_SERVICE capability, so it cannot take the HID ports (see the README's Bluetooth section).";
        case bt::SetupObstacle::MissingAdminCapability:
            return "The agent lacks the CAP_NET_ADMIN capability, so devices do not see a keyboard's class (see the README's Bluetooth section).";
    }
    return "";
}

bool theSwitchChanges(bt::SetupObstacle obstacle) {
    return obstacle == bt::SetupObstacle::InputPluginHoldsPorts || obstacle == bt::SetupObstacle::DeviceIdRecordOn;
}

}  // namespace

BluetoothSetupSwitch::BluetoothSetupSwitch(Parts parts) : parts_(parts) {
    parts_.config.addObserver(*this, keys::kBluetoothSetupObstacles, ObservingOptionNew);
    askStatus();
}

BluetoothSetupSwitch::~BluetoothSetupSwitch() { parts_.config.removeObserver(*this, keys::kBluetoothSetupObstacles); }

std::vector<std::string> BluetoothSetupSwitch::obstacles() const {
    std::vector<std::string> sentences;
    // The obstacles are read from the store on every call, so observeValueForKeyPath only has to
    // announce a change.
    for (bt::SetupObstacle obstacle : setupObstaclesFromValue(parts_.config.valueForKey(keys::kBluetoothSetupObstacles)))
        if (!(on_ && theSwitchChanges(obstacle))) sentences.push_back(sentence(obstacle));
    return sentences;
}

void BluetoothSetupSwitch::setOn(bool on) {
    if (busy_ || on == on_) return;
    busy_ = true;
    changed();
    parts_.setup.run(on ? Verb::Enable : Verb::Disable, [this](BluetoothSetup::Result result) { changeAnswered(result); });
}

void BluetoothSetupSwitch::askStatus() {
    // Set before run, so that an answer arriving inside that call can clear it and is not
    // overwritten.
    busy_ = true;
    parts_.setup.run(Verb::Status, [this](BluetoothSetup::Result result) { statusAnswered(result); });
}

void BluetoothSetupSwitch::statusAnswered(const BluetoothSetup::Result& result) {
    busy_ = false;
    // Exit status 0 without lines counts as off, and one line that fails the test is enough for
    // off: "b: not in place" ends in "t in place", not in ": in place", so it outweighs an "a: in
    // place" beside it.
    bool inPlace = result.exitStatus == 0 && !result.lines.empty();
    for (const std::string& line : result.lines) inPlace = inPlace && endsWith(line, kInPlace);
    on_ = inPlace;
    // A refusal says what is wrong with the system's files; the switch cannot help then.
    if (result.exitStatus != 0) result_ = joined(result.lines);
    changed();
}

void BluetoothSetupSwitch::changeAnswered(const BluetoothSetup::Result& result) {
    switch (result.exitStatus) {
        case 0: {
            const auto actions = actionLines(result.lines);
            // Only the last action line is shown: "A", "B" and "x: in place" give "Done. B".
            result_ = actions.empty() ? "Done." : "Done. " + actions.back();
            break;
        }
        case BluetoothSetup::kNotAuthorized: result_ = "Nothing was changed: no administrator's password was given."; break;
        default: result_ = joined(result.lines); break;
    }
    Log::info("Bluetooth set-up: %@", result_);
    // on_ is taken from the helper's next answer, not assumed from the exit status. busy_ is still
    // set, so changed() below shows the result before the switch takes clicks again, unless the
    // status came back within this call.
    askStatus();
    changed();
}

void BluetoothSetupSwitch::observeValueForKeyPath(const std::string&, const Observable&, const Change&) { changed(); }

Value BluetoothSetupSwitch::valueForKey(const std::string& key) const {
    if (key == kState) return Value(on_);
    return {};
}

}  // namespace morvala
