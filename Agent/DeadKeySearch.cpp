// The dead-key part of the key-layout search: sequences of one dead key and one base key.
#include "Agent/KeyLayoutReader.h"
#include "Agent/KeyLayoutSearch.h"
#include "Foundation/UnicodeKeyLayout.h"

namespace morvala {

namespace {

using uchr::Bytes;
using uchr::CharTables;
using uchr::KeyboardType;
using uchr::StateRecords;

// One dead key and one base key, never longer: a longer sequence asks more of the host's
// compose table (which is assumed to be the same as ours, as the layout is), and a host whose
// table stops earlier is left with a dead key pending that changes the next character. One
// dead key and one base key give the accented letters of every layout we type.
class DeadKeySearch {
public:
    DeadKeySearch(const Bytes& data, const KeyboardType& type)
        : data_(data), type_(type), records_(data, type), tables_(data, type) {}

    bool usable() const { return !records_.malformed() && !tables_.malformed() && records_.used() && tables_.usable(); }

    // The first sendable base key, in table and key order, whose entry for some state gives the
    // character and for whose state a sendable dead key exists.
    std::optional<DeadKeySequence> throughBaseKey(char16_t target) const {
        std::optional<DeadKeySequence> found;
        forEachRecordKey([&](const KeyLayoutMatch& base, const uchr::StateRecordHead& record) {
            std::uint16_t count = 0, format = 0;
            if (!records_.entryCount(record, count, format)) return Walk::kStop;
            if (format != uchr::kStateEntryTerminalFormat) return Walk::kGoOn;
            for (std::uint16_t n = 0; n < count; ++n) {
                uchr::TerminalEntry entry;
                if (!records_.entry(record, n, entry)) return Walk::kStop;
                if (entry.state == 0 || entry.character != target) continue;
                if (const std::optional<KeyLayoutMatch> dead = deadKeyFor(entry.state)) {
                    found = DeadKeySequence{*dead, base};
                    return Walk::kStop;
                }
            }
            return Walk::kGoOn;
        });
        return found;
    }

    // The state whose terminator is the character, with its dead key and the space chord.
    std::optional<DeadKeySequence> throughTerminator(char16_t target, const std::optional<KeyLayoutMatch>& space) const {
        if (type_.terminatorsOffset == 0 || !space) return std::nullopt;
        std::uint16_t format = 0, count = 0;
        if (!data_.read(type_.terminatorsOffset, format) || !data_.read(std::uint64_t{type_.terminatorsOffset} + 2, count) ||
            format != uchr::kStateTerminatorsFormat)
            return std::nullopt;
        for (std::uint16_t s = 1; s <= count && s != 0; ++s) {
            std::uint16_t terminator = 0;
            if (!data_.read(std::uint64_t{type_.terminatorsOffset} + 2 + 2 * std::uint64_t{s}, terminator)) return std::nullopt;
            if (terminator != target) continue;
            if (const std::optional<KeyLayoutMatch> dead = deadKeyFor(s)) return DeadKeySequence{*dead, *space};
        }
        return std::nullopt;
    }

private:
    enum class Walk { kGoOn, kStop };

    // Calls visit(chord, record) for every sendable key whose output is a key-state record, in
    // table and key order, until it answers kStop or the data ends.
    template <class Visit>
    void forEachRecordKey(Visit visit) const {
        for (std::uint32_t t = 0; t < tables_.count(); ++t) {
            std::uint32_t table = 0;
            std::uint16_t combination = kNoCombination;
            if (!tables_.table(t, table) || !uchr::combinationFor(data_, type_.modifiersOffset, t, combination)) return;
            if (combination == kNoCombination) continue;
            for (std::uint16_t k = 0; k < tables_.size(); ++k) {
                std::uint16_t output = 0;
                if (!tables_.output(table, k, output)) return;
                if ((output & uchr::kOutputKindMask) != uchr::kOutputStateRecord) continue;
                const std::uint16_t i = output & uchr::kOutputIndexMask;
                if (i >= records_.count() || !uchr::canBeSent(k, combination)) continue;
                uchr::StateRecordHead record;
                if (!records_.head(i, record)) return;
                if (visit(KeyLayoutMatch{k, combination}, record) == Walk::kStop) return;
            }
        }
    }

    std::optional<KeyLayoutMatch> deadKeyFor(std::uint16_t state) const {
        std::optional<KeyLayoutMatch> dead;
        forEachRecordKey([&](const KeyLayoutMatch& chord, const uchr::StateRecordHead& record) {
            if (record.stateZeroNextState != state) return Walk::kGoOn;
            dead = chord;
            return Walk::kStop;
        });
        return dead;
    }

    const Bytes& data_;
    KeyboardType type_;
    StateRecords records_;
    CharTables tables_;
};

}  // namespace

std::optional<DeadKeySequence> findDeadKeySequence(const std::uint8_t* bytes, std::size_t length, char16_t target) {
    if (!bytes) return std::nullopt;
    const Bytes data(bytes, length);
    std::uint32_t typeCount = 0;
    if (!data.read(8, typeCount)) return std::nullopt;
    const std::optional<KeyLayoutMatch> space = findKeyForCharacter(bytes, length, u' ');
    for (std::uint64_t e = 0; e < typeCount; ++e) {
        const std::optional<KeyboardType> type = uchr::keyboardType(data, e);
        if (!type) return std::nullopt;
        const DeadKeySearch search(data, *type);
        if (!search.usable()) continue;
        // Dead key and space is the spacing accent on every host; a second dead key only where
        // the compose table says so.
        if (auto sequence = search.throughTerminator(target, space)) return sequence;
        if (auto sequence = search.throughBaseKey(target)) return sequence;
    }
    return std::nullopt;
}

}  // namespace morvala
