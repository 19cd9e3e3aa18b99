#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvala::setup {

// bluetooth.service as systemd reads it, as far as the command that starts bluetoothd goes.

// The command of the last ExecStart= of its [Service] section (an empty one resets the list);
// nothing when there is none or it is not an absolute path.
std::optional<std::string> unitExecStart(std::string_view unit);

// The drop-in that starts bluetoothd as the unit does, without its input plugin.
std::string inputPluginOffDropIn(const std::string& execStart);

}  // namespace morvala::setup
