#pragma once

#include <string>

#include "Platform/Sound.h"

struct ca_context;

namespace morvala::ui {

// Sound files of the bundle's resources, played through the desktop's event-sound service
// (libcanberra). Playing does not block; without a sound service nothing is heard.
class CanberraSound final : public Sound {
public:
    explicit CanberraSound(std::string resourcesFolder) : resourcesFolder_(std::move(resourcesFolder)) {}
    ~CanberraSound() override;
    CanberraSound(const CanberraSound&) = delete;
    CanberraSound& operator=(const CanberraSound&) = delete;

    void play(const std::string& name) override;

private:
    std::string resourcesFolder_;
    ca_context* context_ = nullptr;  // made at the first sound: start-up need not wait for it
};

}  // namespace morvala::ui
