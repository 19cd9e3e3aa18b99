#include "tests/Support/PrivateDisplay.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace morvala::test {

PrivateDisplay::PrivateDisplay()
    : server_("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24"}) {
    if (auto number = server_.readLine(std::chrono::seconds(20))) name_ = ":" + *number;
}

bool PrivateDisplay::setLayout(const std::string& layouts) {
    // setxkbmap compiles the keymap with xkbcomp first, which now and then fails on a busy machine.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (std::system(("setxkbmap -display " + name_ + " -layout " + layouts).c_str()) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

}  // namespace morvala::test
