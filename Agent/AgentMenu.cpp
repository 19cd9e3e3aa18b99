#include "Agent/AgentMenu.h"

namespace morvala {

void buildStatusMenu(Menu& menu, AgentAppDelegate& delegate) {
    using Command = void (AgentAppDelegate::*)();
    struct Fixed {
        const char* title;  // nullptr: a separator
        Command action;
    };
    // A tray menu has the keyboard only while it is open: its commands have no key equivalents.
    static constexpr Fixed kFixedItems[] = {
        {nullptr, nullptr},
        {"Add Device...", &AgentAppDelegate::addNewDevice},
        {"Preferences...", &AgentAppDelegate::launchPreferences},
        {nullptr, nullptr},
        {"Check for Updates...", &AgentAppDelegate::checkForUpdates},
        {"Help", &AgentAppDelegate::launchHelp},
        {nullptr, nullptr},
        {"Quit Morvala", &AgentAppDelegate::smartTerminate},
    };
    menu.insertItemWithTitle("Morvala", nullptr, "", 0);
    for (const Fixed& item : kFixedItems) {
        if (!item.title) {
            menu.insertSeparatorAtIndex(menu.numberOfItems());
            continue;
        }
        menu.insertItemWithTitle(item.title, [&delegate, action = item.action](MenuItem&) { (delegate.*action)(); }, "", menu.numberOfItems());
    }
    menu.setDelegate(&delegate);
}

}  // namespace morvala
