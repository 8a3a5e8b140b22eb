#include "logging/file_appender.h"

#include <cerrno>
#include <cmath>

#include "logging/formater_default.h"
#include "logging/log_helpers.h"
#include "logging/timestamp_text.h"
#include "platform/dates/clock.h"
#include "platform/dates/date_time_format.h"
#include "platform/files/file_append.h"
#include "platform/files/folder_create.h"
#include "platform/rtl/exceptions.h"
#include "platform/service/event_log.h"
#include "platform/service/system_info.h"

namespace nxLogging {
namespace {

constexpr unsigned kRetryPauseMSecs = 50;
// How long a resolved log folder is used before it is resolved again.
constexpr int64_t kResolveEveryMSecs = 1000;
// How long after a message was given up each message gets one attempt.
constexpr int64_t kFailingForMSecs = 1000;
// Log folders this writer creates: root's files in them stay 0600.
constexpr mode_t kFolderMode = 0755;

// Whole milliseconds from aFrom to aTo, as the clock counts them.
int64_t MSecsBetween(platform::TDateTime aFrom, platform::TDateTime aTo) {
  return std::llround((aTo - aFrom) * platform::MSecsPerDay);
}

// The process is short of descriptors or memory: says nothing of the folder.
bool ShortOfResources(int aError) {
  return aError == EMFILE || aError == ENFILE || aError == ENOMEM;
}

}  // namespace

TNxLogAppenderFile::TNxLogAppenderFile(platform::TComponent* AOwner)
    : TNxLogAppender(AOwner),
      fFormater(std::make_unique<TNxLogFormaterDefault>()),
      fDirectory(platform::GetModuleDirectory()),
      fFilenameBase(platform::GetModuleBaseName()),
      fLastDate(platform::DateOf(NowUTC())) {
  initLoggerFormatSettings(fFormatSettings);
}

TNxLogAppenderFile::~TNxLogAppenderFile() {
  try {
    startAfresh();
  } catch (...) {  // a destructor raises nothing
  }
}

void TNxLogAppenderFile::append(const TNxLoggerMessage& aEvent) {
  switch (fStrategy) {
    case NXLFS_SINGLEFILE:
      appendSingleFile(aEvent);
      break;
    case NXLFS_RENAME:
      appendRename(aEvent);
      break;
    case NXLFS_NEWFILES:
    default:
      appendNewFiles(aEvent);
      break;
  }
}

void TNxLogAppenderFile::appendWithLine(const TNxLoggerMessage& aEvent,
                                        const std::string& aDefaultLine) {
  struct Forget {
    TNxLogAppenderFile& appender;
    ~Forget() {
      appender.fLineOf = nullptr;
      appender.fMadeLine = nullptr;
    }
  } forget{*this};
  fLineOf = &aEvent;
  fMadeLine = &aDefaultLine;
  append(aEvent);
}

void TNxLogAppenderFile::appendSingleFile(const TNxLoggerMessage& aEvent) {
  writeWithRetries(aEvent, NXLFS_SINGLEFILE);
}

void TNxLogAppenderFile::appendNewFiles(const TNxLoggerMessage& aEvent) {
  writeWithRetries(aEvent, NXLFS_NEWFILES);
}

void TNxLogAppenderFile::appendRename(const TNxLoggerMessage& aEvent) {
  writeWithRetries(aEvent, NXLFS_RENAME);
}

bool TNxLogAppenderFile::isNextDay() {
  const platform::TDateTime today = platform::DateOf(NowUTC());
  if (today <= fLastDate) return false;
  fLastDate = today;
  return true;
}

void TNxLogAppenderFile::writeWithRetries(const TNxLoggerMessage& aEvent,
                                          TNxLogAppenderFileStrategy aStrategy) {
  // A log that has just failed a whole series is most likely failing still (a
  // full disk): pausing again for every message would hold up every caller,
  // a cleanup run that frees the disk among them.
  const bool failing = failingNow();
  int counter = failing ? 0 : fRetryCount;
  for (;;) {
    const TAttempt attempt = tryWrite(aEvent, aStrategy);
    if (attempt == TAttempt::Written) return written();
    if (attempt == TAttempt::GiveUp) return;  // no use trying again
    if (counter <= 0) break;
    --counter;
    platform::Sleep(kRetryPauseMSecs);
  }
  // Given up: counted, and said before the next line that is written.
  ++fLost;
  fLostReason = fAttemptError;
  if (!failing) {
    fFailing = true;
    fGaveUpAt = NowUTC();
  }
  // Said at once, and once while it lasts: whoever watches the service must
  // not learn of a full log disk only when it has room again, if ever.
  if (!fFailureSaid) {
    fFailureSaid = true;
    platform::LogEvent(platform::TEventType::Error, "Log file cannot be written: " + shownFolder() +
                                                        ": " + fLostReason +
                                                        "; lost lines are counted");
  }
}

void TNxLogAppenderFile::written() {
  fFailing = false;
  fFailureSaid = false;
  if (!fReported.empty()) fReported.clear();
  if (fLost == 0) return;
  // The count went into the file with this line.
  const std::string said = lostLinesText();
  fLost = 0;
  platform::LogEvent(platform::TEventType::Error, said);
}

bool TNxLogAppenderFile::failingNow() const {
  if (!fFailing) return false;  // the clock is not asked for every line
  // A clock set back ends the failing second.
  const int64_t since = MSecsBetween(fGaveUpAt, NowUTC());
  return since >= 0 && since < kFailingForMSecs;
}

std::string TNxLogAppenderFile::lostLinesText() const {
  return std::to_string(fLost) + " log lines could not be written: " + fLostReason;
}

std::string TNxLogAppenderFile::LostSoFarText() const {
  if (fLost == 0) return {};
  return std::to_string(fLost) + " log lines could not be written so far: " + fLostReason;
}

void TNxLogAppenderFile::startAfresh() {
  if (fLost > 0) platform::LogEvent(platform::TEventType::Error, lostLinesText());
  fLost = 0;
  fLostReason.clear();
  fFailing = false;
  fFailureSaid = false;
}

std::string TNxLogAppenderFile::shownFolder() const {
  std::string shown = fFolderPath;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

TNxLogAppenderFile::TAttempt TNxLogAppenderFile::tryWrite(const TNxLoggerMessage& aEvent,
                                                          TNxLogAppenderFileStrategy aStrategy) {
  try {
    const platform::TDateTime now = NowUTC();
    if (!folderReady(now)) return TAttempt::GiveUp;
    lineFileName(fName, fNamePrefix, aStrategy, now);
    if (aStrategy == NXLFS_RENAME && isNextDay() && platform::NameExistsAt(fFolder.Fd(), fName)) {
      std::string dated;
      makeFileName(dated, fNamePrefix, "from_", &now);
      if (!platform::MoveFileNoReplace(fFolder.Fd(), fName, dated))
        throw platform::EInOutError("could not rename logfile \"" + fFolderPath + fName +
                                    "\" to \"" + fFolderPath + dated + "\".");
    }
    // One buffer for every line: no allocation once it has grown.
    fLine.clear();
    if (fLost > 0) {
      // Lines were given up since the last one written: said first, in the
      // same write.
      const TNxLoggerMessage lost(aEvent.getApplicationId(), aEvent.getInstanceId(),
                                  aEvent.getLogUser(), NXLL_ERROR, lostLinesText());
      fFormater->appendMessage(fLine, lost);
      fLine += "\r\n";
    }
    if (fLineOf == &aEvent)
      fLine += *fMadeLine;
    else
      fFormater->appendMessage(fLine, aEvent);
    fLine += "\r\n";
    platform::TAppendResult result =
        platform::AppendToFileLocked(fFolder.Fd(), fWritersLock, fName, fLine, &fError);
    // Removed: made again at once, the line is not held up by it.
    if (result == platform::TAppendResult::FolderGone && resolveFolder(now))
      result = platform::AppendToFileLocked(fFolder.Fd(), fWritersLock, fName, fLine, &fError);
    switch (result) {
      case platform::TAppendResult::Written:
        return TAttempt::Written;
      case platform::TAppendResult::Refused:
        reportOnce("Log file refused: " + fFolderPath + fName + " (" + fError + ")");
        return TAttempt::GiveUp;
      case platform::TAppendResult::LockRefused:
        reportOnce("Lock file refused: " + fFolderPath + platform::kWritersLockName + " (" +
                   fError + ")");
        return TAttempt::GiveUp;
      case platform::TAppendResult::FolderGone:
        if (!fFolder.Valid()) return TAttempt::GiveUp;
        break;
      case platform::TAppendResult::Failed:
        break;
    }
    fAttemptError = fError;
    return TAttempt::Retry;
  } catch (const std::exception& e) {
    // A failed attempt is retried or given up; it never reaches the logger.
    fAttemptError = e.what();
    return TAttempt::Retry;
  }
}

bool TNxLogAppenderFile::folderReady(platform::TDateTime aNow) {
  // A clock set back counts as due too.
  const int64_t since = MSecsBetween(fResolvedAt, aNow);
  if (fFolderStale || since < 0 || since >= kResolveEveryMSecs) return resolveFolder(aNow);
  return fFolder.Valid();
}

bool TNxLogAppenderFile::resolveFolder(platform::TDateTime aNow) {
  fFolderStale = false;
  fResolvedAt = aNow;
  const size_t slash = fDirectory.rfind('/');
  std::string folderPath =
      slash == std::string::npos ? fDirectory : fDirectory.substr(0, slash + 1);
  std::string namePrefix =
      slash == std::string::npos ? std::string() : fDirectory.substr(slash + 1);
  // A directory given without its trailing "/" is still made as given; the
  // files go into the folder above it.
  if (!namePrefix.empty()) platform::CreateTrustedFolder(fDirectory, kFolderMode);
  platform::TTrustedFolder folder = platform::CreateTrustedFolder(folderPath, kFolderMode);
  // The walk needs a descriptor for each folder on the path: a process short
  // of them (a deep cleanup walk under a low file limit) goes on writing
  // through the folder it holds, which is still the one at this path as far
  // as anyone knows; it is looked up again a second later.
  if (!folder.folder.Valid() && ShortOfResources(folder.error) && fFolder.Valid() &&
      folderPath == fFolderPath && namePrefix == fNamePrefix)
    return true;
  fFolder.Close();
  fFolderPath = std::move(folderPath);
  fNamePrefix = std::move(namePrefix);
  if (!folder.folder.Valid()) {
    const std::string shown = shownFolder();
    fUnusableFolder =
        (folder.refused ? "the log folder was refused: " : "the log folder cannot be opened: ") +
        shown;
    reportOnce((folder.refused ? "Log folder refused: " : "Cannot open the log folder: ") + shown +
               " (" + folder.reason + ")");
    return false;
  }
  fUnusableFolder.clear();
  fFolder = std::move(folder.folder);
  return true;
}

void TNxLogAppenderFile::reportOnce(const std::string& aMessage) {
  if (aMessage == fReported) return;
  fReported = aMessage;
  platform::LogEvent(platform::TEventType::Error, aMessage);
}

std::string TNxLogAppenderFile::CurrentFilePath() const {
  std::string path;
  lineFileName(path, fDirectory, fStrategy, NowUTC());
  return path;
}

void TNxLogAppenderFile::lineFileName(std::string& aName, const std::string& aStart,
                                      TNxLogAppenderFileStrategy aStrategy,
                                      platform::TDateTime aNow) const {
  switch (aStrategy) {
    case NXLFS_SINGLEFILE:
      makeFileName(aName, aStart, "all", nullptr);
      break;
    case NXLFS_RENAME:
      makeFileName(aName, aStart, "current", nullptr);
      break;
    case NXLFS_NEWFILES:
    default:
      makeFileName(aName, aStart, "", &aNow);
      break;
  }
}

void TNxLogAppenderFile::makeFileName(std::string& aName, const std::string& aStart,
                                      const char* aSuffix, const platform::TDateTime* aDate) const {
  aName.assign(aStart);
  aName += fFilenameBase;
  aName += '_';
  aName += aSuffix;
  if (aDate) AppendDateText(aName, *aDate);
  aName += ".nxlog";
}

}  // namespace nxLogging
