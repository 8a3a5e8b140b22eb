/*
 * Builds log messages. The two shorter constructors pass empty texts down to the full one, which
 * takes the thread id, the time stamp from NowUTC and the exception's class name at construction.
 * AssignTo copies one message into another field by field.
 */
#include "logging/logger_message.h"

#include "platform/dates/clock.h"
#include "platform/rtl/exceptions.h"
#include "platform/service/system_info.h"

namespace nxLogging {

namespace {

// The local time at the start of the last second asked for on this thread:
// a zone's offset changes only at a whole second, so within one second the
// local time is that start plus the milliseconds, without a conversion.
struct LocalSecond {
  // Starts at -1, so a thread's first call converts unless the clock reads exactly that second.
  time_t utc = -1;
  // The local time at the start of second utc, in the milliseconds of platform::DateTimeToMSecs.
  int64_t localMSecs = 0;
};

}  // namespace

// Reads the real time, converts only its whole second to local time when the second differs from
// this thread's cached one, then adds the milliseconds.
platform::TDateTime NowUTC() {
  // An installed clock (a test's) is asked as it is.
  if (&platform::CurrentClock() != &platform::SystemClock()) return platform::Now();
  const timespec now = platform::RealNow();
  thread_local LocalSecond cache;
  if (now.tv_sec != cache.utc) {
    // The nanoseconds are zeroed here so the cache holds the second's start; the fraction is added
    // below.
    cache.localMSecs = platform::DateTimeToMSecs(platform::DateTimeFromTimespec({now.tv_sec, 0}));
    cache.utc = now.tv_sec;
  }
  // Nanoseconds are truncated to milliseconds: tv_nsec 987654321 adds 987, never rounding up into
  // the next second.
  return platform::MSecsToDateTime(cache.localMSecs + now.tv_nsec / 1000000);
}

std::string CurrentThreadIdText() { return std::to_string(platform::GetCurrentThreadId()); }

TNxLoggerMessage::TNxLoggerMessage(const std::string& aApplicationId,
                                   const std::string& aInstanceId, const std::string& aLogUser,
                                   TNxLoggerLevel aLevel, const std::string& aMessage)
    : TNxLoggerMessage(aApplicationId, aInstanceId, aLogUser, aLevel, "", aMessage, "", "",
                       nullptr) {}

TNxLoggerMessage::TNxLoggerMessage(const std::string& aApplicationId,
                                   const std::string& aInstanceId, const std::string& aLogUser,
                                   TNxLoggerLevel aLevel, const std::string& aModule,
                                   const std::string& aMessage, const std::string& aCategory,
                                   const std::string& aLanguage, const std::exception* aException)
    : TNxLoggerMessage(aApplicationId, aInstanceId, aLogUser, aLevel, aModule, aMessage, aCategory,
                       aLanguage, "", aException) {}

// No constructor sets the stack trace; it stays empty until setStackTrace or AssignTo fills it.
TNxLoggerMessage::TNxLoggerMessage(const std::string& aApplicationId,
                                   const std::string& aInstanceId, const std::string& aLogUser,
                                   TNxLoggerLevel aLevel, const std::string& aModule,
                                   const std::string& aMessage, const std::string& aCategory,
                                   const std::string& aLanguage, const std::string& aThreadId,
                                   const std::exception* aException)
    : fApplicationId(aApplicationId),
      fInstanceId(aInstanceId),
      fLogUser(aLogUser),
      fThreadId(aThreadId.empty() ? CurrentThreadIdText() : aThreadId),
      fLevel(aLevel),
      fCategory(aCategory),
      fModule(aModule),
      fMessage(aMessage),
      fTimestamp(NowUTC()),
      fException(aException),
      fExceptionClassName(aException ? platform::ExceptionClassName(*aException) : std::string()),
      fLanguage(aLanguage) {}

// The destination keeps nothing of its own: time stamp and thread id are copied, not taken anew,
// so the copy shows when and where the source was built.
void TNxLoggerMessage::AssignTo(platform::TPersistent* Dest) const {
  auto* target = dynamic_cast<TNxLoggerMessage*>(Dest);
  if (!target) {
    TPersistent::AssignTo(Dest);
    return;
  }
  target->fApplicationId = fApplicationId;
  target->fInstanceId = fInstanceId;
  target->fLogUser = fLogUser;
  target->fLevel = fLevel;
  target->fCategory = fCategory;
  target->fModule = fModule;
  target->fMessage = fMessage;
  target->fTimestamp = fTimestamp;
  target->fException = fException;
  target->fExceptionClassName = fExceptionClassName;
  target->fLanguage = fLanguage;
  target->fStackTrace = fStackTrace;
  target->fThreadId = fThreadId;
}

}  // namespace nxLogging
