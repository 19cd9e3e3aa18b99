/*
 * Scans keyboard layout bytes for one character and gives back the key code and modifier
 * combination that type it. run goes through the keyboard types and hands each to searchType,
 * which goes through that type's tables and key codes; matches then judges a single output value.
 * The first sendable match is kept in match_ and ends the search. Data that cannot be read ends it
 * too, with no attempt at later types.
 */
#include "Agent/KeyLayoutSearch.h"

#include "Agent/KeyLayoutReader.h"
#include "Foundation/UnicodeKeyLayout.h"

namespace morvala {

namespace {

using uchr::Bytes;
using uchr::CharTables;
using uchr::KeyboardType;
using uchr::StateRecords;

// kNoMatch lets the search go on to the next key or type, while kMalformed stops it at once; the
// caller sees an empty result for both.
enum class Outcome { kNoMatch, kMatch, kMalformed };

class Search {
public:
    Search(const Bytes& data, char16_t target) : data_(data), target_(target) {}

    std::optional<KeyLayoutMatch> run() {
        std::uint32_t typeCount = 0;
        if (!data_.read(8, typeCount)) return std::nullopt;
        for (std::uint64_t e = 0; e < typeCount; ++e) {
            const std::optional<KeyboardType> type = uchr::keyboardType(data_, e);
            if (!type) return std::nullopt;
            switch (searchType(*type)) {
                case Outcome::kMatch: return match_;
                case Outcome::kMalformed: return std::nullopt;
                case Outcome::kNoMatch: break;
            }
        }
        return std::nullopt;
    }

private:
    Outcome searchType(const KeyboardType& type) {
        const StateRecords records(data_, type);
        if (records.malformed()) return Outcome::kMalformed;
        const CharTables tables(data_, type);
        if (tables.malformed()) return Outcome::kMalformed;
        // Unusable tables are not an error: the type is skipped and the next one is tried.
        if (!tables.usable()) return Outcome::kNoMatch;

        for (std::uint32_t t = 0; t < tables.count(); ++t) {
            std::uint32_t table = 0;
            if (!tables.table(t, table)) return Outcome::kMalformed;
            // Looked up at most once per table, and only after a key in it has matched, so tables
            // without the character cost no lookup.
            std::optional<std::uint16_t> combination;
            for (std::uint16_t k = 0; k < tables.size(); ++k) {
                std::uint16_t output = 0;
                if (!tables.output(table, k, output)) return Outcome::kMalformed;
                const Outcome o = matches(records, output);
                if (o == Outcome::kNoMatch) continue;
                if (o == Outcome::kMalformed) return o;
                if (!combination) {
                    // combinationFor writes through a reference, so the optional must hold a value
                    // before the call.
                    combination = kNoCombination;
                    if (!uchr::combinationFor(data_, type.modifiersOffset, t, *combination)) return Outcome::kMalformed;
                }
                // A chord that cannot be sent does not end the search: a later key or table may
                // give the same character.
                if (!uchr::canBeSent(k, *combination)) continue;
                match_ = KeyLayoutMatch{k, *combination};
                return Outcome::kMatch;
            }
        }
        return Outcome::kNoMatch;
    }

    Outcome matches(const StateRecords& records, std::uint16_t output) const {
        switch (output & uchr::kOutputKindMask) {
            case uchr::kOutputSequence: return Outcome::kNoMatch;
            case uchr::kOutputStateRecord: {
                const std::uint16_t i = output & uchr::kOutputIndexMask;
                // Without a record for this index the whole value, kind bits included, is compared
                // as a plain character.
                if (!records.used() || i >= records.count()) return output == target_ ? Outcome::kMatch : Outcome::kNoMatch;
                uchr::StateRecordHead record;
                if (!records.head(i, record)) return Outcome::kMalformed;
                // A dead key types nothing by itself: pressed alone it would leave its state
                // pending on the device and change the next character.
                if (record.stateZeroNextState != 0 || isNoOutput(record.stateZeroCharacter)) return Outcome::kNoMatch;
                return record.stateZeroCharacter == target_ ? Outcome::kMatch : Outcome::kNoMatch;
            }
            default:
                // Tested before the comparison, so a target equal to one of the two markers finds
                // no key here.
                if (isNoOutput(output)) return Outcome::kNoMatch;
                return output == target_ ? Outcome::kMatch : Outcome::kNoMatch;
        }
    }

    static bool isNoOutput(std::uint16_t c) { return c == uchr::kInvalidOutput || c == uchr::kNoOutput; }

    // Held by reference: the Bytes object must outlive the search, as the local in
    // findKeyForCharacter does.
    const Bytes& data_;
    char16_t target_;
    KeyLayoutMatch match_{};
};

}  // namespace

std::optional<KeyLayoutMatch> findKeyForCharacter(const std::uint8_t* bytes, std::size_t length, char16_t target) {
    if (!bytes) return std::nullopt;
    const Bytes data(bytes, length);
    return Search(data, target).run();
}

}  // namespace morvala
