#pragma once

#include <string>

namespace morvala {

// Plays one of the program's own sounds by name (stands for NSSound soundNamed: and play).
class Sound {
public:
    virtual ~Sound() = default;
    // Plays the bundle's sound resource of that file name; a missing sound plays nothing.
    virtual void play(const std::string& name) = 0;
};

}  // namespace morvala
