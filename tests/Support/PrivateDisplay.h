#pragma once

#include <string>

#include "tests/Support/ChildProcess.h"

namespace morvala::test {

// An X server of the test's own, so that changing its keyboard or grabbing its keys disturbs
// no other test. It keeps its keymap when the last client goes (-noreset), as a desktop's
// server does.
class PrivateDisplay {
public:
    PrivateDisplay();
    // ":N", or empty when the server did not start.
    const std::string& name() const { return name_; }
    // Sets the keyboard layouts by XKB names ("us", "de,us").
    bool setLayout(const std::string& layouts);

private:
    ChildProcess server_;
    std::string name_;
};

}  // namespace morvala::test
