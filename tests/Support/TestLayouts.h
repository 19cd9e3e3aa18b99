#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/UnicodeKeyLayout.h"
#include "Platform/Sim/SimInputSources.h"

namespace morvala::test {

// Lower-case letters, digits, space, minus and grave in table 0 on their Mac key codes;
// upper-case letters in table 1, which Shift (combination 0x02) selects first.
uchr::Layout lettersLayout();

inline std::shared_ptr<sim::SimInputSource> sourceWith(const uchr::Layout& layout, std::vector<std::string> languages = {"en"}) {
    return std::make_shared<sim::SimInputSource>(uchr::encode(layout), std::move(languages));
}

}  // namespace morvala::test
