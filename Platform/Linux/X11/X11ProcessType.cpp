/*
 * Shows or hides this process's windows in the taskbar and pager by setting the two EWMH skip
 * states. Changing the process type applies to the top-level windows that exist now;
 * applyToWindow() brings a single window in line with the current type. Windows passed to
 * applyToDialog() are remembered and keep skipping whatever the type. Requests go over a private X
 * connection, and both paths wait for the server before they return.
 */
#include "Platform/Linux/X11/X11ProcessType.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace morvala::lnx {

// The X connection with its EWMH atoms. Its other methods need ready to be true, which the callers
// check first.
struct X11ProcessType::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    int screen = 0;
    xcb_window_t root = 0;
    bool ready = false;

    // ready is set last, so any early return leaves it false.
    Connection() {
        connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection)) return;
        if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr)) return;
        root = ewmh.screens[screen]->root;
        ready = true;
    }
    ~Connection() {
        // The EWMH data is there to wipe once the atoms were loaded; the connection object has to
        // be released even when connecting failed.
        if (ready) xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(connection);
    }

    // Returns once the server has carried out every request sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    // A running EWMH manager names its check window on the root; no property or a zero window
    // counts as no manager.
    bool hasWindowManager() {
        xcb_window_t manager = 0;
        return xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, root), &manager, nullptr) &&
               manager != 0;
    }

    // Relies on _NET_WM_PID, so a window without that property is not counted as ours.
    bool belongsToThisProcess(xcb_window_t window) {
        std::uint32_t pid = 0;
        return xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window), &pid, nullptr) &&
               pid == static_cast<std::uint32_t>(::getpid());
    }

    // The top-level windows: the root's children, and the clients a reparenting manager lists.
    std::vector<xcb_window_t> ownTopLevelWindows() {
        // A set, because a window that is not reparented can turn up both as a child of the root
        // and in the client list.
        std::set<xcb_window_t> candidates;
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            candidates.insert(children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        xcb_ewmh_get_windows_reply_t clients;
        if (xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screen), &clients, nullptr)) {
            candidates.insert(clients.windows, clients.windows + clients.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&clients);
        }
        std::vector<xcb_window_t> own;
        for (xcb_window_t window : candidates) {
            if (belongsToThisProcess(window)) own.push_back(window);
        }
        return own;
    }

    bool isViewable(xcb_window_t window) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        // No reply, as for a window destroyed meanwhile, counts as not viewable.
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    // A window that is on screen under a manager is changed by asking the manager; otherwise the
    // property is written directly, for the manager to read when the window is mapped.
    void setSkipping(xcb_window_t window, bool skip, bool managed) {
        if (managed && isViewable(window)) {
            // EWMH _NET_WM_STATE: a mapped window's state belongs to the manager.
            xcb_ewmh_request_change_wm_state(&ewmh, screen, window, skip ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                             ewmh._NET_WM_STATE_SKIP_TASKBAR, ewmh._NET_WM_STATE_SKIP_PAGER,
                                             XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
            return;
        }
        std::vector<xcb_atom_t> state;
        xcb_ewmh_get_atoms_reply_t current;
        if (xcb_ewmh_get_wm_state_reply(&ewmh, xcb_ewmh_get_wm_state(&ewmh, window), &current, nullptr)) {
            state.assign(current.atoms, current.atoms + current.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&current);
        }
        // Both atoms are removed first and then added back if wanted, so other states survive and
        // nothing is listed twice. With ABOVE and SKIP_TASKBAR set, skipping gives ABOVE,
        // SKIP_TASKBAR, SKIP_PAGER; not skipping leaves ABOVE.
        std::erase_if(state, [&](xcb_atom_t atom) { return atom == ewmh._NET_WM_STATE_SKIP_TASKBAR || atom == ewmh._NET_WM_STATE_SKIP_PAGER; });
        if (skip) state.insert(state.end(), {ewmh._NET_WM_STATE_SKIP_TASKBAR, ewmh._NET_WM_STATE_SKIP_PAGER});
        xcb_ewmh_set_wm_state(&ewmh, window, static_cast<std::uint32_t>(state.size()), state.data());
    }
};

X11ProcessType::X11ProcessType() : x_(std::make_unique<Connection>()) {}

// Defined here because unique_ptr needs the complete Connection to delete it.
X11ProcessType::~X11ProcessType() = default;

// Without a display the type is not recorded either. Remembered dialogs go on skipping when the
// process becomes an ordinary application.
std::int32_t X11ProcessType::transformProcessType(ProcessApplicationType type) {
    if (!x_->ready) return kNoDisplay;
    current_ = type;
    const bool skip = type == ProcessApplicationType::kUIElement;
    const bool managed = x_->hasWindowManager();
    for (xcb_window_t window : x_->ownTopLevelWindows()) x_->setSkipping(window, skip || dialogs_.contains(window), managed);
    // Waiting for a reply also sends whatever is still buffered.
    x_->sync();
    return 0;
}

void X11ProcessType::applyToWindow(std::uint32_t window) {
    if (!x_->ready) return;
    x_->setSkipping(window, current_ == ProcessApplicationType::kUIElement || dialogs_.contains(window), x_->hasWindowManager());
    x_->sync();
}

void X11ProcessType::applyToDialog(std::uint32_t window) {
    // Remembered first, since applyToWindow() looks the window up in dialogs_.
    dialogs_.insert(window);
    applyToWindow(window);
}

}  // namespace morvala::lnx
