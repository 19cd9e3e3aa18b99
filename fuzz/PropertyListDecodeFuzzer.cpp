// Property-list bytes from anywhere (the settings file, the message port): decoding either gives
// a value or an error, never both, and never a crash, a hang or a blow-up (./dev fuzz bounds the
// time and memory of each input).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Foundation/PropertyList.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const morvala::Decoded decoded = morvala::PropertyList::decode(std::string(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(decoded.ok() != decoded.value.isNil());
    FUZZ_CHECK(decoded.ok() || !decoded.error.empty());
    return 0;
}
