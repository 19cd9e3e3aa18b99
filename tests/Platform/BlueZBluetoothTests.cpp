// The BlueZ adapter on a system bus of the test's own, without bluetoothd.
#include "Platform/Linux/BlueZ/BlueZBluetooth.h"

#include <gtest/gtest.h>

#include "Platform/Linux/Process/ThreadDispatch.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/ScopedVariable.h"

namespace morvala {
namespace {

class BlueZBluetoothAdapter : public testing::Test {
protected:
    test::TestSessionBus systemBus{true};
    test::ScopedVariable systemBusAddress{"DBUS_SYSTEM_BUS_ADDRESS", systemBus.address().c_str()};
    lnx::ThreadDispatch dispatch;
    lnx::BlueZBluetooth bluetooth{dispatch, ""};
};

// The port's contract: text that is no address is no device, never the all-zero address's.
TEST_F(BlueZBluetoothAdapter, TextThatIsNoAddressIsNoDevice) {
    test::LogCapture log;
    for (const char* text : {"", "phone", "00-1b-dc-0a-0b", "00-1b-dc-0a-0b-0c-0d", "zz-1b-dc-0a-0b-0c"}) {
        EXPECT_EQ(bluetooth.deviceWithAddressString(text), nullptr) << text;
    }
    EXPECT_EQ(log.lines().back(), "'zz-1b-dc-0a-0b-0c' is no Bluetooth address.");
}

TEST_F(BlueZBluetoothAdapter, AnAddressIsThatDeviceInEitherSpelling) {
    const auto device = bluetooth.deviceWithAddressString("00-1b-dc-0a-0b-0c");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->addressString(), "00-1b-dc-0a-0b-0c");
    EXPECT_EQ(bluetooth.deviceWithAddressString("00:1B:DC:0A:0B:0C"), device) << "one object per device";
}

}  // namespace
}  // namespace morvala
