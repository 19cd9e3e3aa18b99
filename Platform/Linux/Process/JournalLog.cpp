/*
 * Sets up the process's logging once, choosing between standard error alone and standard error
 * plus the journal. The choice rests on whether the journal's socket exists and whether standard
 * error, compared by device and inode with JOURNAL_STREAM, already leads there. The sink installed
 * here then serves each later log line.
 */
#include "Platform/Linux/Process/JournalLog.h"

#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <systemd/sd-journal.h>

namespace morvala::lnx {

namespace {

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

template <class T>
bool parseWhole(std::string_view text, T& out) {
    // The number must fill the text: "12" parses, while "12x", "-1" for an unsigned type and an
    // empty text are refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool standardErrorIsJournal() {
    struct stat st {};
    return fstat(STDERR_FILENO, &st) == 0 && isJournalStream(std::getenv("JOURNAL_STREAM"), st.st_dev, st.st_ino);
}

}  // namespace

int journalPriority(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return LOG_DEBUG;
        case LogLevel::Info: return LOG_INFO;
    }
    // Reached only by a value outside the enumeration.
    return LOG_INFO;
}

// The variable alone proves nothing, because a child inherits it even when its standard error was
// redirected. "8:1234" matches only device 8 with inode 1234.
bool isJournalStream(const char* journalStream, dev_t device, ino_t inode) {
    if (!journalStream) return false;
    const std::string_view value(journalStream);
    const auto colon = value.find(':');
    if (colon == std::string_view::npos) return false;
    unsigned long long streamDevice = 0, streamInode = 0;
    return parseWhole(value.substr(0, colon), streamDevice) && parseWhole(value.substr(colon + 1), streamInode) &&
           streamDevice == static_cast<unsigned long long>(device) && streamInode == static_cast<unsigned long long>(inode);
}

void logToJournal(const std::string& identifier) {
    // A log line must never end the program: standard error may be a pipe whose reader has gone,
    // such as the launcher's that started it and ended.
    ::signal(SIGPIPE, SIG_IGN);
    const char* debug = std::getenv("MORVALA_DEBUG");
    Log::setDebugEnabled(debug && std::strcmp(debug, "1") == 0);
    // Without the second test a service's lines would appear in the journal twice.
    const bool alsoJournal = access(kJournalSocket, F_OK) == 0 && !standardErrorIsJournal();
    if (!alsoJournal) {
        Log::setSink({});
        return;
    }
    // The identifier is captured by value because the sink outlives this call. The line is passed
    // as an argument to "%s", so percent signs in it are not read as format directives.
    Log::setSink([identifier](LogLevel level, const std::string& line) {
        Log::writeToStandardError(level, line);
        // A journal that cannot take the line loses it; standard error has it.
        sd_journal_send("MESSAGE=%s", line.c_str(), "PRIORITY=%i", journalPriority(level), "SYSLOG_IDENTIFIER=%s",
                        identifier.c_str(), nullptr);
    });
}

}  // namespace morvala::lnx
