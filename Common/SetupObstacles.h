#pragma once

#include <vector>

#include "Foundation/Value.h"
#include "Platform/Bluetooth.h"

namespace morvala {

// What stands in the way of hosts connecting by themselves, as the agent leaves it in the store
// ("BluetoothSetupObstacles") for the preferences program: an array of names, empty for none.
Value setupObstaclesValue(const std::vector<bt::SetupObstacle>& obstacles);
// The known names of a stored value, in its order; anything else is passed over.
std::vector<bt::SetupObstacle> setupObstaclesFromValue(const Value& value);

}  // namespace morvala
