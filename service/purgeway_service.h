#pragma once
// Tpurgewayservice: the cleanup service's module. It owns the run timer
// `purgewayrun` and the logger `Logger`, and the service state that the start
// handler prepares and every tick reloads.
//
// Threads: Onstart runs in the framework's service thread and enables the
// run timer as its very last step; ticks (timerfire) and Servicedestroy run
// in the main thread. So the state is never touched by two threads at once
// and needs no lock; the logger serialises its own appenders.
//
// One instance per settings folder: Onstart locks a lock file there before
// it loads or logs anything, and a second instance (or a lock file planted
// by someone else) ends the start with one line on the event log.
//
// Settings are used only whole (service/settings_watch.h): a load that finds
// the file changing keeps the state as it was. Until the first load that is
// used nothing runs and there is no log file; that load makes the start's
// choices (the initial run, the log folder, logging on) and writes the start
// line, at start or at the first tick that reads the file whole.
//
// Failures: a settings file that exists but cannot be opened (or is not
// trusted) raises out of loadallini, and so out of Onstart or the tick; a
// failed deletion is counted, never raised. A settings folder that cannot be
// created is reported to the event log (and so on stderr); the start goes on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logging/nxLogging.h"
#include "platform/dates/datetime.h"
#include "platform/files/dir_tree.h"
#include "platform/files/fd_handle.h"
#include "platform/files/fd_reserve.h"
#include "platform/files/safe_path.h"
#include "platform/files/safe_walk.h"
#include "platform/service/service_module.h"
#include "platform/service/timer.h"
#include "platform/text/codepage.h"
#include "platform/text/ini_file.h"
#include "platform/text/string_list.h"
#include "service/candidate_list.h"
#include "service/settings_watch.h"
#include "service/tick_reports.h"
#include "service/unknown_settings.h"

class Tpurgewayservice : public platform::TService {
 public:
  static constexpr unsigned kRunInterval = 30000;  // ms between the end of a tick and the next
  // The lock file in the settings folder; neither program uses the name
  // for anything else.
  static constexpr const char* kLockFileName = "Purgewaysvr.lock";

  // `settingsFolder` (ending in "/") replaces the common application data
  // folder's "Purgeway/" when not empty: a test aid.
  explicit Tpurgewayservice(std::string settingsFolder = {});
  ~Tpurgewayservice() override;

  platform::TTimer purgewayrun;
  nxLogging::TNxLogger Logger;

  // Handlers bound to the framework and the timer.
  void Onstart(platform::TService& Sender, bool& Started);
  void Servicedestroy(platform::TService& Sender);
  void timerfire(platform::TTimer& Sender);

  std::string GetSpecialFolder(int ASpecialFolderID);
  // Fills the state from the settings file; true when it did. False, the
  // state left as it was, when the file was changing (settingsWatch).
  bool loadallini();
  // Routes "info" (with `proname` as module), "error" and "warn" to Logger
  // while "loggingon" is "1"; any other type, in any other letter case, is
  // dropped. "error" and "warn" also go to stderr, whatever "loggingon" says,
  // but during a tick only when the previous tick did not write the same
  // line (tickReports).
  void writelog(const std::string& proname, const std::string& logtype, const std::string& msg);
  // The same, with `stderrMsg` in place of `msg` on stderr (a long path
  // shortened there); `msg` still decides whether the line is said again.
  void writelog(const std::string& proname, const std::string& logtype, const std::string& msg,
                const std::string& stderrMsg);

  // The steps of a tick, public so a test can drive them one at a time.
  // runtoday logs the error lines of the schedule decision
  // (service/schedule_decision.h) and performs its runs; true when it ran.
  bool runtoday();
  void deletefiles();
  void Getfiles(const std::string& directory, const platform::TStringList& extensionlist,
                TCandidateList& sender);
  void getfilesrecur(const std::string& dirpath, const platform::TStringList& extensionlist,
                     TCandidateList& filelist);

  // Called by deletefiles between collecting one directory entry and
  // deleting its candidates: a test aid to change the tree in between.
  std::function<void(TCandidateList& filelist)> AfterCollection;

  // Service state, as the last load and the schedule left it.
  std::string userdata;                                  // settings folder, ending in "/"
  std::string logdirectory;                              // without trailing "/"
  std::string loggingon;                                 // logging is on exactly when this is "1"
  std::unique_ptr<platform::TStringList> directorylist;  // path=value
  std::unique_ptr<platform::TStringList> extensionlist;  // number=extension
  std::unique_ptr<platform::TStringList> schedulelist;   // key=value
  platform::TDateTime lastrundate = 0;                   // last scheduled run, to the minute
  bool initialrun = false;
  bool fulllogging = false;
  // Which of a tick's error lines are said again, and where.
  TTickReports tickReports;
  // Names in the settings file that nothing uses, said once each.
  TUnknownSettings unknownSettings;
  // Whether a read of the settings file is whole enough to use.
  TSettingsWatch settingsWatch;
  // The code set of file and directory names on disk: the process locale's
  // unless a test sets another. Configured paths are converted to it, logged
  // paths back from it.
  std::string pathCodeSet = platform::AnsiCodeSet();

