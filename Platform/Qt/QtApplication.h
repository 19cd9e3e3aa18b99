#pragma once

#include <functional>

#include "Platform/Application.h"

namespace morvala::ui {

// The application object over QApplication: edit actions go to the focused widget, activation
// raises the program's own windows, termination ends the event loop.
class QtApplication final : public Application {
public:
    // willTerminate runs once, right before the loop is told to end (applicationWillTerminate).
    explicit QtApplication(std::function<void()> willTerminate) : willTerminate_(std::move(willTerminate)) {}

    // "copy:" calls the focused widget's copy() slot, and so on; false when it has none.
    bool sendAction(const std::string& action) override;
    // The event goes on to Qt's own delivery: the key intake that asked sendEvent lets it through.
    void dispatchEvent(const Event& event) override;
    // One of the program's windows has the keyboard focus.
    bool isActive() const override;
    void activateIgnoringOtherApps(bool flag) override;
    // Ends the event loop (nested ones too) once the current task has returned.
    void terminate() override;
    // Whether terminate has been called: the loop ends after the current task.
    bool isTerminating() const { return terminating_; }

private:
    std::function<void()> willTerminate_;
    bool terminating_ = false;
};

}  // namespace morvala::ui
