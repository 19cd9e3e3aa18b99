#pragma once

#include <memory>

namespace morvala {
class Device;
}

namespace morvala::test {

// Stands for a connected device where only its presence matters; never dereferenced.
inline std::shared_ptr<Device> standInDevice() {
    static int token;
    return std::shared_ptr<Device>(std::make_shared<int>(0), reinterpret_cast<Device*>(&token));
}

}  // namespace morvala::test
