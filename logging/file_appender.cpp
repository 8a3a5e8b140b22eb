#include "logging/file_appender.h"

#include <cmath>

#include "logging/formater_default.h"
#include "logging/log_helpers.h"
#include "logging/timestamp_text.h"
#include "platform/clock.h"
#include "platform/date_time_format.h"
#include "platform/event_log.h"
#include "platform/exceptions.h"
#include "platform/file_append.h"
#include "platform/folder_create.h"
#include "platform/system_info.h"

namespace nxLogging {
namespace {

constexpr unsigned kRetryPauseMSecs = 50;
// How long a resolved log folder is used before it is resolved again.
constexpr int64_t kResolveEveryMSecs = 1000;
// Log folders this writer creates: root's files in them stay 0600.
constexpr mode_t kFolderMode = 0755;

}  // namespace

TNxLogAppenderFile::TNxLogAppenderFile(platform::TComponent* AOwner)
    : TNxLogAppender(AOwner),
      fFormater(std::make_unique<TNxLogFormaterDefault>()),
      fDirectory(platform::GetModuleDirectory()),
      fFilenameBase(platform::GetModuleBaseName()),
      fLastDate(platform::DateOf(NowUTC())) {
  initLoggerFormatSettings(fFormatSettings);
}

TNxLogAppenderFile::~TNxLogAppenderFile() = default;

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
  int counter = fRetryCount;
  for (;;) {
    if (tryWrite(aEvent, aStrategy) != TAttempt::Retry) return;  // written, or no use
    if (counter <= 0) return;                                    // the message is given up
    --counter;
    platform::Sleep(kRetryPauseMSecs);
  }
}

TNxLogAppenderFile::TAttempt TNxLogAppenderFile::tryWrite(const TNxLoggerMessage& aEvent,
                                                          TNxLogAppenderFileStrategy aStrategy) {
  try {
    const platform::TDateTime now = NowUTC();
    if (!folderReady(now)) return TAttempt::GiveUp;
    switch (aStrategy) {
      case NXLFS_SINGLEFILE:
        makeFileName(fName, "all", nullptr);
        break;
      case NXLFS_RENAME:
        makeFileName(fName, "current", nullptr);
        break;
      case NXLFS_NEWFILES:
      default:
        makeFileName(fName, "", &now);
        break;
    }
    if (aStrategy == NXLFS_RENAME && isNextDay() && platform::NameExistsAt(fFolder.Fd(), fName)) {
      std::string dated;
      makeFileName(dated, "from_", &now);
      if (!platform::MoveFileNoReplace(fFolder.Fd(), fName, dated))
        throw platform::EInOutError("could not rename logfile \"" + fFolderPath + fName +
                                    "\" to \"" + fFolderPath + dated + "\".");
    }
    // One buffer for every line: no allocation once it has grown.
    fLine.clear();
    if (fLineOf == &aEvent)
      fLine += *fMadeLine;
    else
      fFormater->appendMessage(fLine, aEvent);
    fLine += "\r\n";
    platform::TAppendResult result =
        platform::AppendToFileLocked(fFolder.Fd(), fName, fLine, &fError);
    // Removed: made again at once, the line is not held up by it.
    if (result == platform::TAppendResult::FolderGone && resolveFolder(now))
      result = platform::AppendToFileLocked(fFolder.Fd(), fName, fLine, &fError);
    switch (result) {
      case platform::TAppendResult::Written:
        if (!fReported.empty()) fReported.clear();
        return TAttempt::Written;
      case platform::TAppendResult::Refused:
        reportOnce("Log file refused: " + fFolderPath + fName + " (" + fError + ")");
        return TAttempt::GiveUp;
      case platform::TAppendResult::FolderGone:
        return fFolder.Valid() ? TAttempt::Retry : TAttempt::GiveUp;
      case platform::TAppendResult::Failed:
        break;
    }
    return TAttempt::Retry;
  } catch (const std::exception&) {
    // A failed attempt is retried or given up; it never reaches the logger.
    return TAttempt::Retry;
  }
}

bool TNxLogAppenderFile::folderReady(platform::TDateTime aNow) {
  // Whole milliseconds, as the clock counts them; a clock set back counts as
  // due too.
  const int64_t since = std::llround((aNow - fResolvedAt) * platform::MSecsPerDay);
  if (fFolderStale || since < 0 || since >= kResolveEveryMSecs) return resolveFolder(aNow);
  return fFolder.Valid();
}

bool TNxLogAppenderFile::resolveFolder(platform::TDateTime aNow) {
  fFolderStale = false;
  fResolvedAt = aNow;
  fFolder.Close();
  const size_t slash = fDirectory.rfind('/');
  fFolderPath = slash == std::string::npos ? fDirectory : fDirectory.substr(0, slash + 1);
  fNamePrefix = slash == std::string::npos ? std::string() : fDirectory.substr(slash + 1);
  // A directory given without its trailing "/" is still made as given; the
  // files go into the folder above it.
  if (!fNamePrefix.empty()) platform::CreateTrustedFolder(fDirectory, kFolderMode);
  platform::TTrustedFolder folder = platform::CreateTrustedFolder(fFolderPath, kFolderMode);
  if (!folder.folder.Valid()) {
    std::string shown = fFolderPath;
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    reportOnce((folder.refused ? "Log folder refused: " : "Cannot open the log folder: ") + shown +
               " (" + folder.reason + ")");
    return false;
  }
  fFolder = std::move(folder.folder);
  return true;
}

void TNxLogAppenderFile::reportOnce(const std::string& aMessage) {
  if (aMessage == fReported) return;
  fReported = aMessage;
  platform::LogEvent(platform::TEventType::Error, aMessage);
}

void TNxLogAppenderFile::makeFileName(std::string& aName, const char* aSuffix,
                                      const platform::TDateTime* aDate) const {
  aName.assign(fNamePrefix);
  aName += fFilenameBase;
  aName += '_';
  aName += aSuffix;
  if (aDate) AppendDateText(aName, *aDate);
  aName += ".nxlog";
}

}  // namespace nxLogging
