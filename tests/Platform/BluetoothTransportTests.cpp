// The start-up choice of Bluetooth, on a machine without bluetoothd (the test services' own).
#include "Apps/Agent/BluetoothTransport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/Virtual/VirtualBluetooth.h"
#include "tests/Support/LogCapture.h"

namespace morvala::lnx {
namespace {

TEST(BluetoothTransport, WithoutAPoweredBlueZControllerTheVirtualAirRunsAndSaysSo) {
    // The buffer starts out as zeros and gethostname() is told of one byte less than it has. A
    // name cut short may come back without an end mark, and the last zero then still ends the
    // string.
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    // No setting, the word itself, an unknown word and a value of the wrong type must all lead to
    // the same transport. The log capture is new in each round, so the exact one-line comparison
    // covers that setting alone.
    for (const Value& setting : {Value(), Value("virtual"), Value("something else"), Value(1)}) {
        SCOPED_TRACE(setting.description());
        test::LogCapture log;
        ThreadDispatch dispatch;
        auto bluetooth = openBluetoothTransport(dispatch, setting, Value());
        ASSERT_NE(dynamic_cast<VirtualBluetooth*>(bluetooth.get()), nullptr);
        EXPECT_EQ(log.lines(), std::vector<std::string>{std::string("Bluetooth: the virtual transport, at 02-4d-56-00-00-01 as '") + host + "'"});
        ASSERT_NE(bluetooth->defaultController(), nullptr);
        EXPECT_EQ(bluetooth->defaultController()->powerState(), 1);
    }
}

}  // namespace
}  // namespace morvala::lnx