 private:
  // One directory read once: where it is (its parent's index in the
  // candidate list's tree and its own name, or kNone and the configured path
  // for a root), its own index (or TDirTree::kNone when it could not be
  // opened), its handle and entries. No full path, and held only while the
  // directory is read: the walk's handles are the candidate list's tree's.
  struct TDirScan {
    int parent = platform::TDirTree::kNone;
    std::string name;
    int dirIndex = platform::TDirTree::kNone;
    platform::TDirHandle handle;
    std::vector<platform::TDirEntry> entries;
    platform::TUserFolder user;  // a root's: the user's folder on its way
  };
  // The settings file read whole (an empty copy when it is missing, and
  // `missing` set), or null when the read may not be used.
  std::unique_ptr<platform::TMemIniFile> readSettings(bool& missing);
  // The start's choices and lines, made at the first load that is used.
  void startWork();
  // Says, once while it lasts, that the settings file is missing or keeps
  // changing.
  void saySettingsFile();
  // Warns, at start, that the process is not root's and what that means.
  void warnNotRoot();
  // Warns of the names the loads found unknown and not yet warned of.
  void warnUnknownSettings();
  // Warns when the locale the environment names is not installed, so dates
  // are read as the C locale reads them.
  void warnMissingLocale();
  // `path` (in pathCodeSet) as UTF-8 for a log line, escaped; a byte that
  // pathCodeSet cannot decode as \xNN.
  std::string logPath(const std::string& path) const;
  // The same, its middle left out when it is long: for stderr.
  std::string logShortPath(const std::string& path) const;
  // The scan's full path, built for one use.
  static std::string scanPath(const TDirScan& scan, const TCandidateList& list);
  // The error line for a folder not entered since its path is too long for
  // the system to name it or anything below it: whole in the log file,
  // shortened on stderr.
  void logPathTooLong(const std::string& path);
  // The error line for a folder of `uid` not entered below `user`'s folder.
  void logNotOwnersFolder(const std::string& path, uid_t uid, const platform::TUserFolder& user);
  // The error line for a directory that exists but cannot be opened or read
  // (or, at deletion, reached again); written with fLogReserve given back.
  void logDirectoryError(const std::string& path, int err);
  // The one stderr line for the `more` error lines of a run that the cap
  // kept from stderr: how many, and the log file that has them (or why
  // none has).
  void sayHeldBack(int more);
  // At the end of a run while the log file cannot be written: the lines
  // lost so far, on stderr.
  void sayLostLogLines();
  // Opens a configured directory safely (platform/files/safe_path.h); an unsafe,
  // missing or unreadable one gets an error line.
  TDirScan scanRoot(const std::string& path, TCandidateList& list);
  // The files of one scanned directory that the extension list and the age
  // select, appended to `list`.
  void collectFiles(const TDirScan& scan, const platform::TStringList& extensionlist,
                    TCandidateList& list);
  // Appends the names of the scan's subdirectories (links and hidden ones
  // left out) in listing order, or in inode order where there are more
  // than kInodeOrderAbove; true when `list` is empty afterwards.
  bool GetSubDirectories(const TDirScan& scan, std::vector<std::string>& list);
  // Walks the subtrees of `rootlist` (subdirectories of `parent`) in
  // pre-order without recursion. A folder found swapped when it is opened
  // again is reported and none of its subdirectories still to come entered;
  // one of another owner below a user's folder is reported and not entered.
  void processdirectories(const TDirScan& parent, const std::vector<std::string>& rootlist,
                          TCandidateList& filelist);

  // Locks the settings folder (`folderFd`) for this process; false, after
  // one line on the event log, when the service must not go on.
  bool lockInstance(int folderFd);

  std::string fSettingsFolder;
  bool fStarted = false;              // a load was used and startWork done
  bool fSettingsRead = false;         // the lists hold a load that was used
  bool fSettingsMissing = false;      // the state in use came from no file
  platform::TFdHandle fInstanceLock;  // held while the process lives
  // Descriptors for the log writer when a walk has used up the others.
  platform::TFdReserve fLogReserve{16};
};

// The module the program entry creates.
extern Tpurgewayservice* purgewayservice;
