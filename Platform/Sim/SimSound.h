/*
 * Notes each played sound with the dispatch clock's reading at that moment, so a test can check
 * order and timing.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Dispatch.h"
#include "Platform/Sound.h"

namespace morvala::sim {

// Records which sounds played and when.
class SimSound final : public Sound {
public:
    struct Played {
        std::string name;
        std::uint64_t time;
    };
    explicit SimSound(const Dispatch& dispatch) : dispatch_(dispatch) {}
    void play(const std::string& name) override { played.push_back({name, dispatch_.now()}); }

    std::vector<Played> played;

private:
    // Borrowed, so it must outlive this object.
    const Dispatch& dispatch_;
};

}  // namespace morvala::sim
