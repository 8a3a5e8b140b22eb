/*
 * Implements the TCP appender's queue between logging threads and the worker. append filters the
 * message, and doAppend formats it and pushes it only while the queued lines plus the lines the
 * worker has taken stay under MaxEntries. The worker takes lines with consumeEntry and then calls
 * releaseEntry or returnEntry. start and stop manage the worker under fWorkerLock.
 */
#include "logging/appender_tcp.h"

#include "platform/text/md5.h"

namespace nxLogging {

std::string getMD5OfString(const std::string& aString) {
  return platform::MD5HexUpper(aString);  // texts are held as UTF-8 already
}

TNxLogAppenderTCP::TNxLogAppenderTCP(platform::TComponent* AOwner,
                                     TNxLogAppenderTCPTimings aTimings)
    : TNxLogAppender(AOwner),
      fLevelFilter(std::make_unique<TNxLoggerMessageFilterLevelSet>()),
      fFormater(std::make_unique<TNxLogFormaterTCP>()),
      fTimings(aTimings) {
  initLoggerFormatSettings(fFormatSettings);
  fLevelFilter->setLevelSet({NXLL_WARN, NXLL_ERROR, NXLL_FATAL});
}

TNxLogAppenderTCP::~TNxLogAppenderTCP() {
  stop();
  clearBuffer();
  fUserFilter = nullptr;
}

void TNxLogAppenderTCP::append(const TNxLoggerMessage& aEvent) {
  // Started before filtering, so the first message of any level starts it.
  if (!isStarted()) start();
  if (!fLevelFilter->match(aEvent)) return;
  if (fUserFilter && !fUserFilter->match(aEvent)) return;
  doAppend(aEvent);
}

void TNxLogAppenderTCP::doAppend(const TNxLoggerMessage& aEvent) {
  // Read once, so the check and the overflow report use the same maximum.
  int max = fMaxEntries.Value();
  bool overflow = false;
  {
    platform::TIdThreadSafeStringListLock lock(fBuffer);
    // For example, max 5000 with 4999 queued and 1 out gives 5000, which is not below 5000, so the
    // message is dropped.
    if (static_cast<int64_t>(lock.List().size()) + fEntriesOut < max)
      lock.List().push_back(fFormater->formatMessage(aEvent));
    else
      overflow = true;
  }
  if (overflow && fOnOverflow) fOnOverflow(max);
}

std::string TNxLogAppenderTCP::consumeEntry() {
  platform::TIdThreadSafeStringListLock lock(fBuffer);
  // An empty string means nothing is queued, and the out-count is left untouched.
  if (lock.List().empty()) return std::string();
  std::string line = std::move(lock.List().front());
  lock.List().pop_front();
  // The taken line still counts against MaxEntries until it is released or returned.
  ++fEntriesOut;
  return line;
}

void TNxLogAppenderTCP::returnEntry(const std::string& aEntry) {
  platform::TIdThreadSafeStringListLock lock(fBuffer);
  // The guard keeps the count from going negative when stop has already reset it to zero.
  if (fEntriesOut > 0) --fEntriesOut;
  // Its place was kept, so it fits unless MaxEntries was lowered meanwhile;
  // then it is dropped like any line that finds the queue full.
  if (static_cast<int64_t>(lock.List().size()) < fMaxEntries.Value())
    lock.List().push_front(aEntry);
}

void TNxLogAppenderTCP::releaseEntry() {
  platform::TIdThreadSafeStringListLock lock(fBuffer);
  if (fEntriesOut > 0) --fEntriesOut;
}

bool TNxLogAppenderTCP::isStarted() {
  std::lock_guard<std::mutex> lock(fWorkerLock);
  return fWorker != nullptr;
}

void TNxLogAppenderTCP::start() {
  std::lock_guard<std::mutex> lock(fWorkerLock);
  if (fWorker) return;
  auto worker = std::make_unique<TNxLogAppenderTCPThread>(true, fTimings);
  worker->FormatSettings = fFormatSettings;
  worker->MachineIdent = fMachineIdent;
  worker->HostOrIP = fHostOrIP;
  worker->Port = fPort;
  worker->RetryCount = fRetryCount;
  worker->Username = fUsername;
  worker->Password = fPassword;
  worker->Adapter = this;
  // Started before it is stored; fWorkerLock is still held, so a concurrent start or stop waits.
  worker->Start();
  fWorker = std::move(worker);
}

void TNxLogAppenderTCP::stop() {
  std::lock_guard<std::mutex> lock(fWorkerLock);
  if (!fWorker) return;
  fWorker.reset();  // terminates and waits for the loop to end
  // With no worker no line is out any more.
  platform::TIdThreadSafeStringListLock queue(fBuffer);
  fEntriesOut = 0;
}

void TNxLogAppenderTCP::clearBuffer() { fBuffer.Clear(); }

int TNxLogAppenderTCP::getCurrentEntries() { return static_cast<int>(fBuffer.Count()); }

void TNxLogAppenderTCP::setMachineIdent(const std::string& aIdent) {
  // An unchanged ident leaves the formatter untouched.
  if (aIdent == fMachineIdent) return;
  fMachineIdent = aIdent;
  if (fFormater) fFormater->setMachineIdent(aIdent);
}

}  // namespace nxLogging
