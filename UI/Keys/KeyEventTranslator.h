#pragma once

#include <vector>

#include "Platform/Event.h"
#include "Platform/Linux/XKeyTranslator.h"

class QKeyEvent;

namespace morvala {

// The agent's key events for the key events of one Qt window on X: call it from both
// keyPressEvent and keyReleaseEvent, and hand each event on in order. It remembers which
// modifier keys are down, so one translator serves one window for its whole life.
class KeyEventTranslator {
public:
    // Nothing for events that no X key event made (no native scan code).
    std::vector<Event> translate(const QKeyEvent& event);

private:
    lnx::XKeyTranslator translator_;
};

}  // namespace morvala
