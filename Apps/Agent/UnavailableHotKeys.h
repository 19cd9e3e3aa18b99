#pragma once

#include <stdexcept>

#include "Platform/HotKeys.h"

namespace morvala {

// Until the desktop's global hot keys are built in, every hot key is refused as the service
// refuses one it cannot take; the agent skips it and goes on.
class UnavailableHotKeys final : public HotKeys {
public:
    std::shared_ptr<HotKey> makeHotKey(const std::string&, const Value&, HotKeyAction) override { refuse(); }
    void registerHotKey(const std::shared_ptr<HotKey>&) override { refuse(); }
    void unregisterHotKey(const std::shared_ptr<HotKey>&) override { refuse(); }
    void pause() override {}
    void resume() override {}

private:
    [[noreturn]] static void refuse() { throw std::runtime_error("global hot keys are not available in this build"); }
};

}  // namespace morvala
