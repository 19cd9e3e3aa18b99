/*
 * Takes each folder from the environment first and falls back from there, with configHome()
 * building on home().
 */
#include "Platform/Linux/Files/XdgDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace morvala::lnx::XdgDirectories {

std::string home() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "";
}

std::string configHome() {
    // The XDG rules ignore a relative $XDG_CONFIG_HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    const std::string folder = home();
    // Without this test an unknown home would give "/.config", a folder at the file system's root.
    return folder.empty() ? "" : folder + "/.config";
}

}  // namespace morvala::lnx::XdgDirectories
