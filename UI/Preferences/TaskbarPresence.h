#pragma once

#include <QWidget>

#include <vector>

#include "Platform/ProcessType.h"

namespace morvala::ui {

// The program's presence in the desktop's taskbar, which stands for the Dock icon: a foreground
// application's windows are listed there, a user-interface element's windows are tool windows
// that taskbars leave out. Changing a shown window's kind hides it, as X needs; the caller shows
// it again.
class TaskbarPresence final : public ProcessType {
public:
    explicit TaskbarPresence(std::vector<QWidget*> windows) : windows_(std::move(windows)) {}
    std::int32_t transformProcessType(ProcessApplicationType type) override;

private:
    std::vector<QWidget*> windows_;
};

}  // namespace morvala::ui
