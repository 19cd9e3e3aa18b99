#include "Agent/KeyLayoutSearch.h"

#include <cstring>

#include "Agent/HIDReport.h"
#include "Foundation/UnicodeKeyLayout.h"

namespace morvala {

namespace {

// Bounds-checked native-order reads; a read that does not fit ends the search.
class Bytes {
public:
    Bytes(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    template <class T>
    bool read(std::uint64_t offset, T& out) const {
        if (offset > length_ || length_ - offset < sizeof(T)) return false;
        std::memcpy(&out, bytes_ + offset, sizeof(T));
        return true;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t length_;
};

struct KeyboardType {
    std::uint32_t modifiersOffset;
    std::uint32_t charTableIndexOffset;
    std::uint32_t stateRecordsIndexOffset;
};

enum class Outcome { kNoMatch, kMatch, kMalformed };

class Search {
public:
    Search(const Bytes& data, char16_t target) : data_(data), target_(target) {}

    std::optional<KeyLayoutMatch> run() {
        std::uint32_t typeCount = 0;
        if (!data_.read(8, typeCount)) return std::nullopt;
        for (std::uint64_t e = 0; e < typeCount; ++e) {
            const std::uint64_t entry = uchr::kHeaderSize + e * uchr::kKeyboardTypeEntrySize;
            KeyboardType type{};
            if (!data_.read(entry + 8, type.modifiersOffset) || !data_.read(entry + 12, type.charTableIndexOffset) ||
                !data_.read(entry + 16, type.stateRecordsIndexOffset))
                return std::nullopt;
            switch (searchType(type)) {
                case Outcome::kMatch: return match_;
                case Outcome::kMalformed: return std::nullopt;
                case Outcome::kNoMatch: break;
            }
        }
        return std::nullopt;
    }

private:
    Outcome searchType(const KeyboardType& type) {
        recordCount_ = 0;
        recordsIndex_ = 0;
        if (type.stateRecordsIndexOffset != 0) {
            std::uint16_t format = 0;
            if (!data_.read(type.stateRecordsIndexOffset, format)) return Outcome::kMalformed;
            if (format == uchr::kStateRecordsIndexFormat) {
                if (!data_.read(std::uint64_t{type.stateRecordsIndexOffset} + 2, recordCount_)) return Outcome::kMalformed;
                recordsIndex_ = type.stateRecordsIndexOffset;
            }
        }

        const std::uint64_t index = type.charTableIndexOffset;
        std::uint16_t format = 0, tableSize = 0;
        std::uint32_t tableCount = 0;
        if (!data_.read(index, format) || !data_.read(index + 2, tableSize) || !data_.read(index + 4, tableCount))
            return Outcome::kMalformed;
        if (format != uchr::kCharTableIndexFormat || tableCount == 0) return Outcome::kNoMatch;

        for (std::uint32_t t = 0; t < tableCount; ++t) {
            std::uint32_t table = 0;
            if (!data_.read(index + 8 + 4 * std::uint64_t{t}, table)) return Outcome::kMalformed;
            std::optional<std::uint16_t> combination;
            for (std::uint16_t k = 0; k < tableSize; ++k) {
                std::uint16_t output = 0;
                if (!data_.read(table + 2 * std::uint64_t{k}, output)) return Outcome::kMalformed;
                const Outcome o = matches(output);
                if (o == Outcome::kNoMatch) continue;
                if (o == Outcome::kMalformed) return o;
                if (!combination) {
                    combination = kNoCombination;
                    if (!combinationFor(type.modifiersOffset, t, *combination)) return Outcome::kMalformed;
                }
                if (!canBeSent(k, *combination)) continue;
                match_ = KeyLayoutMatch{k, *combination};
                return Outcome::kMatch;
            }
        }
        return Outcome::kNoMatch;
    }

    // A match counts only when the device, with the same layout, gets the character from the
    // chord that is sent: Caps Lock never reaches the report, a table that no combination
    // selects has no chord, and a key outside the modifier-carrying usages is pressed bare.
    static bool canBeSent(std::uint16_t keyCode, std::uint16_t combination) {
        if (combination == kNoCombination) return false;
        const std::uint8_t modifiers = hid::modifiersFromLayoutCombination(static_cast<std::uint8_t>(combination));
        return modifiers == 0 || hid::usageCarriesModifiers(hid::keyCodeToUsage(keyCode));
    }

    Outcome matches(std::uint16_t output) const {
        switch (output & uchr::kOutputKindMask) {
            case uchr::kOutputSequence: return Outcome::kNoMatch;
            case uchr::kOutputStateRecord: {
                const std::uint16_t i = output & uchr::kOutputIndexMask;
                if (recordsIndex_ == 0 || i >= recordCount_) return output == target_ ? Outcome::kMatch : Outcome::kNoMatch;
                std::uint32_t record = 0;
                std::uint16_t stateZero = 0;
                if (!data_.read(recordsIndex_ + 4 + 4 * std::uint64_t{i}, record) || !data_.read(record, stateZero))
                    return Outcome::kMalformed;
                return stateZero == target_ ? Outcome::kMatch : Outcome::kNoMatch;
            }
            default:
                if (output == uchr::kInvalidOutput || output == uchr::kNoOutput) return Outcome::kNoMatch;
                return output == target_ ? Outcome::kMatch : Outcome::kNoMatch;
        }
    }

    // The smallest combination index without Caps Lock whose table number is t.
    bool combinationFor(std::uint64_t modifiers, std::uint32_t t, std::uint16_t& combination) const {
        std::uint32_t count = 0;
        if (!data_.read(modifiers + 4, count)) return false;
        for (std::uint64_t j = 0; j < count && j < kNoCombination; ++j) {
            if (j & uchr::kCapsLockBit) continue;
            std::uint8_t table = 0;
            if (!data_.read(modifiers + 8 + j, table)) return false;
            if (table == t) {
                combination = static_cast<std::uint16_t>(j);
                return true;
            }
        }
        combination = kNoCombination;
        return true;
    }

    const Bytes& data_;
    char16_t target_;
    std::uint64_t recordsIndex_ = 0;
    std::uint16_t recordCount_ = 0;
    KeyLayoutMatch match_{};
};

}  // namespace

std::optional<KeyLayoutMatch> findKeyForCharacter(const std::uint8_t* bytes, std::size_t length, char16_t target) {
    if (!bytes) return std::nullopt;
    const Bytes data(bytes, length);
    return Search(data, target).run();
}

}  // namespace morvala
