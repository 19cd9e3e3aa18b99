#pragma once

#include <sys/types.h>

#include <string>

#include "Foundation/Log.h"

namespace morvala::lnx {

// The journal's priority (syslog numbering) of a log level.
int journalPriority(LogLevel level);

// Whether standard error is the journal already: the service manager names the stream it
// connected as "device:inode" in JOURNAL_STREAM, and standard error must be that very file.
bool isJournalStream(const char* journalStream, dev_t device, ino_t inode);

// Log lines go to standard error always, and also to the journal, as SYSLOG_IDENTIFIER
// identifier with the priority of their level, when a journal runs and standard error is not
// it already (a program started by the desktop rather than as a service). Debug lines are
// written only with MORVALA_DEBUG=1 in the environment. A standard error that nobody reads any
// more does not end the program (SIGPIPE is ignored).
void logToJournal(const std::string& identifier);

}  // namespace morvala::lnx
