/*
 * Switches bluetoothd's input plugin and its DeviceID setting off, and undoes that again, through
 * a systemd drop-in and an edit of main.conf. enable works out both changes before it writes,
 * records them in a state file, applies them and restarts Bluetooth. disable reads that record to
 * restore main.conf, removes the drop-in and then drops the record. Both return lines of text for
 * the user, ending with the state of the two settings.
 */
#include "Apps/BluetoothSetup/BluetoothSetup.h"

#include <array>

#include "Apps/BluetoothSetup/BluetoothUnit.h"
#include "Platform/Linux/BlueZ/BlueZMainConf.h"

namespace morvala::setup {

namespace {

using lnx::DeviceIdChange;
using Kind = DeviceIdChange::Kind;

const std::string kMainConf(lnx::kMainConfPath);
// Where systemd looks for the unit, the administrator's copy first.
constexpr std::array<const char*, 3> kUnits = {"/etc/systemd/system/bluetooth.service", "/usr/lib/systemd/system/bluetooth.service",
                                               "/lib/systemd/system/bluetooth.service"};
constexpr const char* kNoPlugin = " --noplugin=input";

// What enable changed: whether it made the drop-in's folder, and main.conf's line.
struct State {
    bool folderMade = false;
    DeviceIdChange change;
    // Compares what the state file stores, so enable can skip rewriting a record that would come
    // out the same.
    bool operator==(const State& other) const {
        return folderMade == other.folderMade && change.kind == other.change.kind && change.originalLine == other.change.originalLine;
    }
};

// These names are the state file's format, written by stateText and matched by parseState: a
// renamed one would no longer be recognised in a record already on disk.
constexpr std::array<std::pair<Kind, const char*>, 4> kKindNames = {
    {{Kind::None, "none"}, {Kind::Replaced, "replaced"}, {Kind::Added, "added"}, {Kind::AddedSection, "added-section"}}};

// For a made folder and a replaced line "DeviceID = true", the entries are "folder=made",
// "main.conf=replaced" and "line=DeviceID = true".
std::string stateText(const State& state) {
    std::string text = "# What morvala-bluetooth-setup enable changed, for disable to undo.\n";
    text += std::string("folder=") + (state.folderMade ? "made" : "found") + "\n";
    for (const auto& [kind, name] : kKindNames)
        if (kind == state.change.kind) text += std::string("main.conf=") + name + "\n";
    if (state.change.kind == Kind::Replaced) text += "line=" + state.change.originalLine + "\n";
    return text;
}

// Comments, unknown keys and lines without an equals sign are skipped, and a missing entry keeps
// its default: folder found, no change to main.conf.
State parseState(const std::string& text) {
    State state;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string::npos) continue;
        // Split at the first equals sign only, so "line=DeviceID = true" gives back "DeviceID =
        // true" whole.
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "folder") state.folderMade = value == "made";
        if (key == "line") state.change.originalLine = value;
        if (key != "main.conf") continue;
        for (const auto& [kind, name] : kKindNames)
            if (value == name) state.change.kind = kind;
    }
    return state;
}

std::string inPlace(bool yes) { return yes ? "in place" : "not in place"; }

std::string dropInLine(bool yes) { return std::string("Input plugin off (") + BluetoothSetup::kDropIn + "): " + inPlace(yes); }

std::string deviceIdLine(bool yes) { return "DeviceID = false in [General] of " + kMainConf + ": " + inPlace(yes); }

}  // namespace

// enable and disable call this before their first write, so a missing file stops them with nothing
// touched.
std::string BluetoothSetup::mainConf() const {
    auto text = parts_.files.read(kMainConf);
    if (!text) throw SetupError("There is no " + kMainConf + " (is bluez installed?); nothing was changed.");
    return *text;
}

std::string BluetoothSetup::dropIn() const {
    // The first unit file that can be read decides; if it has no start command the search fails
    // there and does not try the next path.
    for (const char* unit : kUnits) {
        const auto text = parts_.files.read(unit);
        if (!text) continue;
        const auto command = unitExecStart(*text);
        if (!command) throw SetupError(std::string(unit) + " names no command that starts bluetoothd (ExecStart); nothing was changed.");
        return inputPluginOffDropIn(*command);
    }
    throw SetupError("There is no bluetooth.service (is bluez installed?); nothing was changed.");
}

