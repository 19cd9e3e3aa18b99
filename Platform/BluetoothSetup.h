#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morvala {

// The system's own Bluetooth stack set up so that remote hosts can connect to this keyboard by
// themselves: a helper that runs with an administrator's rights, asked one of three things.
// (On the Mac there is nothing to set up; on Linux it is morvala-bluetooth-setup through pkexec.)
class BluetoothSetup {
public:
    enum class Verb { Status, Enable, Disable };

    // What the helper answered: its exit status (0 when done, kNotAuthorized when no
    // administrator agreed) and its lines, what it printed and what went wrong.
    struct Result {
        int exitStatus = 0;
        std::vector<std::string> lines;
    };
    static constexpr int kNotAuthorized = 126;  // pkexec's: the password was not given
    static constexpr int kCannotRun = 127;      // the helper, or pkexec, could not be started

    virtual ~BluetoothSetup() = default;
    // Runs the helper with `verb` without blocking; Enable and Disable ask for an administrator's
    // password first. `done` runs once, on the main queue.
    virtual void run(Verb verb, std::function<void(Result)> done) = 0;
};

}  // namespace morvala
