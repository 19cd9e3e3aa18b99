// main.conf's DeviceID line: read as bluetoothd reads it, switched off by changing or adding one
// line, and put back byte for byte.
#include <gtest/gtest.h>

#include "Platform/Linux/BlueZ/BlueZMainConf.h"

namespace morvala::lnx {
namespace {

using Kind = DeviceIdChange::Kind;

// The cases cover what a plain text search would get wrong: a commented line, a key in another
// group, a longer key that starts with DeviceID, differing case, and blanks or a carriage return
// around the value. A text without the key counts as Default, and a value other than false as
// Other.
TEST(BlueZMainConf, ReadsTheDeviceIdOfTheGeneralSectionAsBluetoothdDoes) {
    const struct {
        const char* text;
        DeviceIdSetting setting;
    } kCases[] = {
        {"", DeviceIdSetting::Default},
        {"[General]\n#DeviceID = false\n", DeviceIdSetting::Default},
        {"[General]\nDeviceID = false\n", DeviceIdSetting::Off},
        {"[General]\n  DeviceID=FALSE  \r\n", DeviceIdSetting::Off},
        {"[General]\nDeviceID = bluetooth:1234:5678:abcd\n", DeviceIdSetting::Other},
        {"[Policy]\nDeviceID = false\n", DeviceIdSetting::Default},
        // GLib merges groups of one name; the last assignment wins.
        {"[General]\nDeviceID = false\n[Policy]\n[General]\nDeviceID = usb:1:2:3\n", DeviceIdSetting::Other},
        {"[General]\nDeviceID = usb:1:2:3\nDeviceID = false", DeviceIdSetting::Off},
        {"[General]\nDeviceIDs = false\n", DeviceIdSetting::Default},
    };
    for (const auto& c : kCases) EXPECT_EQ(deviceIdSetting(c.text), c.setting) << c.text;
}

// Where the line goes depends on the text: after a commented DeviceID line if there is one,
// otherwise right below the [General] header, and in a new section at the top when that header is
// missing. An existing value is replaced, and one that is already off leaves the text alone. A
// missing final newline must survive as well: "[General]" gains a newline before the new line and
// loses it again on restoring.
TEST(BlueZMainConf, SwitchesTheRecordOffByOneLineAndPutsItBackByteForByte) {
    const struct {
        const char* original;
        const char* off;
        Kind kind;
    } kCases[] = {
        {"[General]\n# Default vendor\n#DeviceID = bluetooth:1234:5678:abcd\n\n[Policy]\n",
         "[General]\n# Default vendor\n#DeviceID = bluetooth:1234:5678:abcd\nDeviceID = false\n\n[Policy]\n", Kind::Added},
        {"[General]\nName = Box\n", "[General]\nDeviceID = false\nName = Box\n", Kind::Added},
        {"[General]", "[General]\nDeviceID = false", Kind::Added},
        {"#\n[General]\r\n#\n", "#\n[General]\r\nDeviceID = false\n#\n", Kind::Added},
        {"[General]\nDeviceID = usb:1:2:3   \n[Policy]\n", "[General]\nDeviceID = false\n[Policy]\n", Kind::Replaced},
        {"[Policy]\nAutoEnable=true", "[General]\nDeviceID = false\n\n[Policy]\nAutoEnable=true", Kind::AddedSection},
        {"", "[General]\nDeviceID = false\n\n", Kind::AddedSection},
        {"[General]\nDeviceID = False\n", "[General]\nDeviceID = False\n", Kind::None},
    };
    for (const auto& c : kCases) {
        const DeviceIdEdit edit = switchDeviceIdOff(c.original);
        EXPECT_EQ(edit.text, c.off) << c.original;
        EXPECT_EQ(edit.change.kind, c.kind) << c.original;
        // The edit is read back with deviceIdSetting, so that writer and reader agree on what
        // counts as off.
        EXPECT_EQ(deviceIdSetting(edit.text), DeviceIdSetting::Off) << c.original;
        EXPECT_EQ(restoreDeviceId(edit.text, edit.change), c.original) << c.original;
    }
}

TEST(BlueZMainConf, KeepsTheReplacedLineAsItWas) {
    const DeviceIdEdit edit = switchDeviceIdOff("[General]\n\tDeviceID=bluetooth:1d6b:0246:0540\r\nName = X\n");
    // The kept line includes the leading tab and the carriage return but not the newline. Without
    // them the restored file would differ from the original.
    EXPECT_EQ(edit.change.originalLine, "\tDeviceID=bluetooth:1d6b:0246:0540\r");
    EXPECT_EQ(edit.text, "[General]\nDeviceID = false\nName = X\n");
}

TEST(BlueZMainConf, LeavesALineChangedSinceAsItIs) {
    const DeviceIdEdit edit = switchDeviceIdOff("[General]\n#DeviceID = x\n");
    // Restoring gives no text when the added line has been changed, or is gone as in the next
    // check, so a later edit is not overwritten.
    EXPECT_FALSE(restoreDeviceId("[General]\n#DeviceID = x\nDeviceID = usb:1:2:3\n", edit.change));
    EXPECT_FALSE(restoreDeviceId("[General]\n#DeviceID = x\n", edit.change));
    // Keys added to a section we added stay, and only our line goes.
    const DeviceIdEdit section = switchDeviceIdOff("[Policy]\n");
    // Had nothing been added, the section would go with its header and blank line; here Name keeps
    // both in place.
    EXPECT_EQ(restoreDeviceId("[General]\nName = X\nDeviceID = false\n\n[Policy]\n", section.change), "[General]\nName = X\n\n[Policy]\n");
}

}  // namespace
}  // namespace morvala::lnx
