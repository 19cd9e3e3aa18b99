/*
 * Checks the log sink for the journal: the priority of each level, the decision whether standard
 * error is the journal's stream, and the lines that reach standard error. For the last, a helper
 * points standard error to a file while a function logs, then restores it and returns the text.
 */
#include "Platform/Linux/Process/JournalLog.h"

#include <gtest/gtest.h>

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/Support/ChildProcess.h"
#include "tests/Support/ScopedVariable.h"

namespace morvala {
namespace {

TEST(JournalLog, LevelsHaveTheirSyslogPriorities) {
    EXPECT_EQ(lnx::journalPriority(LogLevel::Info), LOG_INFO);
    EXPECT_EQ(lnx::journalPriority(LogLevel::Debug), LOG_DEBUG);
}

TEST(JournalLog, StandardErrorIsTheJournalOnlyWhenItIsTheNamedStream) {
    struct Case {
        const char* stream;
        bool journal;
    };
    // Each text is compared with device 8 and inode 1234. Both numbers must match and fill the
    // whole text, so a missing part, a sign, a third field or a stray letter at either end means
    // no.
    const Case cases[] = {
        {nullptr, false}, {"", false},       {"8:1234", true},  {"8:1235", false}, {"9:1234", false},
        {"8", false},     {"8:", false},     {":1234", false},  {"8:1234x", false}, {"x8:1234", false},
        {"8:-1234", false}, {"8:1234:5", false},
    };
    for (const Case& c : cases) EXPECT_EQ(lnx::isJournalStream(c.stream, 8, 1234), c.journal) << (c.stream ? c.stream : "none");
}

// Runs the sink as a program would, with standard error in a file, and gives what the file got.
std::string standardErrorOf(void (*logSome)()) {
    test::TemporaryFolder folder;
    const std::string path = folder.path() + "/stderr";
    // Text still in the buffer belongs to the old standard error and is written out before the
    // stream changes its target.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    if (!std::freopen(path.c_str(), "w", stderr)) return "cannot redirect";
    logSome();
    // Has to come before the descriptor is put back. Lines still buffered would otherwise go to
    // the real standard error and be missing from the file.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

TEST(JournalLog, LinesGoToStandardErrorAndDebugLinesOnlyWhenAskedFor) {
    {
        test::ScopedVariable debug("MORVALA_DEBUG", nullptr);
        // The sink is installed inside the function, after the variable is set and standard error
        // redirected. The lambda captures nothing, which is what lets it be passed as a plain
        // function pointer.
        EXPECT_EQ(standardErrorOf([] {
                      lnx::logToJournal("morvala-tests");
                      Log::info("Shutting down connection");
                      Log::debug("typed %C", u'x');
                  }),
                  "Shutting down connection\n");
    }
    {
        test::ScopedVariable debug("MORVALA_DEBUG", "1");
        EXPECT_EQ(standardErrorOf([] {
                      lnx::logToJournal("morvala-tests");
                      Log::debug("typed %C", u'x');
                  }),
                  "typed x\n");
    }
    // The sink and the debug switch belong to the whole process, so they are put back for the
    // tests that run afterwards.
    Log::setSink({});
    Log::setDebugEnabled(false);
}

}  // namespace
}  // namespace morvala
