#pragma once
// TNxLogger: the entry point of the log writer. Each logging call builds a
// message, checks it against the current level and the filters, hands it to
// every appender in list order under the log lock, and then fires OnAppend
// (appended messages) and OnLog (every message) with no lock held. The
// message is in every appender (or given up by it) before the call returns.
//
// Threads: any number of threads may log at once. Three locks, never nested:
// the level lock, the filter list's lock and the log lock. The appender list,
// the events and the application id are not guarded: change them only while
// no other thread logs through this logger.
//
// Failures: whatever an appender, a filter or an event handler raises reaches
// the caller; the log lock is released first and the logger stays usable.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "logging/appender.h"
#include "logging/file_appender.h"
#include "logging/logger_collection.h"
#include "logging/logger_message.h"
#include "logging/message_filter.h"
#include "platform/dates/format_settings.h"
#include "platform/rtl/component.h"
#include "platform/service/critical_section.h"
#include "platform/service/thread_safe_list.h"

namespace nxLogging {

// aSender is the logger; aMessage belongs to the caller and lives only for
// the call.
using TNxLoggerMessageEvent =
    std::function<void(platform::TPersistent* aSender, const TNxLoggerMessage& aMessage)>;

// The logging operations, for callers that hold a logger through an
// interface. Holding it never keeps the logger alive: its owner (or whoever
// created it) frees it, never a holder of this interface.
class INxLogger {
 public:
  virtual void log(const TNxLoggerMessage& aEvent) = 0;
  virtual void log(TNxLoggerLevel aLevel, const std::string& aMessage) = 0;
  virtual void log(TNxLoggerLevel aLevel, const std::string& aModule,
                   const std::string& aMessage) = 0;
  virtual void log(TNxLoggerLevel aLevel, const std::string& aModule, const std::string& aMessage,
                   TNxLoggerCategory aCategory, const std::exception* aException) = 0;
  virtual void log(TNxLoggerLevel aLevel, const std::string& aModule, const std::string& aMessage,
                   const std::string& aCategoryAsString, const std::exception* aException) = 0;
  virtual void log(TNxLoggerLevel aLevel, const std::string& aModule, const std::string& aMessage,
                   const std::string& aCategoryAsString, const std::string& aLanguage,
                   const std::exception* aException) = 0;

  virtual void fatal(const std::string& aMessage) = 0;
  virtual void fatal(const std::string& aModule, const std::string& aMessage) = 0;
  virtual void fatal(const std::string& aModule, const std::string& aMessage,
                     TNxLoggerCategory aCategory, const std::exception* aException) = 0;
  virtual void error(const std::string& aMessage) = 0;
  virtual void error(const std::string& aModule, const std::string& aMessage) = 0;
  virtual void error(const std::string& aModule, const std::string& aMessage,
                     TNxLoggerCategory aCategory, const std::exception* aException) = 0;
  virtual void warn(const std::string& aMessage) = 0;
  virtual void warn(const std::string& aModule, const std::string& aMessage) = 0;
  virtual void warn(const std::string& aModule, const std::string& aMessage,
                    TNxLoggerCategory aCategory, const std::exception* aException) = 0;
  virtual void info(const std::string& aMessage) = 0;
  virtual void info(const std::string& aModule, const std::string& aMessage) = 0;
  virtual void info(const std::string& aModule, const std::string& aMessage,
                    TNxLoggerCategory aCategory, const std::exception* aException) = 0;
  virtual void debug(const std::string& aMessage) = 0;
  virtual void debug(const std::string& aModule, const std::string& aMessage) = 0;
  virtual void debug(const std::string& aModule, const std::string& aMessage,
                     TNxLoggerCategory aCategory, const std::exception* aException) = 0;
  virtual void trace(const std::string& aMessage) = 0;
  virtual void trace(const std::string& aModule, const std::string& aMessage) = 0;
  virtual void trace(const std::string& aModule, const std::string& aMessage,
                     TNxLoggerCategory aCategory, const std::exception* aException) = 0;

