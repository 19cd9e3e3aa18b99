#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "Platform/ProcessType.h"

namespace morvala::lnx {

// The process's presence in the desktop's taskbar, on X11 by the window-manager hints (EWMH):
// a user-interface element's top-level windows carry _NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER, a foreground application's do not. The windows are those with
// this process's _NET_WM_PID, but for its dialogs, which never have an entry. A mapped one under a window manager is changed by asking the
// manager, any other by setting its state, which the toolkit keeps when it maps the window.
class X11ProcessType final : public ProcessType {
public:
    // Error result when there is no X display to reach.
    static constexpr std::int32_t kNoDisplay = -1;

    // Connects to $DISPLAY.
    X11ProcessType();
    ~X11ProcessType() override;
    X11ProcessType(const X11ProcessType&) = delete;
    X11ProcessType& operator=(const X11ProcessType&) = delete;

    std::int32_t transformProcessType(ProcessApplicationType type) override;
    // Gives a window created after the last transform the current presence (the UI calls it
    // for each top-level window it creates).
    void applyToWindow(std::uint32_t window);
    // A dialog of one of the program's windows: never in the taskbar, whatever the presence.
    void applyToDialog(std::uint32_t window);

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
    ProcessApplicationType current_ = ProcessApplicationType::kForeground;
    std::set<std::uint32_t> dialogs_;
};

}  // namespace morvala::lnx
