#include "Platform/Linux/Desktop/XdgAutostartLoginItems.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Foundation/Log.h"
#include "Platform/Linux/Files/ApplicationRegistry.h"
#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Process/DetachedProcess.h"
#include "Platform/Linux/Files/FileContents.h"
#include "Platform/Linux/Files/XdgDirectories.h"
#include "Platform/Linux/Files/XdgFiles.h"

namespace morvala::lnx {

namespace {

// XDG Desktop Entry, "The Exec key": an argument with reserved characters is quoted,
// and inside the quotes '"', '`', '$' and '\' are escaped; the value as a whole then escapes
// '\' once more as a string, and '%' is doubled as it would start a field code.
std::string execArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value;
}

// A name for the entry's Name key: one line.
std::string entryName(const std::string& name) {
    std::string line;
    for (char c : name) line += (c == '\n' || c == '\r') ? ' ' : c;
    return line;
}

}  // namespace

std::string XdgAutostartLoginItems::entryPath(const std::string& bundleIdentifier) {
    const std::string config = XdgDirectories::configHome();
    return config.empty() ? "" : config + "/autostart/" + bundleIdentifier + ".desktop";
}

bool XdgAutostartLoginItems::setEnabled(const std::string& bundleIdentifier, bool enabled) {
    // The identifier names a file: it must stay one plain name.
    if (bundleIdentifier.empty() || bundleIdentifier.find('/') != std::string::npos || bundleIdentifier[0] == '.') return false;
    const std::string item = ApplicationRegistry({bundlePath_ + "/Contents/Library/LoginItems"}).pathForBundleIdentifier(bundleIdentifier);
    if (item.empty()) {
        Log::info("No login item '%@' in '%@'", bundleIdentifier, bundlePath_);
        return false;
    }
    if (enabled) return enable(bundleIdentifier, item);

    const std::string entry = entryPath(bundleIdentifier);
    if (entry.empty()) return false;
    if (std::remove(entry.c_str()) != 0 && errno != ENOENT) {
        Log::info("Unable to remove '%@': %s", entry, std::strerror(errno));
        return false;
    }
    return true;
}

bool XdgAutostartLoginItems::enable(const std::string& bundleIdentifier, const std::string& item) {
    const std::string executable = BundleLayout::executablePath(item);
    const std::string entry = entryPath(bundleIdentifier);
    // A line break in the path would end the Exec line early.
    if (executable.empty() || entry.empty() || executable.find_first_of("\n\r") != std::string::npos) return false;

    const std::string name = BundleLayout::infoDictionary(item)["CFBundleName"].stringValue();
    const std::string contents = "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=" + entryName(name.empty() ? bundleIdentifier : name) + "\n"
                                 "Exec=" + execArgument(executable) + "\n"
                                 "NoDisplay=true\n"
                                 "X-GNOME-Autostart-enabled=true\n";
    // Enabled already: nothing to write and nothing to start, however often it is asked.
    if (contentsOfFile(entry) == contents) return true;
    XdgFiles files;
    const std::string folder = entry.substr(0, entry.rfind('/'));
    if (!files.createDirectory(folder) || !files.writeAtomically(entry, contents)) {
        Log::info("Unable to write '%@'", entry);
        return false;
    }
    // The desktop reads the entry at the next login; the item starts now as well.
    if (!startDetached(executable)) Log::info("Unable to start '%@'", executable);
    return true;
}

}  // namespace morvala::lnx
