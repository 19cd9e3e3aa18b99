#include "Foundation/BinaryPropertyListSharing.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace morvala::PropertyList {

namespace {

// The binary format: "bplist00", the objects, a table of their offsets, and a 32-byte trailer
// holding the offset and reference sizes, the object count, the top object and the table's offset.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;
constexpr unsigned kArray = 0xA, kSet = 0xC, kDictionary = 0xD;

// The big-endian unsigned number of `size` bytes at `at`, or nothing past `end`.
std::optional<std::uint64_t> number(const std::string& bytes, std::uint64_t at, std::uint64_t size, std::uint64_t end) {
    if (size < 1 || size > 8 || at > end || end - at < size) return std::nullopt;
    std::uint64_t n = 0;
    for (std::uint64_t i = 0; i < size; ++i) n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
    return n;
}

}  // namespace

bool sharesCollection(const std::string& bytes) {
    if (bytes.size() < kHeaderSize + kTrailerSize || bytes.compare(0, kHeaderSize, "bplist00") != 0) return false;
    const std::uint64_t end = bytes.size() - kTrailerSize;
    const auto offsetSize = number(bytes, end + 6, 1, bytes.size());
    const auto refSize = number(bytes, end + 7, 1, bytes.size());
    const auto count = number(bytes, end + 8, 8, bytes.size());
    const auto top = number(bytes, end + 16, 8, bytes.size());
    const auto table = number(bytes, end + 24, 8, bytes.size());
    if (!offsetSize || !refSize || !count || !top || !table) return false;
    if (*offsetSize < 1 || *offsetSize > 8 || *refSize < 1 || *refSize > 8) return false;
    // The offset table bounds the count, so the vectors below are no larger than the document.
    if (*table > end || (end - *table) / *offsetSize < *count || *top >= *count) return false;

    std::vector<std::uint32_t> references(*count, 0);
    std::vector<bool> collection(*count, false);
    for (std::uint64_t object = 0; object < *count; ++object) {
        const auto at = number(bytes, *table + object * *offsetSize, *offsetSize, end);
        if (!at || *at >= end) return false;
        const unsigned marker = static_cast<unsigned char>(bytes[*at]);
        const unsigned type = marker >> 4;
        if (type != kArray && type != kSet && type != kDictionary) continue;
        std::uint64_t entries = marker & 0xF;
        std::uint64_t first = *at + 1;
        if (entries == 0xF) {  // the count follows as an integer object
            const auto intMarker = number(bytes, first, 1, end);
            if (!intMarker || (*intMarker >> 4) != 1 || (*intMarker & 0xF) > 3) return false;
            const std::uint64_t size = 1u << (*intMarker & 0xF);
            const auto n = number(bytes, first + 1, size, end);
            if (!n) return false;
            entries = *n;
            first += 1 + size;
        }
        if (entries > end) return false;
        const std::uint64_t refs = type == kDictionary ? 2 * entries : entries;
        if (refs > end || (end - first) / *refSize < refs) return false;
        collection[object] = entries > 0;
        for (std::uint64_t i = 0; i < refs; ++i) {
            const auto ref = number(bytes, first + i * *refSize, *refSize, end);
            if (ref && *ref < *count && references[*ref] < 2) ++references[*ref];
        }
    }
    for (std::uint64_t object = 0; object < *count; ++object) {
        if (object == *top ? references[object] > 0 : collection[object] && references[object] > 1) return true;
    }
    return false;
}

}  // namespace morvala::PropertyList
