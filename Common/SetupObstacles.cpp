/*
 * Translates obstacles to names and back through one table, so a name written by one direction is
 * what the other looks for.
 */
#include "Common/SetupObstacles.h"

#include <array>
#include <utility>

namespace morvala {

namespace {

using bt::SetupObstacle;

// Stored texts: they never change.
constexpr std::array<std::pair<SetupObstacle, const char*>, 4> kNames = {{
    {SetupObstacle::InputPluginHoldsPorts, "InputPluginHoldsPorts"},
    {SetupObstacle::DeviceIdRecordOn, "DeviceIDRecordOn"},
    {SetupObstacle::MissingBindCapability, "MissingBindCapability"},
    {SetupObstacle::MissingAdminCapability, "MissingAdminCapability"},
}};

}  // namespace

// An obstacle that the table lacks adds nothing, so the array can be shorter than the input;
// repeated ones stay repeated.
Value setupObstaclesValue(const std::vector<SetupObstacle>& obstacles) {
    Value array = Value::array();
    for (SetupObstacle obstacle : obstacles)
        for (const auto& [known, name] : kNames)
            if (known == obstacle) array.append(Value(name));
    return array;
}

std::vector<SetupObstacle> setupObstaclesFromValue(const Value& value) {
    std::vector<SetupObstacle> obstacles;
    // Covers a missing entry too: nil is no array and reads as no obstacles.
    if (!value.isArray()) return obstacles;
    for (const Value& element : value.arrayValue())
        for (const auto& [obstacle, name] : kNames)
            if (element.isString() && element.stringValue() == name) obstacles.push_back(obstacle);
    return obstacles;
}

}  // namespace morvala
