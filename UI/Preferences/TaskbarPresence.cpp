/*
 * Applies a process type to the windows given at construction by switching Qt::Tool on or off.
 */
#include "UI/Preferences/TaskbarPresence.h"

namespace morvala::ui {

std::int32_t TaskbarPresence::transformProcessType(ProcessApplicationType type) {
    bool element = false;
    switch (type) {
        case ProcessApplicationType::kForeground: element = false; break;
        case ProcessApplicationType::kUIElement: element = true; break;
    }
    for (QWidget* window : windows_) {
        // A window already of the right kind is skipped, since setWindowFlag would hide it for
        // nothing.
        if (window->windowFlags().testFlag(Qt::Tool) != element) window->setWindowFlag(Qt::Tool, element);
    }
    return 0;
}

}  // namespace morvala::ui
