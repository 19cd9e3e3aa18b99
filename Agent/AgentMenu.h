#pragma once

#include "Agent/AgentAppDelegate.h"
#include "Platform/StatusBar.h"

namespace morvala {

// The status menu as the agent's interface defines it: the header, then the fixed commands in
// groups between separators.
// The delegate becomes the menu's delegate and inserts the device items after the header.
void buildStatusMenu(Menu& menu, AgentAppDelegate& delegate);

}  // namespace morvala
