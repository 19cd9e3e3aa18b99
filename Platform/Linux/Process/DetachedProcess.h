#pragma once

#include <string>
#include <vector>

namespace morvala::lnx {

// Starts a program that does not belong to the caller: it runs in a session of its own, with
// standard input and output on /dev/null, and is never waited for. True once it has been
// executed; false when it could not be.
bool startDetached(const std::string& executable, const std::vector<std::string>& arguments = {});

// The executable of that name in $PATH; empty when there is none.
std::string findInPath(const std::string& name);

}  // namespace morvala::lnx
