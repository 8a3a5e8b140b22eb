#pragma once
// TNxLogAppenderTCP: sends the messages it accepts to a log server. append
// only formats and queues (under the queue's own lock, taken inside the
// logger's log lock), so a logging thread never waits for the network; the
// worker thread (TNxLogAppenderTCPThread) does the sending.
//
// Accepted are messages whose level is in LevelFilter (warn, error, fatal by
// default) and that UserFilter, when set, matches. The queue holds at most
// MaxEntries lines (5000 by default), the one the worker is sending counted
// with them until it is delivered or dropped; when it is full the new
// message is dropped and OnOverflow is called with the maximum, after the
// queue lock is released.
//
// The first append starts the worker; stop ends it (promptly, also during a
// connect or a reply wait) and leaves the queued lines for the next worker.
// The destructor stops the worker and discards the queue.
//
// Server settings come from TNxLogger::initializeServerTCPLogging; a running
// worker keeps the settings it copied at its start. The password is kept in
// memory only and leaves the process only as its MD5.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "logging/appender.h"
#include "logging/appender_tcp_thread.h"
#include "logging/formater_tcp.h"
#include "logging/message_filters.h"
#include "platform/dates/format_settings.h"
#include "platform/service/thread_safe.h"

namespace nxLogging {

class TNxLogger;

// aMaxCount: the maximum that was in force when the message was dropped.
using TNxLogAppenderOverflowEvent = std::function<void(int aMaxCount)>;

// The MD5 of the UTF-8 bytes of aString as 32 upper-case hex digits.
std::string getMD5OfString(const std::string& aString);

class TNxLogAppenderTCP : public TNxLogAppender, public INxLogAppenderTCPThreadAdapter {
 public:
  explicit TNxLogAppenderTCP(platform::TComponent* AOwner, TNxLogAppenderTCPTimings aTimings = {});
  ~TNxLogAppenderTCP() override;

  // Called under the logger's log lock.
  void append(const TNxLoggerMessage& aEvent) override;

  // Worker side of the queue; see INxLogAppenderTCPThreadAdapter.
  std::string consumeEntry() override;
  void returnEntry(const std::string& aEntry) override;
  void releaseEntry() override;

  bool isStarted();
  // Creates and starts the worker with copies of the settings, if none runs.
  virtual void start();
  // Ends and frees the worker, if one runs; queued lines stay.
  virtual void stop();
  virtual void clearBuffer();

  void setMachineIdent(const std::string& aIdent);
  const std::string& MachineIdent() const { return fMachineIdent; }

  // Owned; its levels may be changed, but not while another thread appends.
  TNxLoggerMessageFilterLevelSet& LevelFilter() { return *fLevelFilter; }
  // Not owned; must outlive its use here. Null for none.
  TNxLoggerMessageFilter* UserFilter() const { return fUserFilter; }
  void setUserFilter(TNxLoggerMessageFilter* aFilter) { fUserFilter = aFilter; }

  int getMaxEntries() { return fMaxEntries.Value(); }
  void setMaxEntries(int aValue) { fMaxEntries.SetValue(aValue); }
  int getCurrentEntries();

  const TNxLogAppenderOverflowEvent& OnOverflow() const { return fOnOverflow; }
  void setOnOverflow(TNxLogAppenderOverflowEvent aHandler) { fOnOverflow = std::move(aHandler); }

  std::string ClassName() const override { return "TNxLogAppenderTCP"; }

 private:
  friend class TNxLogger;  // initializeServerTCPLogging writes the settings

  void doAppend(const TNxLoggerMessage& aEvent);

  platform::TFormatSettings fFormatSettings;
  std::string fMachineIdent;
  std::string fHostOrIP;
  int fPort = 0;
  int fRetryCount = 10;
  std::string fUsername;
  std::string fPassword;
  platform::TIdThreadSafeInteger fMaxEntries{5000};
  std::unique_ptr<TNxLoggerMessageFilterLevelSet> fLevelFilter;
  TNxLoggerMessageFilter* fUserFilter = nullptr;
  std::unique_ptr<TNxLogFormaterTCP> fFormater;
  platform::TIdThreadSafeStringList fBuffer;
  int fEntriesOut = 0;  // taken by the worker, not yet released; under fBuffer's lock
  TNxLogAppenderTCPTimings fTimings;
  std::mutex fWorkerLock;  // guards fWorker; never taken inside the queue lock
  std::unique_ptr<TNxLogAppenderTCPThread> fWorker;
  TNxLogAppenderOverflowEvent fOnOverflow;
};

}  // namespace nxLogging
