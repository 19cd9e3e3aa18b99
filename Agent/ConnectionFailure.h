#pragma once

#include <string>

#include "Platform/Bluetooth.h"

namespace morvala {

// The title of the notification that a connection failed.
inline constexpr const char* kConnectionFailedTitle = "Could not connect";

// What a failed outgoing connection means for the user, in one sentence that names the device.
std::string connectionFailureSentence(const std::string& deviceTitle, bt::Status status);

}  // namespace morvala
