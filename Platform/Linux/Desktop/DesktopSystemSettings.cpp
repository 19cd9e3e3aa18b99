/*
 * Picks one desktop entry from an ordered list, launches it through GIO, and searches /proc to
 * tell whether its program runs. The entry is chosen afresh on each call, so nothing about the
 * choice has to be kept up to date. The only state that changes is the time of the last successful
 * launch, which launch() uses to avoid starting the program repeatedly.
 */
#include "Platform/Linux/Desktop/DesktopSystemSettings.h"

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "Foundation/Log.h"
#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Files/FileContents.h"

namespace morvala::lnx {

namespace {

// Appears only in log messages; the desktop entries decide what is started.
const char* const kSettingsIdentifier = "com.apple.systempreferences";
// Long enough for a settings program to start and show itself.
constexpr auto kLaunchUnderWay = std::chrono::seconds(5);

// Drops the reference that g_desktop_app_info_new gives its caller. unique_ptr does not call it
// for a null pointer, which g_object_unref would reject.
struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, ObjectUnref>;

// The preferred installed entry: one the current desktop shows, else the first installed.
AppInfo chosenEntry(const std::vector<std::string>& entries) {
    // Say A is missing, B is installed but not shown on this desktop, and C is shown: B becomes
    // the fallback, yet C is returned. If C were not shown either, B would be.
    AppInfo fallback;
    for (const auto& id : entries) {
        AppInfo info(g_desktop_app_info_new(id.c_str()));  // none when missing or its TryExec fails
        if (!info || g_desktop_app_info_get_is_hidden(info.get())) continue;
        // With a null desktop name GIO compares against XDG_CURRENT_DESKTOP.
        if (g_desktop_app_info_get_show_in(info.get(), nullptr)) return info;
        if (!fallback) fallback = std::move(info);
    }
    return fallback;
}

// The entry's program as an absolute path; empty when it is not in $PATH. (GIO's own
// executable name splits the command line at the first space, quoted or not.)
std::string programOf(GDesktopAppInfo* info) {
    std::unique_ptr<char, decltype(&g_free)> exec(g_desktop_app_info_get_string(info, G_KEY_FILE_DESKTOP_KEY_EXEC), &g_free);
    gchar** argv = nullptr;
    // Parsing honours quotes, so "/opt/my app/run" in quotes stays one word. It fails on an empty
    // command, so argv[0] exists once it succeeds.
    if (!exec || !g_shell_parse_argv(exec.get(), nullptr, &argv, nullptr)) return "";
    std::unique_ptr<char, decltype(&g_free)> path(g_find_program_in_path(argv[0]), &g_free);
    g_strfreev(argv);
    std::error_code error;
    // Symbolic links are resolved here and again for the command line in processRuns, so two names
    // of one file compare equal.
    return path ? std::filesystem::weakly_canonical(path.get(), error).string() : "";
}

// The program runs as the process's executable, or as the script an interpreter runs.
bool processRuns(const std::string& pid, const std::string& program) {
    struct stat owner {};
    // A process that ended since the listing fails the stat, and the same program run by another
    // user does not count.
    if (::stat(("/proc/" + pid).c_str(), &owner) != 0 || owner.st_uid != ::getuid()) return false;
    if (BundleLayout::executableOfProcess(std::stoi(pid)) == program) return true;
    const auto commandLine = contentsOfFile("/proc/" + pid + "/cmdline");
    if (!commandLine) return false;
    std::size_t start = 0;
    // Arguments in cmdline are separated by zero bytes. Only the first two are tried: in
    // "/usr/bin/python3", "/usr/bin/blueman-manager" the second matches, while a program's path
    // given as a later argument does not count.
    for (int argument = 0; argument < 2 && start < commandLine->size(); ++argument) {
        const std::size_t end = commandLine->find('\0', start);
        std::error_code error;
        const std::string word = commandLine->substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A relative word is skipped, as it would be resolved against this process's working
        // directory instead of the other's.
        if (!word.empty() && word[0] == '/' && std::filesystem::weakly_canonical(word, error) == program) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::vector<std::string> DesktopSystemSettings::standardEntries() {
    return {"gnome-bluetooth-panel.desktop", "kcm_bluetooth.desktop", "blueman-manager.desktop"};
}

std::string DesktopSystemSettings::whatToInstall() const {
    // Debian's packages of the standard entries, in their order.
    return "Install blueman, gnome-control-center (GNOME's settings) or bluedevil (KDE's) with your package manager, "
           "then open the Bluetooth settings again.";
}

std::string DesktopSystemSettings::entryFile() const {
    AppInfo info = chosenEntry(entries_);
    const char* file = info ? g_desktop_app_info_get_filename(info.get()) : nullptr;
    // The file name belongs to info, so it is copied into the result before info is released.
    return file ? file : "";
}

bool DesktopSystemSettings::isRunning() const {
    AppInfo info = chosenEntry(entries_);
    if (!info) return false;
    const std::string program = programOf(info.get());
    if (program.empty()) return false;
    std::error_code error;
    // The error_code overloads do not throw: a failed walk of /proc ends the loop and counts as
    // not running.
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Process directories have all-digit names; the test also keeps std::stoi in processRuns
        // from throwing on names such as "self".
        if (name.find_first_not_of("0123456789") == std::string::npos && processRuns(name, program)) return true;
    }
    return false;
}

std::optional<std::string> DesktopSystemSettings::start() const {
    AppInfo info = chosenEntry(entries_);
    if (!info) return "No Bluetooth settings program is installed";
    GError* error = nullptr;
    if (g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error)) return std::nullopt;
    // The message is copied before g_clear_error frees it.
    std::string text = error ? error->message : "launch failed";
    g_clear_error(&error);
    return text;
}

bool DesktopSystemSettings::launch() {
    const auto now = std::chrono::steady_clock::now();
    // A call 0.1 s after a successful launch returns true and starts nothing; from 5 s on it
    // starts the entry again. The steady clock keeps this independent of changes to the system
    // time.
    if (lastLaunch_ && now - *lastLaunch_ < kLaunchUnderWay) return true;
    const std::string file = entryFile();
    if (file.empty()) {
        Log::info("Unable to find bundle with id: %@", kSettingsIdentifier);
        return false;
    }
    Log::info("Launching app '%@' from '%@'", kSettingsIdentifier, file);
    if (auto error = start()) {
        Log::info("Unable to start '%@': %@", file, *error);
        return false;
    }
    // Recorded only after a successful start, so a failed one can be retried at once.
    lastLaunch_ = now;
    return true;
}

void DesktopSystemSettings::activate(unsigned) {}

// The source is compared as a whole, never run. It calls start() and not launch(), so the
// five-second limit cannot swallow a reveal; no value means success, otherwise the text is the
// error.
std::optional<std::string> DesktopSystemSettings::executeScript(const std::string& source) {
    if (source != kRevealBluetoothScript) return "Only the Bluetooth settings can be shown";
    return start();
}

}  // namespace morvala::lnx
