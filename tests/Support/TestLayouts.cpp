/*
 * Builds a small two-table keyboard layout for tests from a list of letters and their key codes,
 * plus digits and a few single keys.
 */
#include "tests/Support/TestLayouts.h"

namespace morvala::test {

uchr::Layout lettersLayout() {
    struct Key {
        char c;
        std::uint16_t code;
    };
    static constexpr Key kKeys[] = {
        {'a', 0x00}, {'s', 0x01}, {'d', 0x02}, {'f', 0x03}, {'h', 0x04}, {'g', 0x05}, {'z', 0x06}, {'x', 0x07},
        {'c', 0x08}, {'v', 0x09}, {'b', 0x0B}, {'q', 0x0C}, {'w', 0x0D}, {'e', 0x0E}, {'r', 0x0F}, {'y', 0x10},
        {'t', 0x11}, {'o', 0x1F}, {'u', 0x20}, {'i', 0x22}, {'p', 0x23}, {'l', 0x25}, {'j', 0x26}, {'k', 0x28},
        {'n', 0x2D}, {'m', 0x2E},
    };
    uchr::Layout l;
    // The index is the modifier combination: 0 and 1 use table 0, 2 to 7 use table 1. Table 1
    // holds letters alone, so a digit key with Shift gives no output.
    l.tableForCombination = {0, 0, 1, 1, 1, 1, 1, 1};
    l.tables.assign(2, std::vector<std::uint16_t>(128, uchr::kNoOutput));
    for (const Key& k : kKeys) {
        l.tables[0][k.code] = static_cast<std::uint16_t>(k.c);
        l.tables[1][k.code] = static_cast<std::uint16_t>(k.c - 'a' + 'A');
    }
    // Indexed by digit: digitKeys[1] is 0x12, so that key gives '1'.
    const std::uint16_t digitKeys[] = {0x1D, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19};
    for (int d = 0; d < 10; ++d) l.tables[0][digitKeys[d]] = static_cast<std::uint16_t>('0' + d);
    l.tables[0][0x31] = ' ';
    l.tables[0][0x1B] = '-';
    l.tables[0][0x32] = '`';
    l.tables[0][0x24] = '\r';
    return l;
}

}  // namespace morvala::test
