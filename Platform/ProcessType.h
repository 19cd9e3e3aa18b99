#pragma once

#include <cstdint>

namespace morvala {

// ProcessApplicationTransformState values.
enum class ProcessApplicationType : std::uint32_t {
    kForeground = 1,  // kProcessTransformToForegroundApplication: Dock/taskbar icon and menu bar
    kUIElement = 4,   // kProcessTransformToUIElementApplication: neither, windows still shown
};

// Whether this program shows in the taskbar (stands for TransformProcessType).
class ProcessType {
public:
    virtual ~ProcessType() = default;
    // 0 when the process has the new type; otherwise a platform error code and the type is
    // unchanged. Switching to the type the process already has succeeds.
    virtual std::int32_t transformProcessType(ProcessApplicationType type) = 0;
};

}  // namespace morvala