  virtual bool isTrace() = 0;
  virtual bool isDebug() = 0;
  virtual bool isInfo() = 0;
  virtual bool isWarn() = 0;
  virtual bool isError() = 0;
  virtual bool isFatal() = 0;

 protected:
  ~INxLogger() = default;
};

class TNxLogger : public platform::TComponent, public INxLogger {
 public:
  // A new logger: no appenders, empty filter list, level NXLL_INFO, no
  // events; application id = the executable's name without extension,
  // instance id = the process id, user = the effective user's name.
  explicit TNxLogger(platform::TComponent* AOwner = nullptr);
  // Frees the locks, the appender list (not the appenders) and the filter
  // list, then the owned components, among them the appenders the logger
  // created itself.
  ~TNxLogger() override;

  std::string ClassName() const override { return "TNxLogger"; }

  // True when aLevelToTest is at or above aRelativeBaseLevel.
  static bool isImportantLogLevel(TNxLoggerLevel aRelativeBaseLevel, TNxLoggerLevel aLevelToTest);

  // Sets up file logging: every file appender in the list gets the four
  // settings; without one a new file appender, owned by the logger, is
  // added. Then the application id of all further messages becomes
  // aApplicationId. aLogDirectory must end with "/". Holds the log lock.
  void initializeFileLogging(const std::string& aApplicationId, const std::string& aLogDirectory,
                             const std::string& aBaseFilename, int aRetryCount,
                             TNxLogAppenderFileStrategy aStrategy);
  // Calls aAsk with each file appender in the list, in list order, under the
  // log lock: how a program reads their state while other threads may log.
  // Whatever aAsk raises reaches the caller, the lock released.
  void askFileAppenders(const std::function<void(const TNxLogAppenderFile&)>& aAsk);
  // Sets up logging to a log server: every TCP appender in the list is
  // reconfigured; without one a new TCP appender, owned by the logger, is
  // added. An empty aMachineIdent stands for getMachineIdent(). Holds the
  // log lock. Defined with the TCP appender.
  void initializeServerTCPLogging(const std::string& aApplicationId, const std::string& aHostOrIP,
                                  int aPort, const std::string& aMachineIdent, int aRetryCount,
                                  const std::string& aUsername, const std::string& aPassword,
                                  TNxLoggerLevelSet aLevelFilter);

  // Appender list (unguarded). aAppender may be null or already listed; the
  // logger never frees an appender it was given, and the appender must stay
  // alive while it is listed.
  void addAppender(TNxLogAppender* aAppender);
  // Removes the item at aIndex and returns its appender (not freed); null and
  // no change for an index outside 0..AppenderCount()-1.
  TNxLogAppender* deleteAppender(int aIndex);
  // Removes every item; frees no appender.
  void clearAppenders();
  int AppenderCount() const { return getAppenderCount(); }
  // Null for an index outside the list or an item without appender.
  TNxLogAppender* Appenders(int aIndex) const { return getAppender(aIndex); }

  TNxLoggerLevel CurrentLevel() { return getCurrentLevel(); }
  TNxLoggerLevel getCurrentLevel();
  void setCurrentLevel(TNxLoggerLevel aLevel);

  const TNxLoggerMessageEvent& OnAppend() const { return fOnAppend; }
  void setOnAppend(TNxLoggerMessageEvent aHandler) { fOnAppend = std::move(aHandler); }
  const TNxLoggerMessageEvent& OnLog() const { return fOnLog; }
  void setOnLog(TNxLoggerMessageEvent aHandler) { fOnLog = std::move(aHandler); }

  // Identity written into every message the logger builds.
  const std::string& ApplicationID() const { return fApplicationID; }
  const std::string& InstanceID() const { return fInstanceID; }
  const std::string& UserIdent() const { return fUserIdent; }

