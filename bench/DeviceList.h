#pragma once

#include <cstdint>
#include <string>

#include "Foundation/HotKeyDictionary.h"
#include "Foundation/Value.h"

namespace morvala::bench {

// The stored "Devices" array of `count` devices; `generation` changes the first title only, so
// that two generations differ in one value.
inline Value deviceList(int count, int generation) {
    Value list = Value::array();
    for (int i = 0; i < count; ++i) {
        const auto keyCode = static_cast<std::uint16_t>(i % 50);
        const Value hotkey = makeHotKeyDictionary({keyCode, modifier_flags::kCommand | modifier_flags::kShift, "d"});
        Value entry = Value::dictionary();
        entry.set("address", "00-1a-7d-da-71-" + std::to_string(i));
        entry.set("title", "Device " + std::to_string(i) + (i == 0 ? "/" + std::to_string(generation) : ""));
        entry.set("type", "iphone");
        entry.set("hotkey", hotkey);
        list.append(entry);
    }
    return list;
}

}  // namespace morvala::bench
