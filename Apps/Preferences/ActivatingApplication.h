#pragma once

#include <functional>

#include "Platform/Application.h"

namespace morvala {

// The application object of the preferences program. Activating a program that is not active
// makes it active, which the desktop tells Qt only when a window takes the focus; with every
// window closed nothing would tell the delegate, so this does.
class ActivatingApplication final : public Application {
public:
    ActivatingApplication(Application& base, std::function<void()> didBecomeActive)
        : base_(base), didBecomeActive_(std::move(didBecomeActive)) {}

    bool sendAction(const std::string& action) override { return base_.sendAction(action); }
    void dispatchEvent(const Event& event) override { base_.dispatchEvent(event); }
    bool isActive() const override { return base_.isActive(); }
    void activateIgnoringOtherApps(bool flag) override {
        const bool wasActive = base_.isActive();
        base_.activateIgnoringOtherApps(flag);
        if (!wasActive) didBecomeActive_();
    }
    void terminate() override { base_.terminate(); }

private:
    Application& base_;
    std::function<void()> didBecomeActive_;
};

}  // namespace morvala