  // INxLogger. log(aEvent) neither changes nor keeps aEvent; the other forms
  // build their message (even below the current level) and free it on return.
  void log(const TNxLoggerMessage& aEvent) override;
  void log(TNxLoggerLevel aLevel, const std::string& aMessage) override;
  void log(TNxLoggerLevel aLevel, const std::string& aModule, const std::string& aMessage) override;
  void log(TNxLoggerLevel aLevel, const std::string& aModule, const std::string& aMessage,
           TNxLoggerCategory aCategory, const std::exception* aException) override;
  void log(TNxLoggerLevel aLevel, const std::string& aModule, const std::string& aMessage,
           const std::string& aCategoryAsString, const std::exception* aException) override;
  void log(TNxLoggerLevel aLevel, const std::string& aModule, const std::string& aMessage,
           const std::string& aCategoryAsString, const std::string& aLanguage,
           const std::exception* aException) override;

  void fatal(const std::string& aMessage) override;
  void fatal(const std::string& aModule, const std::string& aMessage) override;
  void fatal(const std::string& aModule, const std::string& aMessage, TNxLoggerCategory aCategory,
             const std::exception* aException) override;
  void error(const std::string& aMessage) override;
  void error(const std::string& aModule, const std::string& aMessage) override;
  void error(const std::string& aModule, const std::string& aMessage, TNxLoggerCategory aCategory,
             const std::exception* aException) override;
  void warn(const std::string& aMessage) override;
  void warn(const std::string& aModule, const std::string& aMessage) override;
  void warn(const std::string& aModule, const std::string& aMessage, TNxLoggerCategory aCategory,
            const std::exception* aException) override;
  void info(const std::string& aMessage) override;
  void info(const std::string& aModule, const std::string& aMessage) override;
  void info(const std::string& aModule, const std::string& aMessage, TNxLoggerCategory aCategory,
            const std::exception* aException) override;
  void debug(const std::string& aMessage) override;
  void debug(const std::string& aModule, const std::string& aMessage) override;
  void debug(const std::string& aModule, const std::string& aMessage, TNxLoggerCategory aCategory,
             const std::exception* aException) override;
  void trace(const std::string& aMessage) override;
  void trace(const std::string& aModule, const std::string& aMessage) override;
  void trace(const std::string& aModule, const std::string& aMessage, TNxLoggerCategory aCategory,
             const std::exception* aException) override;

  bool isTrace() override;
  bool isDebug() override;
  bool isInfo() override;
  bool isWarn() override;
  bool isError() override;
  bool isFatal() override;

 protected:
  // True when every filter of the filter list matches (an empty list
  // matches). Holds the list's lock while the filters are asked.
  virtual bool matchFilters(const TNxLoggerMessage& aEvent);
  // The machine ident used when TCP logging is given none: the computer
  // name, empty when the system gives none.
  virtual std::string getMachineIdent();

  int getAppenderCount() const;
  TNxLogAppender* getAppender(int aIndex) const;

 private:
  // Hands aEvent to every appender in list order under the log lock.
  void appendToAll(const TNxLoggerMessage& aEvent);

  std::unique_ptr<platform::TCriticalSection> fCSLog;
  platform::TFormatSettings fLogFormatSettings;
  std::string fApplicationID;
  std::string fInstanceID;
  std::string fUserIdent;
  std::string fLanguage;
  TNxLoggerLevel fCurrentLevel = NXLL_INFO;
  std::unique_ptr<platform::TCriticalSection> fCSCurrentLevel;
  std::unique_ptr<TNxLoggerCollection> fAppenders;
  std::unique_ptr<platform::TIdThreadSafeList<TNxLoggerMessageFilter*>> fFilters;
  TNxLoggerMessageEvent fOnAppend;
  TNxLoggerMessageEvent fOnLog;
  // Whether an appender in the list wrote the default line at the last
  // message; set under the log lock, read before it.
  std::atomic<bool> fMakeDefaultLine{true};
};

}  // namespace nxLogging
