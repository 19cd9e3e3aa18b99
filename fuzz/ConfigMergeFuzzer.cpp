// Any process of the user can write the settings file. Two programs on the simulated platform
// merge whatever it holds: a file that reads as a dictionary becomes both programs' values, key
// by key, anything else changes nothing; whatever was merged can be saved, and after one program's
// next write both hold the same again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "fuzz/FuzzCheck.h"
#include "tests/Support/KeyRecorder.h"
#include "tests/Support/SimProgram.h"

using namespace morvala;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Log::setSink([](LogLevel, const std::string&) {});
    test::SimMachine machine;
    test::SimProgram agent(machine);
    test::SimProgram preferences(machine);
    agent.config.setValue("00-11-22-33-44-55", "LastConnectedDevice");
    machine.dispatch.runPending();
    test::KeyRecorder observer;
    for (const char* key : {"Devices", "LastConnectedDevice", "DarkMode"}) agent.config.addObserver(observer, key, ObservingOptionNew);

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const Value before = agent.config.values().dictionary().deepCopy();
    machine.files.putFile(test::kConfigPath, bytes);
    machine.notifications.postNotificationName(agent.config.note());
    machine.dispatch.runPending();

    const Decoded decoded = PropertyList::decode(bytes);
    const bool merged = decoded.ok() && decoded.value.isDictionary();
    for (const auto* program : {&agent, &preferences}) {
        FUZZ_CHECK(program->config.values().dictionary() == (merged ? decoded.value : before));
    }

    // Whatever was merged can be saved: the next write saves what the writer holds, and the
    // other program follows.
    preferences.config.setValue(true, "DarkMode");
    machine.dispatch.runPending();
    const Decoded saved = PropertyList::decode(*machine.files.contents(test::kConfigPath));
    FUZZ_CHECK(saved.ok());
    FUZZ_CHECK(saved.value == preferences.config.values().dictionary());
    FUZZ_CHECK(agent.config.values().dictionary() == preferences.config.values().dictionary());
    Log::setSink({});
    return 0;
}
