// Whatever decodes can be written back, in both forms, within the limits that reading applies,
// and reads back as the same value, type for type and bit for bit; writing what was read back
// gives the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListLimits.h"
#include "fuzz/FuzzCheck.h"
#include "tests/Support/IdenticalValues.h"

namespace PropertyList = morvala::PropertyList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const morvala::Decoded decoded = PropertyList::decode(std::string(reinterpret_cast<const char*>(data), size));
    if (!decoded.ok()) return 0;

    for (auto encode : {PropertyList::encodeXML, PropertyList::encodeBinary}) {
        const PropertyList::Encoded written = encode(decoded.value);
        FUZZ_CHECK(written.ok());
        FUZZ_CHECK(written.bytes.size() <= PropertyList::kMaxDocumentSize);
        const morvala::Decoded again = PropertyList::decode(written.bytes);
        FUZZ_CHECK(again.ok());
        FUZZ_CHECK(morvala::test::identical(again.value, decoded.value));
        FUZZ_CHECK(encode(again.value).bytes == written.bytes);
    }
    return 0;
}
