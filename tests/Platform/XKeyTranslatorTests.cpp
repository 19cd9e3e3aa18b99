/*
 * Plays lists of X key inputs through a translator and compares the complete list of events that
 * comes out. The translator remembers what is held from one input to the next, so the order of
 * inputs matters and each case starts with a new translator. Small builder functions keep the
 * table readable: one set makes inputs, the other makes expected events. Two further tests check
 * the lookup from keysym to usage on its own, and the call that drops the remembered keys.
 */
#include "Platform/Linux/X11/XKeyTranslator.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "Foundation/ConsumerUsages.h"
#include "Foundation/MacKeyCodes.h"
#include "Platform/Linux/X11/XConsumerKeys.h"
#include "tests/Support/EventPrinter.h"

namespace morvala {
namespace {

using namespace modifier_flags;

// X key codes of a pc105 keyboard.
constexpr std::uint32_t kXA = 38, kXQ = 24, kXShiftL = 50, kXShiftR = 62, kXControlL = 37, kXControlR = 105;
constexpr std::uint32_t kXAltL = 64, kXAltR = 108, kXSuperL = 133, kXSuperR = 134, kXCapsLock = 66, kXUp = 111;
constexpr std::uint32_t kXPrint = 107;  // no Mac key
// Worked out, volume up is 115 + 8 = 123, mute is 113 + 8 = 121 and back is 158 + 8 = 166.
constexpr std::uint32_t kXVolumeUp = 123, kXMute = 121, kXBack = 166;  // evdev KEY_VOLUMEUP, KEY_MUTE, KEY_BACK + 8
// X modifier state bits.
constexpr std::uint32_t kXShift = 1, kXLock = 2, kXControl = 4, kXMod1 = 8, kXMod2 = 16, kXMod4 = 64, kXMod5 = 128;

// state follows X: it holds the modifiers as they were just before this key event. The press of a
// lone Shift therefore carries 0 and its release carries kXShift. A row that sets the bit on the
// press already says that another Shift was down.
lnx::XKeyInput press(std::uint32_t key, std::uint32_t state, const char* text = "", bool repeat = false) {
    return {true, key, state, repeat, text};
}
// A release with repeat set is half of an auto-repeat and not the user letting go, so no event is
// expected for it.
lnx::XKeyInput release(std::uint32_t key, std::uint32_t state, const char* text = "", bool repeat = false) {
    return {false, key, state, repeat, text};
}
lnx::XKeyInput pressSym(std::uint32_t key, std::uint32_t keysym, std::uint32_t state = 0, bool repeat = false) {
    return {true, key, state, repeat, "", keysym};
}
lnx::XKeyInput releaseSym(std::uint32_t key, std::uint32_t keysym, std::uint32_t state = 0) { return {false, key, state, false, "", keysym}; }
// A media event has key 0 and no characters. The usage names the key, and keyDown tells press from
// release, since both have the type kSystemDefined.
Event media(std::uint16_t usage, bool keyDown, std::uint64_t flags = 0, bool repeat = false) {
    return {Event::kSystemDefined, 0, flags, repeat, "", usage, keyDown};
}
// flags holds the general bit together with the bit of the side, as in kShift | kLeftShift for the
// left key.
Event down(std::uint16_t key, std::uint64_t flags, const char* chars, bool repeat = false) {
    return {Event::kKeyDown, key, flags, repeat, chars};
}
Event up(std::uint16_t key, std::uint64_t flags, const char* chars) { return {Event::kKeyUp, key, flags, false, chars}; }
// A modifier event does not say down or up. value is the whole set after the change: letting go of
// right Shift while the left is held gives kShift | kLeftShift, and kShift itself goes only with
// the last of the two.
Event flags(std::uint16_t key, std::uint64_t value) { return {Event::kFlagsChanged, key, value, false, ""}; }

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// inputs and events need not pair up: a dropped key gives no event, and one input can give two.
struct Sequence {
    const char* name;
    std::vector<lnx::XKeyInput> inputs;
    std::vector<Event> events;
};

class XKeyTranslation : public testing::TestWithParam<Sequence> {};

TEST_P(XKeyTranslation, GivesTheEvents) {
    lnx::XKeyTranslator translator;
    std::vector<Event> events;
    // A press of A with kXShift set, when no Shift is known to be held, gives the flags event
    // first and the key down second, so the modifiers are right by the time the letter arrives.
    // Comparing whole lists afterwards makes an extra or misplaced event fail the case too.
    for (const auto& input : GetParam().inputs)
        for (Event& e : translator.translate(input)) events.push_back(std::move(e));
    EXPECT_EQ(events, GetParam().events);
}

// Many rows turn on how the state bits are reconciled with the keys seen so far. A bit with no
// known key counts as the left key: releasing right Shift with kXShift on a new translator reports
// left Shift down, and the release itself adds nothing. A bit gone from the state lets the held
// key go before the new key is reported. Caps Lock is a toggle: its press with state 0 turns the
// flag on, its press with kXLock turns it off, and its releases give no event.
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
        Sequence{"AReleaseNeverPressedIsIgnored", {release(kXShiftR, kXShift)}, {flags(mac_key::kShift, kShift | kLeftShift)}},
        Sequence{"MediaKeysGoDownAndUpByTheirKeysym",
                 {pressSym(kXVolumeUp, XKB_KEY_XF86AudioRaiseVolume), releaseSym(kXVolumeUp, XKB_KEY_XF86AudioRaiseVolume),
                  pressSym(kXBack, XKB_KEY_XF86Back), pressSym(kXMute, XKB_KEY_XF86AudioMute), releaseSym(kXBack, XKB_KEY_XF86Back)},
                 {media(consumer::kVolumeIncrement, true), media(consumer::kVolumeIncrement, false), media(consumer::kBack, true),
                  media(consumer::kMute, true), media(consumer::kBack, false)}},
        Sequence{"AHeldMediaKeyRepeatsAndIsReleasedOnce",
                 {pressSym(kXVolumeUp, XKB_KEY_XF86AudioRaiseVolume), pressSym(kXVolumeUp, XKB_KEY_XF86AudioRaiseVolume),
                  {false, kXVolumeUp, 0, true, "", XKB_KEY_XF86AudioRaiseVolume}, releaseSym(kXVolumeUp, XKB_KEY_XF86AudioRaiseVolume)},
                 {media(consumer::kVolumeIncrement, true), media(consumer::kVolumeIncrement, true, 0, true),
                  media(consumer::kVolumeIncrement, false)}},
        Sequence{"AMediaKeyLeavesTheModifiersHeld",
                 {press(kXShiftL, 0), pressSym(kXMute, XKB_KEY_XF86AudioMute, kXShift), press(kXA, kXShift, "A")},
                 {flags(mac_key::kShift, kShift | kLeftShift), media(consumer::kMute, true, kShift | kLeftShift),
                  down(mac_key::kA, kShift | kLeftShift, "A")}},
        // The keysym decides: a key of the media row that a layout gives a letter types the letter.
        Sequence{"OtherKeysymsOnAMediaKeyAreNoMediaKey", {pressSym(kXA, XKB_KEY_a)}, {down(mac_key::kA, 0, "")}}),
    [](const testing::TestParamInfo<Sequence>& c) { return std::string(c.param.name); });

