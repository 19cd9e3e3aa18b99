#include "Agent/AgentMenu.h"

namespace morvala {

void buildStatusMenu(Menu& menu, AgentAppDelegate& delegate) {
    struct Fixed {
        const char* title;
        void (AgentAppDelegate::*action)();
        const char* keyEquivalent;
    };
    static constexpr Fixed kFixedItems[] = {
        {"Add Device...", &AgentAppDelegate::addNewDevice, "n"},
        {"Preferences...", &AgentAppDelegate::launchPreferences, ","},
        {"Check for Updates...", &AgentAppDelegate::checkForUpdates, ""},
        {"Help", &AgentAppDelegate::launchHelp, "?"},
        {"Quit Morvala", &AgentAppDelegate::smartTerminate, "q"},
    };
    menu.insertItemWithTitle("Morvala", nullptr, "", 0);
    for (const Fixed& item : kFixedItems) {
        menu.insertItemWithTitle(item.title, [&delegate, action = item.action](MenuItem&) { (delegate.*action)(); }, item.keyEquivalent,
                                 menu.numberOfItems());
    }
    menu.setDelegate(&delegate);
}

}  // namespace morvala
