/*
 * Formats event lines and sends each one to stderr, then to the test sink or to syslog unless
 * stderr is the journal. StderrIsJournal checks JOURNAL_STREAM against stderr's device and inode
 * once and caches the answer in an atomic. That answer decides both the priority prefix and
 * whether the syslog copy is skipped. The sink is guarded by its own mutex, and syslog is opened
 * once on first use.
 */
#include "platform/service/event_log.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/files/files.h"
#include "platform/text/escape_text.h"
#include "platform/text/int_text.h"

namespace platform {
namespace {

// This guards gSink. LogEvent calls the sink while holding it, so a sink that calls
// SetEventLogSink would block on the same mutex.
std::mutex gSinkLock;
TEventLogSink gSink;

// -1 not decided yet, else StderrIsJournal's answer.
std::atomic<int> gStderrIsJournal{-1};

int SyslogPriority(TEventType type) {
  return type == TEventType::Error ? LOG_ERR : type == TEventType::Warning ? LOG_WARNING : LOG_INFO;
}

std::string Line(TEventType type, const std::string& message, TBackslash backslash) {
  // The name is looked up once, on the first line formatted.
  static const std::string program = ProgramFileName();
  return program + (type == TEventType::Warning ? ": warning: " : ": ") +
         EscapeControlChars(message, backslash) + "\n";
}

void WriteToStderr(TEventType type, std::string line) {
  // The journal reads the level from the prefix.
  if (StderrIsJournal()) line.insert(0, "<" + std::to_string(SyslogPriority(type)) + ">");
  size_t done = 0;
  while (done < line.size()) {
    // Partial writes are continued from where they stopped, and EINTR is retried.
    ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report that stderr is gone
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool StreamIsJournal(const char* journalStream, int fd) {
  if (!journalStream) return false;
  const std::string text = journalStream;
  const size_t colon = text.find(':');
  int64_t device, inode;
  // The journal's stream is a socket: its device and inode fit easily.
  if (colon == std::string::npos || !TryDecimalToInt64(text.substr(0, colon), device) ||
      !TryDecimalToInt64(text.substr(colon + 1), inode) || device < 0 || inode < 0)
    return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return static_cast<uint64_t>(st.st_dev) == static_cast<uint64_t>(device) &&
         static_cast<uint64_t>(st.st_ino) == static_cast<uint64_t>(inode);
}

bool StderrIsJournal() {
  // Two threads that find -1 at once may both compute the answer. Each stores its own result, and
  // nothing else depends on which store lands last.
  int known = gStderrIsJournal.load();
  if (known < 0) {
    known = StreamIsJournal(std::getenv("JOURNAL_STREAM"), STDERR_FILENO) ? 1 : 0;
    gStderrIsJournal.store(known);
  }
  return known == 1;
}

void RecheckStderrIsJournal() { gStderrIsJournal.store(-1); }

std::string ProgramFileName() { return ExtractFileName(ExecutablePath()); }

std::string EventLogLine(TEventType type, const std::string& message) {
  return Line(type, message, TBackslash::Double);
}

void ReportOnStderr(TEventType type, const std::string& message) {
  WriteToStderr(type, Line(type, message, TBackslash::Keep));
}

void SetEventLogSink(TEventLogSink sink) {
  std::lock_guard<std::mutex> lock(gSinkLock);
  gSink = std::move(sink);
}

void LogEvent(TEventType type, const std::string& message) {
  WriteToStderr(type, EventLogLine(type, message));
  // The journal already captured the stderr line with its priority, so neither the sink nor syslog
  // gets a copy.
  if (StderrIsJournal()) return;  // the journal has it already
  {
    std::lock_guard<std::mutex> lock(gSinkLock);
    if (gSink) {
      // The raw message is passed, not the escaped stderr line.
      gSink(type, message);
      return;
    }
  }
  // openlog keeps the pointer, so the ident must live as long as the process.
  static const std::string ident = ProgramFileName();
  static std::once_flag opened;
  std::call_once(opened, [] { openlog(ident.c_str(), LOG_PID, LOG_DAEMON); });
  syslog(SyslogPriority(type), "%s", message.c_str());
}

}  // namespace platform
