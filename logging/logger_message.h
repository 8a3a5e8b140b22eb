#pragma once
// One log message: who logged what, at which level, when and from which
// thread; plus the level and category enumerations and the level set.
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

#include "platform/dates/datetime.h"
#include "platform/rtl/persistent.h"

namespace nxLogging {

// Severity, in comparison order: a message passes a logger whose level is at
// or below its own.
enum TNxLoggerLevel : uint8_t {
  NXLL_TRACE = 0,
  NXLL_DEBUG = 1,
  NXLL_INFO = 2,
  NXLL_WARN = 3,
  NXLL_ERROR = 4,
  NXLL_FATAL = 5,
};

// Topic of a message. A message holds it as text, so any text is allowed
// there; these are the names the logger writes.
enum TNxLoggerCategory : uint8_t {
  NXLCAT_NONE = 0,
  NXLCAT_OPTIONS = 1,
  NXLCAT_RUNNING = 2,
  NXLCAT_CALCULATING = 3,
  NXLCAT_FASTRUNNING = 4,
  NXLCAT_STARTUP = 5,
  NXLCAT_SHUTDOWN = 6,
  NXLCAT_REFERENCE = 7,
  NXLCAT_COM = 8,
  NXLCAT_DCOM = 9,
  NXLCAT_PLUGIN = 10,
};

// A set of levels in one byte, bit n for the level with ordinal n.
class TNxLoggerLevelSet {
 public:
  constexpr TNxLoggerLevelSet() = default;
  constexpr TNxLoggerLevelSet(std::initializer_list<TNxLoggerLevel> aLevels) {
    for (auto l : aLevels) fBits |= Bit(l);
  }
  static constexpr TNxLoggerLevelSet FromBits(uint8_t aBits) {
    TNxLoggerLevelSet s;
    s.fBits = aBits & 0x3F;
    return s;
  }
  static constexpr TNxLoggerLevelSet All() { return FromBits(0x3F); }

  constexpr bool contains(TNxLoggerLevel aLevel) const { return (fBits & Bit(aLevel)) != 0; }
  constexpr void include(TNxLoggerLevel aLevel) { fBits |= Bit(aLevel); }
  constexpr void exclude(TNxLoggerLevel aLevel) { fBits &= static_cast<uint8_t>(~Bit(aLevel)); }
  constexpr bool empty() const { return fBits == 0; }
  constexpr uint8_t bits() const { return fBits; }
  constexpr bool operator==(const TNxLoggerLevelSet&) const = default;

 private:
  static constexpr uint8_t Bit(TNxLoggerLevel l) {
    return l <= NXLL_FATAL ? static_cast<uint8_t>(1u << l) : 0;
  }
  uint8_t fBits = 0;
};

// The log writer's clock: local wall-clock time (not UTC, despite the name)
// with milliseconds, taken from the process clock (platform::Now). With the
// system clock each thread converts to local time once per second, so a
// change of the time zone shows within a second.
platform::TDateTime NowUTC();

// The calling thread's id in decimal.
std::string CurrentThreadIdText();

// A log message. It owns its texts; the exception is held by reference only
// (never copied or freed), so whoever passes one keeps it alive as long as
// the message exists. Used by one thread at a time; holds no lock.
class TNxLoggerMessage : public platform::TPersistent {
 public:
  // Empty module, category and language, no exception.
  TNxLoggerMessage(const std::string& aApplicationId, const std::string& aInstanceId,
                   const std::string& aLogUser, TNxLoggerLevel aLevel, const std::string& aMessage);
  // The thread id is the calling thread's.
  TNxLoggerMessage(const std::string& aApplicationId, const std::string& aInstanceId,
                   const std::string& aLogUser, TNxLoggerLevel aLevel, const std::string& aModule,
                   const std::string& aMessage, const std::string& aCategory,
                   const std::string& aLanguage, const std::exception* aException);
  // An empty aThreadId stands for the calling thread's id. The time stamp is
  // NowUTC() at construction; the exception's class name is taken now.
  TNxLoggerMessage(const std::string& aApplicationId, const std::string& aInstanceId,
                   const std::string& aLogUser, TNxLoggerLevel aLevel, const std::string& aModule,
                   const std::string& aMessage, const std::string& aCategory,
                   const std::string& aLanguage, const std::string& aThreadId,
                   const std::exception* aException);

