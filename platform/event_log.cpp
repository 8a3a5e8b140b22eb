/*
 * Writes event messages to stderr, and then to syslog or to a sink that a test installed in its
 * place. Each stderr line is the program's file name, "warning: " for warnings, and the escaped
 * message; LogEvent doubles backslashes, while ReportOnStderr keeps them and writes only to
 * stderr.
 */
#include "platform/event_log.h"

#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/escape_text.h"
#include "platform/files.h"

namespace platform {
namespace {

std::mutex gSinkLock;
TEventLogSink gSink;

std::string Line(TEventType type, const std::string& message, TBackslash backslash) {
  static const std::string program = ProgramFileName();
  return program + (type == TEventType::Warning ? ": warning: " : ": ") +
         EscapeControlChars(message, backslash) + "\n";
}

void WriteToStderr(const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    // A short write goes on with the rest, and EINTR retries the same write.
    ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report that stderr is gone
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string ProgramFileName() { return ExtractFileName(ExecutablePath()); }

std::string EventLogLine(TEventType type, const std::string& message) {
  return Line(type, message, TBackslash::Double);
}

void ReportOnStderr(TEventType type, const std::string& message) {
  WriteToStderr(Line(type, message, TBackslash::Keep));
}

void SetEventLogSink(TEventLogSink sink) {
  std::lock_guard<std::mutex> lock(gSinkLock);
  gSink = std::move(sink);
}

void LogEvent(TEventType type, const std::string& message) {
  WriteToStderr(EventLogLine(type, message));
  {
    std::lock_guard<std::mutex> lock(gSinkLock);
    // The lock is held while the sink runs, so SetEventLogSink waits until a call in progress
    // returns; with a sink set, syslog is never opened or written.
    if (gSink) {
      gSink(type, message);
      return;
    }
  }
  // openlog keeps the pointer, so the ident must live as long as the process.
  static const std::string ident = ProgramFileName();
  static std::once_flag opened;
  std::call_once(opened, [] { openlog(ident.c_str(), LOG_PID, LOG_DAEMON); });
  int priority = type == TEventType::Error     ? LOG_ERR
                 : type == TEventType::Warning ? LOG_WARNING
                                               : LOG_INFO;
  // Passing the message through "%s" keeps any % in it from being read as a conversion.
  syslog(priority, "%s", message.c_str());
}

}  // namespace platform
