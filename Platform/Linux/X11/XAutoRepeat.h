#pragma once

struct xcb_connection_t;

namespace morvala::lnx {

// Asks the server to send a held key's repeats as presses alone. Without it they come as pairs
// of release and press, which a client can only tell from a real release by looking ahead, and
// a busy one guesses wrong. False when the server has no XKB.
bool enableDetectableAutoRepeat(xcb_connection_t* connection);

}  // namespace morvala::lnx
