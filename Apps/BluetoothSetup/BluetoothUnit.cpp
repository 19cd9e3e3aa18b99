/*
 * Finds the command that starts a systemd service in the text of its unit file, then builds a
 * drop-in that runs the same command with one option added.
 */
#include "Apps/BluetoothSetup/BluetoothUnit.h"

#include <string>

namespace morvala::setup {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r";

// Carriage returns count as white space, so a file with CRLF line ends parses alike. Blank text
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// systemd's prefixes of a command: "-" ignore failure, "@" argv0, ":" "+" "!" privileges.
bool isAbsoluteCommand(std::string_view command) {
    const auto path = command.find_first_not_of("-@:+!");
    return path != std::string_view::npos && command[path] == '/';
}

}  // namespace

// One pass over the lines, keeping the latest command: "ExecStart=/a", "ExecStart=",
// "ExecStart=/b" gives "/b". The same key in another section is skipped.
std::optional<std::string> unitExecStart(std::string_view unit) {
    std::optional<std::string> command;
    bool inService = false;
    std::size_t start = 0;
    while (start <= unit.size()) {
        auto end = unit.find('\n', start);
        if (end == std::string_view::npos) end = unit.size();
        const std::string_view line = trimmed(unit.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            inService = line == "[Service]";
            continue;
        }
        // Only the first "=" splits the line, so an option such as "--x=1" stays whole in the
        // value.
        const auto equals = line.find('=');
        if (!inService || equals == std::string_view::npos || trimmed(line.substr(0, equals)) != "ExecStart") continue;
        const std::string_view value = trimmed(line.substr(equals + 1));
        // A command continued on the next line is not one we can repeat safely.
        if (!value.empty() && value.back() == '\\') return std::nullopt;
        if (value.empty()) command.reset();
        else command = std::string(value);
    }
    // Checked after the loop, so a relative command that a later line replaces does no harm.
    if (command && !isAbsoluteCommand(*command)) return std::nullopt;
    return command;
}

// The empty ExecStart= has to come first: a drop-in adds to the unit's list, and without the reset
// the service would have two start commands.
std::string inputPluginOffDropIn(const std::string& execStart) {
    return "# Written by morvala-bluetooth-setup: bluetoothd as bluetooth.service starts it, without its\n"
           "# input plugin, so that Bluetooth hosts can open Morvala's HID channels. While this is in place,\n"
           "# Bluetooth keyboards and mice cannot be used with this computer. \"morvala-bluetooth-setup\n"
           "# disable\" removes it.\n"
           "[Service]\n"
           "ExecStart=\n"
           "ExecStart=" + execStart + " --noplugin=input\n";
}

}  // namespace morvala::setup
