/*
 * Turns the status of a failed connection into a sentence for the user, choosing a plain cause for
 * the codes it knows and otherwise giving the code itself in hexadecimal.
 */
#include "Agent/ConnectionFailure.h"

#include <cstdio>

namespace morvala {

std::string connectionFailureSentence(const std::string& deviceTitle, bt::Status status) {
    const std::string name = "“" + deviceTitle + "”";
    switch (status) {
        case bt::kIOReturnTimeout: return name + " does not answer: it is out of range or its Bluetooth is off.";
        case bt::kIOReturnNoDevice: return name + " cannot be found: it is out of range or switched off.";
        case bt::kIOReturnNotPermitted: return name + " refused the connection: pair it with this computer first.";
        case bt::kIOReturnNotOpen: return name + " refused the keyboard: it is not paired with this computer or takes no keyboard.";
        case bt::kIOReturnNotReady: return "Cannot connect to " + name + ": this computer's Bluetooth is off.";
        case bt::kIOReturnBadArgument: return "Cannot connect to " + name + ": its address is not a Bluetooth address.";
        default: break;
    }
    char code[16];
    // The cast prints the bit pattern of a negative status, so -1 reads 0xffffffff; with its
    // terminator that takes 11 of the 16 bytes.
    std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(status));
    return "Cannot connect to " + name + " (error " + code + ").";
}

}  // namespace morvala
