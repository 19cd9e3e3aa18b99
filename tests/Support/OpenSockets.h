#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace morvala::test {

// The sockets a process holds, counted by its descriptors; this process's by default.
inline std::size_t socketsOf(pid_t pid = ::getpid()) {
    std::size_t n = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.native().rfind("socket:", 0) == 0) ++n;
    }
    return n;
}

}  // namespace morvala::test
