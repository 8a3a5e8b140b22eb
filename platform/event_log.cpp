#include "platform/event_log.h"

#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace platform {
namespace {

std::mutex gSinkLock;
TEventLogSink gSink;

}  // namespace

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramFileName() {
  std::string path = ProgramPath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetEventLogSink(TEventLogSink sink) {
  std::lock_guard<std::mutex> lock(gSinkLock);
  gSink = std::move(sink);
}

void LogEvent(TEventType type, const std::string& message) {
  {
    std::lock_guard<std::mutex> lock(gSinkLock);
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
  syslog(priority, "%s", message.c_str());
}

}  // namespace platform