bool BluetoothSetup::dropInInPlace(const std::string& wanted) const {
    const auto present = parts_.files.read(kDropIn);
    // Only the start commands are compared, so a drop-in that differs elsewhere still counts as in
    // place. A missing one does not.
    return present && unitExecStart(*present) == unitExecStart(wanted);
}

std::vector<std::string> BluetoothSetup::status() const {
    const bool deviceIdOff = lnx::deviceIdSetting(mainConf()) == lnx::DeviceIdSetting::Off;
    return {dropInLine(dropInInPlace(dropIn())), deviceIdLine(deviceIdOff)};
}

std::vector<std::string> BluetoothSetup::enable() const {
    const std::string text = mainConf();
    const std::string wantedDropIn = dropIn();
    const auto oldStateText = parts_.files.read(kState);
    const State oldState = oldStateText ? parseState(*oldStateText) : State{};
    const lnx::DeviceIdEdit edit = lnx::switchDeviceIdOff(text);
    const bool dropInNeeded = !dropInInPlace(wantedDropIn);

    std::vector<std::string> lines;
    // Starts from the old record, so a repeated enable does not lose the first one's. If the first
    // replaced "DeviceID = true", the second finds nothing to edit, its change is None, and the
    // original line stays recorded for disable.
    State state = oldState;
    // Set to true but not back to false: on a later run the folder already exists, though an
    // earlier enable may have made it.
    if (dropInNeeded && parts_.files.makeFolder(kDropInFolder)) state.folderMade = true;
    if (edit.change.kind != Kind::None) state.change = edit.change;
    // The record of what is changed goes first, so that disable can always undo it.
    if (!oldStateText || !(state == oldState)) {
        parts_.files.makeFolder(kStateFolder);
        // Also reached when no record exists and nothing needs changing; it then says
        // "folder=found" and "main.conf=none".
        parts_.files.write(kState, stateText(state));
    }
    if (edit.change.kind != Kind::None) {
        parts_.files.write(kMainConf, edit.text);
        lines.push_back("Set DeviceID = false in [General] of " + kMainConf + ".");
    }
    if (dropInNeeded) {
        parts_.files.write(kDropIn, wantedDropIn);
        lines.push_back(std::string("Wrote ") + kDropIn + ": ExecStart=" + unitExecStart(wantedDropIn).value_or(""));
    }
    if (edit.change.kind != Kind::None || dropInNeeded) lines.push_back(parts_.restartBluetooth());
    else lines.push_back("Both changes were in place already; nothing was changed.");
    // No second read is needed: each setting was either found in place or has just been written.
    lines.push_back(dropInLine(true));
    lines.push_back(deviceIdLine(true));
    return lines;
}

std::vector<std::string> BluetoothSetup::disable() const {
    const std::string text = mainConf();
    const auto stateFile = parts_.files.read(kState);
    const State state = stateFile ? parseState(*stateFile) : State{};
    std::vector<std::string> lines;
    bool changed = false;
    if (state.change.kind != Kind::None) {
        // Gives nothing back when the line no longer fits the record; a later edit by the user is
        // then kept.
        const auto restored = lnx::restoreDeviceId(text, state.change);
        if (!restored) {
            lines.push_back("The DeviceID line in " + kMainConf + " was changed since it was set; it was left as it is.");
        } else {
            parts_.files.write(kMainConf, *restored);
            lines.push_back("Put " + kMainConf + " back as it was.");
            changed = true;
        }
    }
    // Does not depend on the record, so the drop-in goes even when the state file is lost.
    if (parts_.files.remove(kDropIn)) {
        lines.push_back(std::string("Removed ") + kDropIn + ".");
        changed = true;
    }
    // Comes after the drop-in's removal, since the folder must be empty to go. One that enable
    // found already there, or that holds other files, stays.
    if (state.folderMade) parts_.files.removeFolderIfEmpty(kDropInFolder);
    // Removed after the undo steps, so the record is still there for another try if one of them
    // throws. Its folder can only be empty after this.
    if (stateFile) parts_.files.remove(kState);
    parts_.files.removeFolderIfEmpty(kStateFolder);
    if (changed) lines.push_back(parts_.restartBluetooth());
    else lines.push_back("Nothing of Morvala's was in place; nothing was changed.");
    // Reads the files again, so a DeviceID line left alone above is reported as it really stands.
    for (std::string& line : status()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace morvala::setup
