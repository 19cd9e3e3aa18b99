#include "tests/Support/PrivateDisplay.h"

#include <chrono>
#include <cstdlib>

namespace morvala::test {

PrivateDisplay::PrivateDisplay()
    : server_("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24"}) {
    if (auto number = server_.readLine(std::chrono::seconds(20))) name_ = ":" + *number;
}

bool PrivateDisplay::setLayout(const std::string& layouts) {
    return std::system(("setxkbmap -display " + name_ + " -layout " + layouts).c_str()) == 0;
}

}  // namespace morvala::test
