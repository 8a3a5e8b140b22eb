/*
 * Delivers messages from the log calls to the appenders. Each log overload builds a message from
 * the logger's application id, instance id and user plus the caller's values, then passes it to
 * log(event). log(event) checks the current level and the filters before appendToAll hands the
 * message to each appender under fCSLog. The current level has a lock of its own and the filter
 * list locks itself, so neither check waits for appenders that are writing. fOnAppend runs after
 * the appenders for a message that passed; fOnLog runs for every message.
 */
#include "logging/logger.h"

#include <mutex>

#include "logging/formater.h"
#include "logging/formater_default.h"
#include "logging/log_helpers.h"
#include "platform/service/system_info.h"

namespace nxLogging {
namespace {

// A line buffer that is handed back to its thread after use, so a line costs
// no allocation; a nested log call (from inside an appender) takes a buffer
// of its own.
struct SpareLine {
  // The thread's spare buffer is taken by move, so a nested SpareLine on the same thread finds the
  // moved-from string and grows its own. clear drops both the previous line and any unspecified
  // moved-from contents.
  SpareLine() : text(std::move(spare)) { text.clear(); }
  // The buffer goes back on destruction. After a nested call, the outer buffer is returned last
  // and is the one kept.
  ~SpareLine() { spare = std::move(text); }
  std::string text;
  static thread_local std::string spare;
};
thread_local std::string SpareLine::spare;

}  // namespace

// The application id, the instance id (the process id in decimal) and the user are fixed here and
// copied into every message the log overloads build.
TNxLogger::TNxLogger(platform::TComponent* AOwner)
    : platform::TComponent(AOwner),
      fCSLog(std::make_unique<platform::TCriticalSection>()),
      fApplicationID(platform::GetModuleBaseName()),
      fInstanceID(std::to_string(platform::GetCurrentProcessId())),
      fUserIdent(platform::GetProcessUserName()),
      fCSCurrentLevel(std::make_unique<platform::TCriticalSection>()),
      fAppenders(std::make_unique<TNxLoggerCollection>()),
      fFilters(std::make_unique<platform::TIdThreadSafeList<TNxLoggerMessageFilter*>>()) {
  initLoggerFormatSettings(fLogFormatSettings);
}

TNxLogger::~TNxLogger() {
  fOnAppend = nullptr;
  fOnLog = nullptr;
  fCSCurrentLevel.reset();
  fCSLog.reset();
  fAppenders.reset();
  fFilters.reset();
  // ~TComponent then frees the owned components, the appenders made by
  // initializeFileLogging among them.
}

bool TNxLogger::isImportantLogLevel(TNxLoggerLevel aRelativeBaseLevel,
                                    TNxLoggerLevel aLevelToTest) {
  // A message passes when its level compares at or above the base, so the enum order of the levels
  // decides which messages pass.
  return aLevelToTest >= aRelativeBaseLevel;
}

TNxLoggerLevel TNxLogger::getCurrentLevel() {
  // This lock is separate from fCSLog, so reading the level does not wait while appenders write.
  std::lock_guard<platform::TCriticalSection> lock(*fCSCurrentLevel);
  return fCurrentLevel;
}

void TNxLogger::setCurrentLevel(TNxLoggerLevel aLevel) {
  std::lock_guard<platform::TCriticalSection> lock(*fCSCurrentLevel);
  fCurrentLevel = aLevel;
}

void TNxLogger::addAppender(TNxLogAppender* aAppender) {
  static_cast<TNxLoggerCollectionItem*>(fAppenders->Add())->setAppender(aAppender);
}

TNxLogAppender* TNxLogger::deleteAppender(int aIndex) {
  // An index outside 0 to Count()-1 changes nothing and gives null. Otherwise the pointer is read
  // before its item is deleted and is handed to the caller.
  if (aIndex < 0 || aIndex >= fAppenders->Count()) return nullptr;
  TNxLogAppender* appender = fAppenders->Item(aIndex)->Appender();
  fAppenders->Delete(aIndex);
  return appender;
}

void TNxLogger::clearAppenders() { fAppenders->Clear(); }

int TNxLogger::getAppenderCount() const { return fAppenders->Count(); }

TNxLogAppender* TNxLogger::getAppender(int aIndex) const {
  if (aIndex < 0 || aIndex >= fAppenders->Count()) return nullptr;
  return fAppenders->Item(aIndex)->Appender();
}

bool TNxLogger::matchFilters(const TNxLoggerMessage& aEvent) {
  // The list stays locked while the filters run, and Unlock releases it on every way out, a
  // throwing filter included.
  auto& filters = fFilters->LockList();
  struct Unlock {
    platform::TIdThreadSafeList<TNxLoggerMessageFilter*>& list;
    ~Unlock() { list.UnlockList(); }
  } unlock{*fFilters};
  bool result = true;
  // Every filter must accept. The first one that refuses ends the loop, and an empty list lets
  // every message through.
  for (size_t i = 0; result && i < filters.size(); ++i) result = filters[i]->match(aEvent);
  return result;
}

std::string TNxLogger::getMachineIdent() { return GetLocalComputerName(); }

void TNxLogger::log(const TNxLoggerMessage& aEvent) {
  // Filters run only for messages that pass the level test, while fOnLog sees every message,
  // including those held back.
  if (isImportantLogLevel(getCurrentLevel(), aEvent.getLevel()) && matchFilters(aEvent)) {
    appendToAll(aEvent);
    if (fOnAppend) fOnAppend(this, aEvent);
  }
  if (fOnLog) fOnLog(this, aEvent);
}

void TNxLogger::appendToAll(const TNxLoggerMessage& aEvent) {
  // The line of the default format depends on the message alone: made here,
  // before the lock, it costs the other threads no waiting. Whether an
  // appender wants it is known from the previous message.
  SpareLine line;
  // The flag is read without the lock as a hint. A stale value only changes whether the line is
  // made ahead and passed; every appender is still called.
  const bool made = fMakeDefaultLine.load(std::memory_order_relaxed);
  if (made) TNxLogFormaterDefault::appendMessage(line.text, aEvent);
  // append is called before "|| wanted" is tested, so every appender runs even after one has asked
  // for the line.
  bool wanted = false;
  std::lock_guard<platform::TCriticalSection> lock(*fCSLog);
  // Count is read each turn: an appender may not rely on the list staying
  // put, but a shrinking list must not be read past its end.
  for (int i = 0; i < fAppenders->Count(); ++i)
    wanted = fAppenders->Item(i)->append(aEvent, made ? &line.text : nullptr) || wanted;
  // Stored for the next message: when no appender asked for the line this time, the next line is
  // not made ahead and appenders get null.
  fMakeDefaultLine.store(wanted, std::memory_order_relaxed);
}

void TNxLogger::log(TNxLoggerLevel aLevel, const std::string& aMessage) {
  TNxLoggerMessage message(fApplicationID, fInstanceID, fUserIdent, aLevel, aMessage);
  log(message);
}

void TNxLogger::log(TNxLoggerLevel aLevel, const std::string& aModule,
                    const std::string& aMessage) {
  TNxLoggerMessage message(fApplicationID, fInstanceID, fUserIdent, aLevel, aModule, aMessage,
                           TNxLogFormater::convertCategoryToString(NXLCAT_NONE), fLanguage,
                           nullptr);
  log(message);
}

void TNxLogger::log(TNxLoggerLevel aLevel, const std::string& aModule, const std::string& aMessage,
                    TNxLoggerCategory aCategory, const std::exception* aException) {
  TNxLoggerMessage message(fApplicationID, fInstanceID, fUserIdent, aLevel, aModule, aMessage,
                           TNxLogFormater::convertCategoryToString(aCategory), fLanguage,
                           aException);
  log(message);
}

void TNxLogger::log(TNxLoggerLevel aLevel, const std::string& aModule, const std::string& aMessage,
                    const std::string& aCategoryAsString, const std::exception* aException) {
  TNxLoggerMessage message(fApplicationID, fInstanceID, fUserIdent, aLevel, aModule, aMessage,
                           aCategoryAsString, fLanguage, aException);
  log(message);
}

void TNxLogger::log(TNxLoggerLevel aLevel, const std::string& aModule, const std::string& aMessage,
                    const std::string& aCategoryAsString, const std::string& aLanguage,
                    const std::exception* aException) {
  // The only form whose language comes from the caller instead of fLanguage.
  TNxLoggerMessage message(fApplicationID, fInstanceID, fUserIdent, aLevel, aModule, aMessage,
                           aCategoryAsString, aLanguage, aException);
  log(message);
}

// Each level gets three forms: the message alone; module and message with category NXLCAT_NONE and
// no exception; and the full form with category and exception.
#define NXLOGGER_LEVEL_FORMS(name, level)                                               \
  void TNxLogger::name(const std::string& aMessage) { log(level, aMessage); }           \
  void TNxLogger::name(const std::string& aModule, const std::string& aMessage) {       \
    log(level, aModule, aMessage, NXLCAT_NONE, nullptr);                                \
  }                                                                                     \
  void TNxLogger::name(const std::string& aModule, const std::string& aMessage,         \
                       TNxLoggerCategory aCategory, const std::exception* aException) { \
    log(level, aModule, aMessage, aCategory, aException);                               \
  }

NXLOGGER_LEVEL_FORMS(fatal, NXLL_FATAL)
NXLOGGER_LEVEL_FORMS(error, NXLL_ERROR)
NXLOGGER_LEVEL_FORMS(warn, NXLL_WARN)
NXLOGGER_LEVEL_FORMS(info, NXLL_INFO)
NXLOGGER_LEVEL_FORMS(debug, NXLL_DEBUG)
NXLOGGER_LEVEL_FORMS(trace, NXLL_TRACE)

#undef NXLOGGER_LEVEL_FORMS

bool TNxLogger::isTrace() { return isImportantLogLevel(getCurrentLevel(), NXLL_TRACE); }
// Each isX tells only whether the current level lets that level through. Filters are not
// consulted, so a message at that level can still be held back.
bool TNxLogger::isDebug() { return isImportantLogLevel(getCurrentLevel(), NXLL_DEBUG); }
bool TNxLogger::isInfo() { return isImportantLogLevel(getCurrentLevel(), NXLL_INFO); }
bool TNxLogger::isWarn() { return isImportantLogLevel(getCurrentLevel(), NXLL_WARN); }
bool TNxLogger::isError() { return isImportantLogLevel(getCurrentLevel(), NXLL_ERROR); }
bool TNxLogger::isFatal() { return isImportantLogLevel(getCurrentLevel(), NXLL_FATAL); }

}  // namespace nxLogging
