#include "logging/file_appender.h"

#include "logging/formater_default.h"
#include "logging/log_helpers.h"
#include "logging/timestamp_text.h"
#include "platform/clock.h"
#include "platform/date_time_format.h"
#include "platform/exceptions.h"
#include "platform/file_append.h"
#include "platform/files.h"
#include "platform/system_info.h"

namespace nxLogging {
namespace {

constexpr unsigned kRetryPauseMSecs = 50;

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
    if (tryWrite(aEvent, aStrategy)) counter = 0;
    if (counter <= 0) return;  // written, or the message is given up
    --counter;
    platform::Sleep(kRetryPauseMSecs);
  }
}

bool TNxLogAppenderFile::tryWrite(const TNxLoggerMessage& aEvent,
                                  TNxLogAppenderFileStrategy aStrategy) {
  try {
    // When the folder is the file's parent, a missing folder shows as a failed
    // write and is created then; testing it before every line would cost a
    // system call per line. Otherwise it is tested and created up front.
    const bool folderIsParent = !fDirectory.empty() && fDirectory.back() == '/';
    if (!folderIsParent && !ensureDirectory()) return false;
    switch (aStrategy) {
      case NXLFS_SINGLEFILE:
        makeFileName(fName, "all", nullptr);
        break;
      case NXLFS_RENAME:
        makeFileName(fName, "current", nullptr);
        break;
      case NXLFS_NEWFILES:
      default: {
        const platform::TDateTime now = NowUTC();
        makeFileName(fName, "", &now);
        break;
      }
    }
    if (aStrategy == NXLFS_RENAME && isNextDay() && platform::FileExists(fName)) {
      std::string dated;
      const platform::TDateTime now = NowUTC();
      makeFileName(dated, "from_", &now);
      if (!platform::MoveFileNoReplace(fName, dated))
        throw platform::EInOutError("could not rename logfile \"" + fName + "\" to \"" + dated +
                                    "\".");
    }
    // One buffer for every line: no allocation once it has grown.
    fLine.clear();
    if (fLineOf == &aEvent)
      fLine += *fMadeLine;
    else
      fFormater->appendMessage(fLine, aEvent);
    fLine += "\r\n";
    if (platform::AppendToFileLocked(fName, fLine)) return true;
    if (!folderIsParent || platform::DirectoryExists(fDirectory) || !ensureDirectory())
      return false;
    return platform::AppendToFileLocked(fName, fLine);
  } catch (const std::exception&) {
    // A failed attempt is retried or given up; it never reaches the logger.
    return false;
  }
}

bool TNxLogAppenderFile::ensureDirectory() const {
  return platform::DirectoryExists(fDirectory) || platform::ForceDirectories(fDirectory);
}

void TNxLogAppenderFile::makeFileName(std::string& aName, const char* aSuffix,
                                      const platform::TDateTime* aDate) const {
  aName.assign(fDirectory);
  aName += fFilenameBase;
  aName += '_';
  aName += aSuffix;
  if (aDate) AppendDateText(aName, *aDate);
  aName += ".nxlog";
}

}  // namespace nxLogging
