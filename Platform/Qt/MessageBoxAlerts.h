#pragma once

#include <functional>

#include "Platform/Alerts.h"

class QWidget;

namespace morvala::ui {

// Alerts as application-modal message boxes. runModal runs a nested event loop, so the main
// queue goes on running while the box is up (a request that arrives meanwhile is served).
class MessageBoxAlerts final : public Alerts {
public:
    // `parent` names the window an alert belongs to at the moment it opens, or none; an alert
    // with a parent is a dialog of it, handed to `dialogWillShow` before it shows.
    explicit MessageBoxAlerts(std::function<QWidget*()> parent = {}, std::function<void(QWidget&)> dialogWillShow = {})
        : parent_(std::move(parent)), dialogWillShow_(std::move(dialogWillShow)) {}
    std::size_t runModal(const AlertContent& alert) override;

private:
    std::function<QWidget*()> parent_;
    std::function<void(QWidget&)> dialogWillShow_;
};

}  // namespace morvala::ui
