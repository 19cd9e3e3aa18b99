// The taskbar presence on the test display, read back from the windows' EWMH state.
#include "Platform/Linux/X11/X11ProcessType.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "tests/Support/ScopedVariable.h"

namespace morvala {
namespace {

// Windows of this process and of another one, made as a toolkit makes them.
class TaskbarPresence : public testing::Test {
protected:
    void SetUp() override {
        // A null name makes xcb read DISPLAY, and X11ProcessType is given no name either, so both
        // talk to the same server. The call also stores the default screen number, which window()
        // uses.
        connection = xcb_connect(nullptr, &screen);
        ASSERT_FALSE(xcb_connection_has_error(connection)) << "needs the test display";
        ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr));
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp. ewmh starts zeroed, so the wipe
        // then finds only null pointers to free.
        xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(connection);
    }
    // Makes an unmapped window directly under the root. The process ID is just a property, so a
    // test can pose as another program by passing a different number.
    xcb_window_t window(std::uint32_t pid, std::vector<xcb_atom_t> state = {}) {
        const xcb_window_t id = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, ewmh.screens[screen]->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_ewmh_set_wm_pid(&ewmh, id, pid);
        if (!state.empty()) xcb_ewmh_set_wm_state(&ewmh, id, static_cast<std::uint32_t>(state.size()), state.data());
        xcb_flush(connection);
        return id;
    }
    // The atoms live in the reply's memory and must be copied before the wipe. A window without
    // the property gives an empty list.
    std::vector<xcb_atom_t> state(xcb_window_t window) {
        std::vector<xcb_atom_t> atoms;
        xcb_ewmh_get_atoms_reply_t reply;
        if (xcb_ewmh_get_wm_state_reply(&ewmh, xcb_ewmh_get_wm_state(&ewmh, window), &reply, nullptr)) {
            atoms.assign(reply.atoms, reply.atoms + reply.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&reply);
        }
        std::sort(atoms.begin(), atoms.end());
        return atoms;
    }
    // The server gives out atom numbers at run time, so an expected list written by name needs the
    // same sort before it can equal what state() returns.
    std::vector<xcb_atom_t> sorted(std::vector<xcb_atom_t> atoms) {
        std::sort(atoms.begin(), atoms.end());
        return atoms;
    }

    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    int screen = 0;
    const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
};

TEST_F(TaskbarPresence, AUserInterfaceElementsWindowsLeaveTheTaskbarAndComeBackAsAnApplications) {
    const xcb_window_t hidden = window(self);
    const xcb_window_t shown = window(self, {ewmh._NET_WM_STATE_ABOVE});
    xcb_map_window(connection, shown);
    // This connection makes the foreign window too. Only its process ID differs, so ownership has
    // to be read from _NET_WM_PID.
    const xcb_window_t foreign = window(self + 1);
    xcb_flush(connection);
    lnx::X11ProcessType processType;

    ASSERT_EQ(processType.transformProcessType(ProcessApplicationType::kUIElement), 0);
    const auto skipping = sorted({ewmh._NET_WM_STATE_SKIP_TASKBAR, ewmh._NET_WM_STATE_SKIP_PAGER});
    EXPECT_EQ(state(hidden), skipping);
    EXPECT_EQ(state(shown), sorted({ewmh._NET_WM_STATE_ABOVE, ewmh._NET_WM_STATE_SKIP_TASKBAR, ewmh._NET_WM_STATE_SKIP_PAGER}))
        << "the window's other state stays";
    EXPECT_TRUE(state(foreign).empty()) << "another program's window is left alone";

    // A window made afterwards takes the presence when it is handed over.
    const xcb_window_t later = window(self);
    processType.applyToWindow(later);
    EXPECT_EQ(state(later), skipping);

    // Going back takes away just the two skip atoms: shown drops from three atoms to the one it
    // started with, hidden and later to none.
    ASSERT_EQ(processType.transformProcessType(ProcessApplicationType::kForeground), 0);
    EXPECT_TRUE(state(hidden).empty());
    EXPECT_EQ(state(shown), std::vector<xcb_atom_t>{ewmh._NET_WM_STATE_ABOVE});
    EXPECT_TRUE(state(later).empty());
    EXPECT_EQ(processType.transformProcessType(ProcessApplicationType::kForeground), 0) << "the same type again succeeds";
}

// Without a display the object can still be built; the failure is reported by the call, as
// kNoDisplay.
TEST(TaskbarPresenceWithoutDisplay, EveryTransformFails) {
    test::ScopedVariable display("DISPLAY", nullptr);
    lnx::X11ProcessType processType;
    EXPECT_EQ(processType.transformProcessType(ProcessApplicationType::kUIElement), lnx::X11ProcessType::kNoDisplay);
}

}  // namespace
}  // namespace morvala
