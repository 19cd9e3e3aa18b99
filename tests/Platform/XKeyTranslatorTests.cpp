#include "Platform/Linux/X11/XKeyTranslator.h"

#include <gtest/gtest.h>


#include "Foundation/MacKeyCodes.h"
#include "tests/Support/EventPrinter.h"

namespace morvala {

namespace {

using namespace modifier_flags;

// X key codes of a pc105 keyboard.
constexpr std::uint32_t kXA = 38, kXQ = 24, kXShiftL = 50, kXShiftR = 62, kXControlL = 37, kXControlR = 105;
constexpr std::uint32_t kXAltL = 64, kXAltR = 108, kXSuperL = 133, kXSuperR = 134, kXCapsLock = 66, kXUp = 111;
constexpr std::uint32_t kXPrint = 107;  // no Mac key
// X modifier state bits.
constexpr std::uint32_t kXShift = 1, kXLock = 2, kXControl = 4, kXMod1 = 8, kXMod2 = 16, kXMod4 = 64, kXMod5 = 128;

lnx::XKeyInput press(std::uint32_t key, std::uint32_t state, const char* text = "", bool repeat = false) {
    return {true, key, state, repeat, text};
}
lnx::XKeyInput release(std::uint32_t key, std::uint32_t state, const char* text = "", bool repeat = false) {
    return {false, key, state, repeat, text};
}
Event down(std::uint16_t key, std::uint64_t flags, const char* chars, bool repeat = false) {
    return {Event::kKeyDown, key, flags, repeat, chars};
}
Event up(std::uint16_t key, std::uint64_t flags, const char* chars) { return {Event::kKeyUp, key, flags, false, chars}; }
Event flags(std::uint16_t key, std::uint64_t value) { return {Event::kFlagsChanged, key, value, false, ""}; }

struct Sequence {
    const char* name;
    std::vector<lnx::XKeyInput> inputs;
    std::vector<Event> events;
};

class XKeyTranslation : public testing::TestWithParam<Sequence> {};

TEST_P(XKeyTranslation, GivesTheEvents) {
    lnx::XKeyTranslator translator;
    std::vector<Event> events;
    for (const auto& input : GetParam().inputs)
        for (Event& e : translator.translate(input)) events.push_back(std::move(e));
    EXPECT_EQ(events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XKeyTranslation,
    testing::Values(
        Sequence{"PlainLetter", {press(kXA, 0, "a"), release(kXA, 0, "a")}, {down(mac_key::kA, 0, "a"), up(mac_key::kA, 0, "a")}},
        Sequence{"ShiftedLetter",
                 {press(kXShiftL, 0), press(kXA, kXShift, "A"), release(kXA, kXShift, "A"), release(kXShiftL, kXShift)},
                 {flags(mac_key::kShift, kShift | kLeftShift), down(mac_key::kA, kShift | kLeftShift, "A"),
                  up(mac_key::kA, kShift | kLeftShift, "A"), flags(mac_key::kShift, 0)}},
        Sequence{"LeftAndRightKeepTheirOwnBits",
                 {press(kXShiftR, 0), press(kXShiftL, kXShift), release(kXShiftR, kXShift), release(kXShiftL, kXShift)},
                 {flags(mac_key::kRightShift, kShift | kRightShift), flags(mac_key::kShift, kShift | kLeftShift | kRightShift),
                  flags(mac_key::kRightShift, kShift | kLeftShift), flags(mac_key::kShift, 0)}},
        Sequence{"EveryModifierKey",
                 {press(kXControlL, 0), press(kXControlR, kXControl), press(kXAltL, kXControl),
                  press(kXSuperL, kXControl | kXMod1), press(kXSuperR, kXControl | kXMod1 | kXMod4)},
                 {flags(mac_key::kControl, kControl | kLeftControl),
                  flags(mac_key::kRightControl, kControl | kLeftControl | kRightControl),
                  flags(mac_key::kOption, kControl | kOption | kLeftControl | kRightControl | kLeftOption),
                  flags(mac_key::kCommand, kControl | kOption | kCommand | kLeftControl | kRightControl | kLeftOption | kLeftCommand),
                  flags(mac_key::kRightCommand, kControl | kOption | kCommand | kLeftControl | kRightControl | kLeftOption |
                                                    kLeftCommand | kRightCommand)}},
        // On layouts with AltGr, right Alt shows as Mod5, not Mod1.
        Sequence{"RightAltAsLevelThree",
                 {press(kXAltR, 0), press(kXQ, kXMod5, "@"), release(kXQ, kXMod5, "@"), release(kXAltR, kXMod5)},
                 {flags(mac_key::kRightOption, kOption | kRightOption), down(mac_key::kQ, kOption | kRightOption, "@"),
                  up(mac_key::kQ, kOption | kRightOption, "@"), flags(mac_key::kRightOption, 0)}},
        Sequence{"CapsLockTurnsOnItsPressOnly",
                 {press(kXCapsLock, 0), release(kXCapsLock, kXLock), press(kXA, kXLock, "A"), release(kXA, kXLock, "A"),
                  press(kXCapsLock, kXLock), release(kXCapsLock, kXLock), press(kXA, 0, "a")},
                 {flags(mac_key::kCapsLock, kCapsLock), down(mac_key::kA, kCapsLock, "A"), up(mac_key::kA, kCapsLock, "A"),
                  flags(mac_key::kCapsLock, 0), down(mac_key::kA, 0, "a")}},
        Sequence{"AutoRepeatIsMarkedAndReleasedOnce",
                 {press(kXUp, 0), press(kXUp, 0, "", true), release(kXUp, 0, "", true), press(kXUp, 0, "", true),
                  release(kXUp, 0)},
                 {down(mac_key::kUpArrow, 0, ""), down(mac_key::kUpArrow, 0, "", true), down(mac_key::kUpArrow, 0, "", true),
                  up(mac_key::kUpArrow, 0, "")}},
        // With detectable auto-repeat the server sends the repeats as presses alone.
        Sequence{"APressOfAKeyDownAlreadyIsARepeat",
                 {press(kXA, 0, "a"), press(kXA, 0, "a"), press(kXQ, 0, "q"), release(kXA, 0, "a"), press(kXA, 0, "a")},
                 {down(mac_key::kA, 0, "a"), down(mac_key::kA, 0, "a", true), down(mac_key::kQ, 0, "q"), up(mac_key::kA, 0, "a"),
                  down(mac_key::kA, 0, "a")}},
        Sequence{"AHeldModifierRepeatsNothing",
                 {press(kXShiftL, 0), press(kXShiftL, kXShift, "", true), release(kXShiftL, kXShift)},
                 {flags(mac_key::kShift, kShift | kLeftShift), flags(mac_key::kShift, 0)}},
        Sequence{"KeysWithoutAMacKeyAreDropped", {press(kXPrint, 0), release(kXPrint, 0)}, {}},
        Sequence{"NumLockIsNoModifier", {press(kXA, kXMod2, "a")}, {down(mac_key::kA, 0, "a")}},
        // Modifiers pressed or released while another window had the keyboard.
        Sequence{"AModifierHeldBeforeFocusCountsAsTheLeftKey",
                 {press(kXA, kXShift, "A")},
                 {flags(mac_key::kShift, kShift | kLeftShift), down(mac_key::kA, kShift | kLeftShift, "A")}},
        Sequence{"AModifierReleasedElsewhereIsLetGo",
                 {press(kXControlR, 0), press(kXA, 0, "a")},
                 {flags(mac_key::kRightControl, kControl | kRightControl), flags(mac_key::kRightControl, 0),
                  down(mac_key::kA, 0, "a")}},
        Sequence{"AReleaseNeverPressedIsIgnored", {release(kXShiftR, kXShift)}, {flags(mac_key::kShift, kShift | kLeftShift)}}),
    [](const testing::TestParamInfo<Sequence>& c) { return std::string(c.param.name); });

TEST(XKeyTranslator, AKeyReleasedInAnotherWindowIsForgotten) {
    lnx::XKeyTranslator translator;
    translator.translate(press(kXA, 0, "a"));
    translator.forgetHeldKeys();
    EXPECT_EQ(translator.translate(press(kXA, 0, "a")), (std::vector<Event>{down(mac_key::kA, 0, "a")}));
}

}  // namespace
}  // namespace morvala
