#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "Agent/KeyLayoutSearch.h"
#include "Foundation/UnicodeKeyLayout.h"

namespace morvala {
namespace {

using uchr::Layout;

constexpr std::size_t kModifiersOffsetAt = 20;  // fields of the first keyboard-type entry
constexpr std::size_t kCharIndexOffsetAt = 24;
constexpr std::size_t kRecordsOffsetAt = 28;

std::uint32_t get32(const Data& d, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}
void set32(Data& d, std::size_t at, std::uint32_t v) { std::memcpy(d.data() + at, &v, 4); }
void set16(Data& d, std::size_t at, std::uint16_t v) { std::memcpy(d.data() + at, &v, 2); }

std::vector<std::uint16_t> emptyTable(std::size_t size = 16) { return std::vector<std::uint16_t>(size, uchr::kNoOutput); }

// Table 0 has 'a' on key 0x00; table 1, first chosen by Shift (0x02), has 'B' on key 0x0B.
Layout exampleLayout() {
    Layout l;
    l.tableForCombination = {0, 0, 1, 1, 0, 0, 0, 0};
    l.tables = {emptyTable(), emptyTable()};
    l.tables[0][0x00] = 'a';
    l.tables[1][0x0B] = 'B';
    return l;
}

// Searches a copy of exactly this size, so the sanitizer sees any read past its end.
std::optional<KeyLayoutMatch> search(const Data& data, char16_t c) {
    auto copy = std::make_unique<std::uint8_t[]>(data.size());
    if (!data.empty()) std::memcpy(copy.get(), data.data(), data.size());
    return findKeyForCharacter(copy.get(), data.size(), c);
}

std::string describe(const std::optional<KeyLayoutMatch>& m) {
    if (!m) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "key %u comb 0x%x", m->keyCode, m->combination);
    return text;
}

TEST(KeyLayoutSearch, FindsTheFirstTableThenTheLowestKeyAndTheSmallestCombination) {
    Layout l = exampleLayout();
    l.tables[0][0x05] = 'a';      // a later key of table 0 loses
    l.tables[1][0x01] = 'a';      // so does a lower key of a later table
    l.tables[1][0x03] = 'B';      // a lower key of the same table wins
    l.tables.push_back(emptyTable());
    l.tables[2][0x02] = 'x';      // a table that no combination selects
    const Data d = uchr::encode(l);
    struct Case {
        char16_t c;
        std::string expected;
    };
    // A table without a combination has no chord that reaches it.
    for (const Case& c : {Case{u'a', "key 0 comb 0x0"}, Case{u'B', "key 3 comb 0x2"}, Case{u'x', "none"},
                          Case{u'z', "none"}}) {
        EXPECT_EQ(describe(search(d, c.c)), c.expected) << static_cast<int>(c.c);
    }
}

TEST(KeyLayoutSearch, AMatchWhoseChordCannotBeSentIsNoMatchAndTheSearchGoesOn) {
    Layout l;
    // Table 1 only with Caps Lock (0x04, 0x05), table 2 with Shift (0x02) and Shift+Caps Lock.
    l.tableForCombination = {0, 0, 2, 2, 1, 1, 2, 2};
    l.tables = {emptyTable(0x40), emptyTable(0x40), emptyTable(0x40)};
    l.tables[1][0x00] = 'A';  // Caps Lock never reaches the report
    l.tables[2][0x0B] = 'A';
    l.tables[2][0x0A] = '>';  // the ISO key carries Shift
    l.tables[2][0x35] = 'E';  // Escape is pressed bare, so Shift+Escape cannot be sent
    l.tables[2][0x04] = 'E';
    l.tables[0][0x35] = 'e';  // bare, it is fine
    const Data d = uchr::encode(l);
    EXPECT_EQ(describe(search(d, u'A')), "key 11 comb 0x2");
    EXPECT_EQ(describe(search(d, u'>')), "key 10 comb 0x2");
    EXPECT_EQ(describe(search(d, u'E')), "key 4 comb 0x2");
    EXPECT_EQ(describe(search(d, u'e')), "key 53 comb 0x0");
}

TEST(KeyLayoutSearch, NoOutputSequencesAndDeadKeysNeverMatch) {
    Layout l = exampleLayout();
    l.tables[0][0x01] = uchr::kOutputSequence | 0x0001;  // a sequence
    l.tables[0][0x02] = uchr::kOutputStateRecord | 0x0000;  // record 0: giving 0xFFFF in state zero
    l.tables[0][0x03] = uchr::kOutputStateRecord | 0x0001;  // record 1: state-zero 'e'
    l.tables[0][0x05] = uchr::kOutputStateRecord | 0x0002;  // record 2: a dead key whose state-zero unit is 'd'
    l.records = {{uchr::kNoOutput, 0, {}}, {u'e', 0, {}}, {u'd', 1, {}}};
    const Data d = uchr::encode(l);
    EXPECT_EQ(describe(search(d, uchr::kOutputSequence | 0x0001)), "none");
    // A pasted U+FFFF never presses a key without output, nor a dead key that would stay pending.
    EXPECT_EQ(describe(search(d, uchr::kNoOutput)), "none");
    EXPECT_EQ(describe(search(d, u'd')), "none");
    EXPECT_EQ(describe(search(d, uchr::kInvalidOutput)), "none");
    EXPECT_EQ(describe(search(d, u'e')), "key 3 comb 0x0");
    EXPECT_EQ(describe(search(d, uchr::kOutputStateRecord | 0x0001)), "none");
}

TEST(KeyLayoutSearch, ARecordIndexOutsideTheRecordsIsComparedAsTheRawOutput) {
    Layout l = exampleLayout();
    l.tables[0][0x04] = uchr::kOutputStateRecord | 0x0002;  // equals the record count
    l.records = {{u'x', 0, {}}, {u'y', 0, {}}};
    Data d = uchr::encode(l);
    EXPECT_EQ(describe(search(d, uchr::kOutputStateRecord | 0x0002)), "key 4 comb 0x0");

    // A records index of the wrong format is not used either.
    l.tables[0][0x04] = uchr::kOutputStateRecord | 0x0001;
    d = uchr::encode(l);
    EXPECT_EQ(describe(search(d, u'y')), "key 4 comb 0x0");
    set16(d, get32(d, kRecordsOffsetAt), 0x5002);
    EXPECT_EQ(describe(search(d, u'y')), "none");
    EXPECT_EQ(describe(search(d, uchr::kOutputStateRecord | 0x0001)), "key 4 comb 0x0");
}

TEST(KeyLayoutSearch, KeyboardTypesAreSearchedInStoredOrderAndBadOnesSkipped) {
    // Two entries that share the tables; the first one's index has the wrong format.
    Layout l = exampleLayout();
    Data one = uchr::encode(l);
    Data d(one.begin(), one.begin() + 40);
    d.insert(d.end(), one.begin() + 12, one.begin() + 40);  // second entry
    const std::size_t shift = 28;
    d.insert(d.end(), one.begin() + 40, one.end());
    set32(d, 8, 2);
    for (std::size_t e : {std::size_t{12}, std::size_t{40}})
        for (std::size_t f : {std::size_t{8}, std::size_t{12}}) set32(d, e + f, get32(d, e + f) + shift);
    const std::uint32_t index = get32(d, 24);
    for (std::uint32_t t = 0; t < 2; ++t) set32(d, index + 8 + 4 * t, get32(d, index + 8 + 4 * t) + shift);
    ASSERT_EQ(describe(search(d, u'B')), "key 11 comb 0x2");

    // A copy of the index with the wrong format for the first entry only.
    const std::size_t badIndex = d.size();
    d.insert(d.end(), d.begin() + index, d.begin() + index + 16);
    set16(d, badIndex, 0x4002);
    set32(d, 24, static_cast<std::uint32_t>(badIndex));
    EXPECT_EQ(describe(search(d, u'B')), "key 11 comb 0x2");
    set16(d, badIndex, uchr::kCharTableIndexFormat);
    set32(d, badIndex + 4, 0);  // no tables
    EXPECT_EQ(describe(search(d, u'B')), "key 11 comb 0x2");
}

TEST(KeyLayoutSearch, MalformedDataGivesNoMatchAndIsNeverReadPastItsEnd) {
    Layout l = exampleLayout();
    l.tables[0][0x04] = uchr::kOutputStateRecord | 0x0000;
    l.records = {{u'e', 0, {}}};
    const Data good = uchr::encode(l);
    const std::uint32_t index = get32(good, kCharIndexOffsetAt);
    const std::uint32_t records = get32(good, kRecordsOffsetAt);
    // What is still found is what the sound part of the data gives; the rest is no match.
    struct Case {
        const char* name;
        std::function<void(Data&)> damage;
        const char* forB;
        const char* forE;
    };
    const char* const kB = "key 11 comb 0x2";
    const char* const kE = "key 4 comb 0x0";
    const Case cases[] = {
        {"no bytes", [](Data& d) { d.clear(); }, "none", "none"},
        {"truncated header", [](Data& d) { d.resize(11); }, "none", "none"},
        {"truncated entry", [](Data& d) { d.resize(30); }, "none", "none"},
        {"type count too large", [](Data& d) { set32(d, 8, 0xFFFFFFFF); }, kB, kE},
        {"modifiers past the end", [](Data& d) { set32(d, kModifiersOffsetAt, 0xFFFFFFFC); }, "none", "none"},
        {"modifier count too large", [](Data& d) { set32(d, get32(d, kModifiersOffsetAt) + 4, 0xFFFFFFFF); }, kB, kE},
        {"index past the end", [](Data& d) { set32(d, kCharIndexOffsetAt, static_cast<std::uint32_t>(d.size()) - 2); },
         "none", "none"},
        {"table count too large", [index](Data& d) { set32(d, index + 4, 0x40000000); }, kB, kE},
        {"table size too large", [index](Data& d) { set16(d, index + 2, 0xFFFF); }, "key 27 comb 0x0", kE},
        {"table past the end", [index](Data& d) { set32(d, index + 8 + 4, 0xFFFFFFFF); }, "none", kE},
        {"records past the end", [](Data& d) { set32(d, kRecordsOffsetAt, 0x7FFFFFFF); }, "none", "none"},
        {"record count too large", [records](Data& d) { set16(d, records + 2, 0xFFFF); }, kB, kE},
        {"record past the end", [records](Data& d) { set32(d, records + 4, static_cast<std::uint32_t>(d.size()) - 1); },
         "none", "none"},
    };
    for (const Case& c : cases) {
        Data d = good;
        c.damage(d);
        EXPECT_EQ(describe(search(d, u'B')), c.forB) << c.name;
        EXPECT_EQ(describe(search(d, u'e')), c.forE) << c.name;
        EXPECT_EQ(describe(search(d, u'z')), "none") << c.name;
    }
    EXPECT_FALSE(findKeyForCharacter(nullptr, 100, u'a'));
}

TEST(KeyLayoutSearch, EveryTruncationIsSafe) {
    Layout l = exampleLayout();
    l.tables[1][0x04] = uchr::kOutputStateRecord | 0x0000;
    l.records = {{u'e', 0, {}}};
    const Data good = uchr::encode(l);
    ASSERT_EQ(describe(search(good, u'e')), "key 4 comb 0x2");
    // The record comes last; its state-zero unit and next state are read.
    const std::size_t stateZeroEnd = get32(good, get32(good, kRecordsOffsetAt) + 4) + 4;
    for (std::size_t n = 0; n < good.size(); ++n) {
        const Data d(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(describe(search(d, u'e')), n >= stateZeroEnd ? "key 4 comb 0x2" : "none") << n;
        if (const auto a = search(d, u'a')) {
            EXPECT_EQ(describe(a), "key 0 comb 0x0") << n;
        }
    }
}

}  // namespace
}  // namespace morvala
