#pragma once
// TNxLogAppenderFile: writes each message as one line (UTF-8, CR LF, no
// byte-order mark) at the end of a log file named by one of three
// strategies.
//
// The log folder is resolved by platform::CreateTrustedFolder (the one walk
// from "/", missing folders created 0755): it and every folder above must be
// root's or the process's user's, and it must not be writable by group or
// others, so nobody else can swap it for a link or plant a file name in it.
// The folder's descriptor is kept, and resolved again when the settings
// change, when a write finds the folder removed, and at least once a second,
// so a folder renamed or removed by an operator shows up again at its path.
// A refused folder means no file logging: one line on stderr and the event
// log (platform::LogEvent) names it and the reason, again only when either
// changes.
//
// A re-resolution that fails for want of descriptors or memory (EMFILE,
// ENFILE, ENOMEM: the process is busy elsewhere, the folder is fine) keeps
// the descriptor held, so no line is lost to it.
//
// Every write takes the folder's writers' lock, opens the file relative to
// that descriptor, appends and closes, so lines of several processes never
// mix (platform::AppendToFileLocked: the lock is one only the writers' own
// user can hold, never a lock on a log file, so a reader stops no line; no
// link is followed, only a regular file of the process's own user with one
// link is written, new files are 0600, a torn last line is cut off and a
// failed write leaves no bytes). An attempt that failed for a passing reason
// (the lock held by another writer, a full disk, a failed rename) is
// repeated RetryCount times, 50 ms apart (through platform::Sleep), then the
// message is given up. A log that keeps failing costs one such series, not
// one per line: for a second after a message was given up, each message
// gets one attempt and no pause. The first message given up since a line
// was written is said at once on the event log (and so on stderr): "Log
// file cannot be written: <folder>: <reason>; lost lines are counted". The
// lines given up are counted, and the next line written is preceded by one
// line "<N> log lines could not be written: <reason>", which also goes to
// the event log; a count that can no longer be written (new settings, the
// appender freed) goes to the event log alone. A file refused by its checks,
// or one the system will not open for writing (a read-only file system), is
// given up at once and reported like a refused folder; so is a writers' lock
// file that is not ours ("Lock file refused: <file> (<reason>)").
//
// Threads: append runs under the owning logger's log lock; the settings
// change only through TNxLogger::initializeFileLogging (same lock) or
// setStrategy. The state queries (LostSoFarText, UnusableFolderText) are
// asked under the same lock (TNxLogger::askFileAppenders).
#include <cstdint>
#include <memory>
#include <string>

#include "logging/appender.h"
#include "logging/formater_default.h"
#include "platform/dates/datetime.h"
#include "platform/dates/format_settings.h"
#include "platform/files/fd_handle.h"
#include "platform/files/file_append.h"

namespace nxLogging {

class TNxLogger;

enum TNxLogAppenderFileStrategy : uint8_t {
  NXLFS_SINGLEFILE = 0,  // <dir><base>_all.nxlog
  NXLFS_NEWFILES = 1,    // <dir><base>_yyyy.MM.dd.nxlog, the date at the write
  NXLFS_RENAME = 2,      // <dir><base>_current.nxlog, moved to
                         // <dir><base>_from_yyyy.MM.dd.nxlog at a day change
};

class TNxLogAppenderFile : public TNxLogAppender {
 public:
  // Defaults: the executable's folder and name, 10 retries, NXLFS_NEWFILES,
  // the day change seen up to today.
  explicit TNxLogAppenderFile(platform::TComponent* AOwner);
  ~TNxLogAppenderFile() override;

  // Writes aEvent; returns when the line is written or the last attempt has
  // failed. Raises nothing.
  void append(const TNxLoggerMessage& aEvent) override;
  // The line of every message is the default format's.
  bool writesDefaultLine() const override { return true; }
  // As append (through it, so an override of a strategy still decides), with
  // the line made beforehand.
  void appendWithLine(const TNxLoggerMessage& aEvent, const std::string& aDefaultLine) override;

  // True once for each new local calendar day (a clock set back shows no
  // change until the date passes the stored one again).
  bool isNextDay();

  TNxLogAppenderFileStrategy Strategy() const { return fStrategy; }
  void setStrategy(TNxLogAppenderFileStrategy aStrategy) { fStrategy = aStrategy; }
  // The prefix of every file name, used as it stands (it must end with "/").
  const std::string& Directory() const { return fDirectory; }
  const std::string& FilenameBase() const { return fFilenameBase; }
  // The path of the file a line written now goes to.
  std::string CurrentFilePath() const;
  int RetryCount() const { return fRetryCount; }

