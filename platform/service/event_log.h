#pragma once
// The system event log: syslog with the program's file name as ident and the
// LOG_DAEMON facility, and each entry also as one line on standard error, so
// it shows on the terminal and, under systemd, in the journal even where no
// syslog daemon listens.
//
// When stderr is the journal's own stream (systemd's JOURNAL_STREAM names its
// device and inode), each line carries its syslog priority prefix ("<3>",
// "<4>", "<6>") and the syslog copy is left out, so the journal holds every
// entry once, at its level.
//
// Threads: any. Each stderr line goes out in one write(2), so lines from
// several threads never mix; a failed write (a closed pipe: the program
// ignores SIGPIPE) is dropped quietly. Tests may divert the syslog half to a
// sink.
#include <functional>
#include <string>

namespace platform {

enum class TEventType { Error, Warning, Information };

// Writes EventLogLine(type, message) to stderr, then, unless stderr is the
// journal, the entry to syslog (or to the sink, when one is set).
void LogEvent(TEventType type, const std::string& message);

// Only the stderr half of LogEvent: for messages that belong on the terminal
// and in the journal but not in syslog (the service's own per-tick errors).
// The message is a log file's text, whose paths are escaped already: it is
// written as the log file has it (a backslash is not doubled again), only
// what is still raw in it is escaped.
void ReportOnStderr(TEventType type, const std::string& message);

// "<program>: <message>\n", with "warning: " before a warning's message and
// the message escaped (EscapeControlChars), so an entry is always one line.
std::string EventLogLine(TEventType type, const std::string& message);

// True when `journalStream`, "<device>:<inode>" in decimal as systemd sets
// JOURNAL_STREAM, names the file open on `fd`. Null or malformed: false.
bool StreamIsJournal(const char* journalStream, int fd);

// StreamIsJournal(getenv("JOURNAL_STREAM"), stderr), decided on the first
// call and kept for the process. RecheckStderrIsJournal decides again: a test
// aid for a test that points stderr or JOURNAL_STREAM elsewhere.
bool StderrIsJournal();
void RecheckStderrIsJournal();

// Replaces syslog as the destination (nullptr restores it). Test aid.
using TEventLogSink = std::function<void(TEventType, const std::string&)>;
void SetEventLogSink(TEventLogSink sink);

// The file name of the running program ("Purgewaysvr").
std::string ProgramFileName();

}  // namespace platform
