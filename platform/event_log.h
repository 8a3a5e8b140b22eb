#pragma once
// The system event log: syslog with the program's file name as ident and the
// LOG_DAEMON facility (under systemd it lands in the journal).
//
// Threads: any; syslog serialises itself. Tests may divert the entries to a
// sink of their own instead of writing to syslog.
#include <functional>
#include <string>

namespace platform {

enum class TEventType { Error, Warning, Information };

void LogEvent(TEventType type, const std::string& message);

// Replaces syslog as the destination (nullptr restores it). Test aid.
using TEventLogSink = std::function<void(TEventType, const std::string&)>;
void SetEventLogSink(TEventLogSink sink);

// The file name of the running program ("Purgewaysvr"), from /proc/self/exe.
std::string ProgramFileName();
// The absolute path of the running program; empty when it cannot be read.
std::string ProgramPath();

}  // namespace platform
