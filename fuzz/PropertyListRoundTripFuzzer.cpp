// Whatever decodes is written back losslessly: binary gives the same value again; XML, which
// keeps whole seconds of dates only, gives a value that writes the same XML again. A value a form
// cannot hold is an error of the writer, never a document that does not read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Foundation/PropertyList.h"
#include "fuzz/FuzzCheck.h"

namespace PropertyList = morvala::PropertyList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const morvala::Decoded decoded = PropertyList::decode(std::string(reinterpret_cast<const char*>(data), size));
    if (!decoded.ok()) return 0;

    const PropertyList::Encoded binary = PropertyList::encodeBinary(decoded.value);
    if (binary.ok()) {
        const morvala::Decoded again = PropertyList::decode(binary.bytes);
        FUZZ_CHECK(again.ok());
        FUZZ_CHECK(again.value == decoded.value);
    }
    const PropertyList::Encoded xml = PropertyList::encodeXML(decoded.value);
    if (xml.ok()) {
        const morvala::Decoded again = PropertyList::decode(xml.bytes);
        FUZZ_CHECK(again.ok());
        const PropertyList::Encoded rewritten = PropertyList::encodeXML(again.value);
        FUZZ_CHECK(rewritten.ok());
        FUZZ_CHECK(rewritten.bytes == xml.bytes);
    }
    return 0;
}
