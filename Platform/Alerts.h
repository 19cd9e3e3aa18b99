#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace morvala {

enum class AlertStyle { Warning, Informational, Critical };

struct AlertContent {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // in order
    AlertStyle style = AlertStyle::Warning;
    // The button that Return and Space choose (an index into buttons).
    std::size_t defaultButton = 0;
};

// Shows the alert and waits for the user's choice; the main queue keeps running meanwhile
// (stands for NSAlert runModal).
class Alerts {
public:
    virtual ~Alerts() = default;
    // runModal's result when the alert went away without the user: the program is ending.
    static constexpr std::size_t kNoAnswer = static_cast<std::size_t>(-1);

    // Shows the alert and blocks until the user closes it; the index of the button chosen, or
    // kNoAnswer.
    virtual std::size_t runModal(const AlertContent& alert) = 0;
};

}  // namespace morvala
