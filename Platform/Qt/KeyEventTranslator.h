#pragma once

#include <vector>

#include "Platform/Event.h"
#include "Platform/Linux/X11/XKeyTranslator.h"

class QKeyEvent;

namespace morvala {

// The agent's key events for the key events of one Qt window on X: call it from both
// keyPressEvent and keyReleaseEvent, and hand each event on in order. It remembers which keys
// are down, so one translator serves one window for its whole life.
class KeyEventTranslator {
public:
    // Has the X server send the application's key repeats as presses alone: Qt tells a
    // repeat's release from a real one only by looking ahead, which fails when it is busy.
    KeyEventTranslator();

    // Nothing for events that no X key event made (no native scan code).
    std::vector<Event> translate(const QKeyEvent& event);
    // Call when the window loses the keyboard: keys released in another window are up.
    void forgetHeldKeys() { translator_.forgetHeldKeys(); }
    // Call when the window gets the keyboard back: modifiers released while another client held
    // the keyboard (a global hot key's grab) are up, so the device hears their release now.
    std::vector<Event> modifiersReleasedMeanwhile();

private:
    lnx::XKeyTranslator translator_;
};

}  // namespace morvala