  // Copies every field into a TNxLoggerMessage (the exception reference is
  // shared); any other destination raises EConvertError.
  void AssignTo(platform::TPersistent* Dest) const override;
  std::string ClassName() const override { return "TNxLoggerMessage"; }

  const std::string& getApplicationId() const { return fApplicationId; }
  const std::string& getInstanceId() const { return fInstanceId; }
  const std::string& getLogUser() const { return fLogUser; }
  const std::string& getThreadId() const { return fThreadId; }
  TNxLoggerLevel getLevel() const { return fLevel; }
  const std::string& getCategory() const { return fCategory; }
  const std::string& getModule() const { return fModule; }
  const std::string& getMessage() const { return fMessage; }
  platform::TDateTime getTimestamp() const { return fTimestamp; }
  const std::exception* getException() const { return fException; }
  const std::string& getExceptionClassName() const { return fExceptionClassName; }
  const std::string& getLanguage() const { return fLanguage; }
  const std::string& getStackTrace() const { return fStackTrace; }

  // Property-named reads, as callers of the log writer spell them.
  const std::string& ApplicationId() const { return fApplicationId; }
  const std::string& InstanceId() const { return fInstanceId; }
  const std::string& LogUser() const { return fLogUser; }
  const std::string& ThreadId() const { return fThreadId; }
  TNxLoggerLevel LogLevel() const { return fLevel; }
  const std::string& LogCategory() const { return fCategory; }
  const std::string& LogModule() const { return fModule; }
  const std::string& LogMessage() const { return fMessage; }
  platform::TDateTime LogTimestamp() const { return fTimestamp; }
  const std::exception* LogException() const { return fException; }
  const std::string& LogExceptionClassName() const { return fExceptionClassName; }
  const std::string& Language() const { return fLanguage; }
  const std::string& StackTrace() const { return fStackTrace; }

  // Each setter stores its value and does nothing else (setException leaves
  // the exception class name alone).
  void setApplicationId(const std::string& aValue) { fApplicationId = aValue; }
  void setInstanceId(const std::string& aValue) { fInstanceId = aValue; }
  void setLogUser(const std::string& aValue) { fLogUser = aValue; }
  void setThreadId(const std::string& aValue) { fThreadId = aValue; }
  void setLevel(TNxLoggerLevel aValue) { fLevel = aValue; }
  void setCategory(const std::string& aValue) { fCategory = aValue; }
  void setModule(const std::string& aValue) { fModule = aValue; }
  void setMessage(const std::string& aValue) { fMessage = aValue; }
  void setTimestamp(platform::TDateTime aValue) { fTimestamp = aValue; }
  void setException(const std::exception* aValue) { fException = aValue; }
  void setExceptionClassName(const std::string& aValue) { fExceptionClassName = aValue; }
  void setLanguage(const std::string& aValue) { fLanguage = aValue; }
  void setStackTrace(const std::string& aValue) { fStackTrace = aValue; }

 private:
  std::string fApplicationId;
  std::string fInstanceId;
  std::string fLogUser;
  std::string fThreadId;
  TNxLoggerLevel fLevel = NXLL_TRACE;
  std::string fCategory;
  std::string fModule;
  std::string fMessage;
  platform::TDateTime fTimestamp = 0;
  const std::exception* fException = nullptr;
  std::string fExceptionClassName;
  std::string fLanguage;
  std::string fStackTrace;
};

}  // namespace nxLogging