// The Play and Pause keysyms share one usage, so the mapping cannot be run backwards.
TEST(XConsumerKeys, EachMediaAndSystemKeysymSendsItsUsage) {
    const struct {
        std::uint32_t keysym;
        std::uint16_t usage;
    } kKeys[] = {
        {XKB_KEY_XF86AudioRaiseVolume, consumer::kVolumeIncrement}, {XKB_KEY_XF86AudioLowerVolume, consumer::kVolumeDecrement},
        {XKB_KEY_XF86AudioMute, consumer::kMute},                    {XKB_KEY_XF86AudioPlay, consumer::kPlayPause},
        {XKB_KEY_XF86AudioPause, consumer::kPlayPause},              {XKB_KEY_XF86AudioNext, consumer::kScanNextTrack},
        {XKB_KEY_XF86AudioPrev, consumer::kScanPreviousTrack},       {XKB_KEY_XF86AudioStop, consumer::kStop},
        {XKB_KEY_XF86Eject, consumer::kEject},                       {XKB_KEY_XF86MonBrightnessUp, consumer::kBrightnessIncrement},
        {XKB_KEY_XF86MonBrightnessDown, consumer::kBrightnessDecrement}, {XKB_KEY_XF86Search, consumer::kSearch},
        {XKB_KEY_XF86HomePage, consumer::kHome},                     {XKB_KEY_XF86Back, consumer::kBack},
        {XKB_KEY_XF86Forward, consumer::kForward},                   {XKB_KEY_XF86Refresh, consumer::kRefresh},
        {XKB_KEY_XF86Mail, consumer::kEmailReader},                  {XKB_KEY_XF86Calculator, consumer::kCalculator},
        {XKB_KEY_XF86WWW, consumer::kBrowser},
    };
    // EXPECT_EQ carries on after a mismatch, so one run names all the wrong rows, with the keysym
    // in hex as the X headers write it.
    for (const auto& key : kKeys) {
        EXPECT_EQ(lnx::consumerUsageFromKeysym(key.keysym), std::optional<std::uint16_t>(key.usage))
            << std::hex << "keysym 0x" << key.keysym << " should send " << consumer::describeUsage(key.usage);
    }
    // Keysyms without a usage must give no value at all, which is different from usage 0. The
    // samples are no symbol, a letter, and two system keys that are not mapped, PowerOff and
    // Print.
    for (std::uint32_t other : {0u, std::uint32_t{XKB_KEY_a}, std::uint32_t{XKB_KEY_XF86PowerOff}, std::uint32_t{XKB_KEY_Print}})
        EXPECT_EQ(lnx::consumerUsageFromKeysym(other), std::nullopt) << std::hex << "keysym 0x" << other;
}

TEST(XKeyTranslator, AKeyReleasedInAnotherWindowIsForgotten) {
    lnx::XKeyTranslator translator;
    translator.translate(press(kXA, 0, "a"));
    // The release went to another window, so the translator still counts A as held. Without this
    // call the second press would come out marked as a repeat, as in the case
    // APressOfAKeyDownAlreadyIsARepeat.
    translator.forgetHeldKeys();
    EXPECT_EQ(translator.translate(press(kXA, 0, "a")), (std::vector<Event>{down(mac_key::kA, 0, "a")}));
}

}  // namespace
}  // namespace morvala
