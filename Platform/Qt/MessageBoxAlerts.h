#pragma once

#include "Platform/Alerts.h"

namespace morvala::ui {

// Alerts as application-modal message boxes. runModal runs a nested event loop, so the main
// queue goes on running while the box is up (a request that arrives meanwhile is served).
class MessageBoxAlerts final : public Alerts {
public:
    std::size_t runModal(const AlertContent& alert) override;
};

}  // namespace morvala::ui