  // While lines are being lost (given up after their attempts, not yet
  // counted in the file): "<N> log lines could not be written so far:
  // <reason>"; else empty.
  std::string LostSoFarText() const;
  // While the log folder cannot be used (refused, or not opened at the last
  // lookup): "the log folder was refused: <folder>" or "the log folder
  // cannot be opened: <folder>"; else empty.
  const std::string& UnusableFolderText() const { return fUnusableFolder; }

  std::string ClassName() const override { return "TNxLogAppenderFile"; }

 protected:
  virtual void appendSingleFile(const TNxLoggerMessage& aEvent);
  virtual void appendNewFiles(const TNxLoggerMessage& aEvent);
  virtual void appendRename(const TNxLoggerMessage& aEvent);

 private:
  friend class TNxLogger;  // initializeFileLogging sets the fields below

  enum class TAttempt { Written, Retry, GiveUp };

  // One message under the given strategy: up to fRetryCount + 1 attempts,
  // one while the log is failing and when the folder or the file is
  // refused.
  void writeWithRetries(const TNxLoggerMessage& aEvent, TNxLogAppenderFileStrategy aStrategy);
  TAttempt tryWrite(const TNxLoggerMessage& aEvent, TNxLogAppenderFileStrategy aStrategy);
  // After a line was written: the failing state ends, its count is said.
  void written();
  // Whether the second after the last message given up still runs.
  bool failingNow() const;
  // "<N> log lines could not be written: <reason>" for the lines given up.
  std::string lostLinesText() const;
  // Ends the failing state (new settings): the count goes to the event log,
  // as no line will carry it.
  void startAfresh();
  // Whether fFolder may be written at aNow, resolving it first when it is
  // due.
  bool folderReady(platform::TDateTime aNow);
  // Resolves fDirectory's folder into fFolder; reports a refusal.
  bool resolveFolder(platform::TDateTime aNow);
  // fFolderPath without its last "/", as reports show it.
  std::string shownFolder() const;
  // LogEvent with aMessage, unless it was the last one reported.
  void reportOnce(const std::string& aMessage);
  // aName := aStart<base>_<aSuffix>[yyyy.MM.dd of *aDate].nxlog, reusing
  // its buffer; with aStart the rest of fDirectory, a name in fFolder.
  void makeFileName(std::string& aName, const std::string& aStart, const char* aSuffix,
                    const platform::TDateTime* aDate) const;
  // The same for the file a line written at aNow goes to under aStrategy.
  void lineFileName(std::string& aName, const std::string& aStart,
                    TNxLogAppenderFileStrategy aStrategy, platform::TDateTime aNow) const;

  std::unique_ptr<TNxLogFormaterDefault> fFormater;
  platform::TFormatSettings fFormatSettings;
  std::string fDirectory;
  std::string fFilenameBase;
  int32_t fRetryCount = 10;
  TNxLogAppenderFileStrategy fStrategy = NXLFS_NEWFILES;
  platform::TDateTime fLastDate = 0;
  // The resolved log folder: the part of fDirectory up to its last "/"; the
  // rest of fDirectory starts every file name. Resolved again when
  // fFolderStale is set (initializeFileLogging) or a second after fResolvedAt.
  platform::TFdHandle fFolder;
  std::string fFolderPath;
  std::string fNamePrefix;
  // How this appender takes turns with the folder's other writers; it
  // follows fFolder by itself.
  platform::TWritersLock fWritersLock;
  // Set while fFolder could not be resolved (see UnusableFolderText).
  std::string fUnusableFolder;
  bool fFolderStale = true;
  platform::TDateTime fResolvedAt = 0;
  // The last refusal reported; cleared by a written line.
  std::string fReported;
  // Messages given up after all their attempts since the last line written,
  // and why the last attempt failed.
  int64_t fLost = 0;
  std::string fLostReason;
  // When the last message was given up after a series of attempts; the
  // second after it gives each message one attempt.
  platform::TDateTime fGaveUpAt = 0;
  bool fFailing = false;
  // Whether the failing log was said, since the last line written.
  bool fFailureSaid = false;
  // Buffers of the current attempt, kept so that a line costs no allocation.
  std::string fName;
  std::string fLine;
  std::string fError;
  // Why the last attempt failed, when it is to be retried.
  std::string fAttemptError;
  // During appendWithLine: the message and its line made beforehand. An
  // attempt uses the line only for that very message.
  const TNxLoggerMessage* fLineOf = nullptr;
  const std::string* fMadeLine = nullptr;
};

}  // namespace nxLogging
