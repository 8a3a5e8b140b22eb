// What a cleanup run says on stderr (the terminal, the journal) against what
// its log file keeps: a path too long to enter is whole in the file and
// shortened on stderr only; one run sends at most 100 error lines to stderr,
// then one line that counts the rest and names the file that has them; and
// what remembering its lines until the next run costs.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#ifdef __SANITIZE_ADDRESS__
// The sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "platform/files/file_append.h"
#include "platform/service/event_log.h"
#include "tests/service/service_fixture.h"
#include "tests/support/log_wait.h"
#include "tests/support/stderr_capture.h"

namespace servicetest {
namespace {

// A chain of folders below `top` whose last one has a path just short of the
// limit, and in it folders named `names` whose paths pass it, so a run reports
// each one and enters none. Those are removed again when the scope ends (no
// path names them, so the temporary folder's removal could not).
class TTooLongFolders {
 public:
  TTooLongFolders(const std::string& top, const std::vector<std::string>& names) : fNames(names) {
    const std::string link(255, 'p');
    fParent = top;
    while (fParent.size() + 1 + link.size() <= PATH_MAX - 1) fParent += "/" + link;
    EXPECT_EQ(mkdir(top.c_str(), 0755) == 0 || errno == EEXIST, true);
    std::filesystem::create_directories(fParent);
    const int fd = open(fParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << fParent;
    for (const std::string& name : fNames) EXPECT_EQ(mkdirat(fd, name.c_str(), 0755), 0) << name;
    if (fd >= 0) close(fd);
  }
  ~TTooLongFolders() {
    const int fd = open(fParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : fNames) unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    if (fd >= 0) close(fd);
  }
  std::string Path(size_t i) const { return fParent + "/" + fNames[i]; }
  size_t Count() const { return fNames.size(); }

 private:
  std::string fParent;
  std::vector<std::string> fNames;
};

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

std::string TooLongLine(const std::string& shown, const std::string& path) {
  return "Path too long, not entered: " + shown + " (" + std::to_string(path.size()) +
         " bytes; a path may have at most 4095)";
}

class RunStderrTest : public ServiceFixture {
 protected:
  // An hourly run at hh:30 over `data` and everything below it.
  void WriteHourly(const std::string& logging = "") {
    WriteSettings(
        "[schedule]\nHourly=1\nDate=01.01.2024\nTime=10:30\ndaysold=10\n\n"
        "[Directories]\n" +
        data + "=1\n\n[Fileextensions]\n1=log\n" + logging);
  }
  // One tick at hour:30 of 5 March 2024; what it wrote on stderr.
  std::string RunAt(int hour, testsupport::TStderrCapture& capture) {
    At(2024, 3, 5, hour, 30, 0);
    const size_t from = capture.Peek().size();
    service->timerfire(service->purgewayrun);
    return capture.Peek().substr(from);
  }
  std::string Logs() const { return testsupport::AllLogs(settingsFolder + "logs"); }
  static std::string Said(const std::string& message) {
    return platform::ProgramFileName() + ": " + message + "\n";
  }
};

TEST_F(RunStderrTest, APathTooLongIsWholeInTheLogFileAndShortOnStderrYetEachIsSaid) {
  // Two folders whose paths differ only in the middle: shortened, they read
  // the same, yet they are two folders, and both must be said.
  const std::string a = std::string(100, 's') + "A" + std::string(154, 's');
  const std::string b = std::string(100, 's') + "B" + std::string(154, 's');
  TTooLongFolders folders(data, {a, b});
  WriteHourly();
  testsupport::TStderrCapture capture(temp.file("stderr"));
  Start();
  const std::string err = RunAt(10, capture);
  const std::string logs = Logs();
  const std::string first = folders.Path(0), second = folders.Path(1);
  const std::string shortText = first.substr(0, 100) + "..." + first.substr(first.size() - 100);
  ASSERT_EQ(shortText, second.substr(0, 100) + "..." + second.substr(second.size() - 100));
  EXPECT_EQ(Count(err, Said(TooLongLine(shortText, first))), 2u) << err;
  EXPECT_EQ(Count(err, first), 0u);
  for (const std::string& path : {first, second})
    EXPECT_EQ(Count(logs, "|error|" + TooLongLine(path, path) + "|"), 1u) << path;
  // The next run finds both unchanged: said once, not every hour.
  EXPECT_EQ(RunAt(11, capture), "");
  for (const std::string& path : {first, second})
    EXPECT_EQ(Count(Logs(), "|error|" + TooLongLine(path, path) + "|"), 2u) << path;
}

TEST_F(RunStderrTest, ARunSaysAHundredErrorsOnStderrThenCountsTheRestAndNamesTheLogFile) {
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) names.push_back(std::to_string(1000 + i) + std::string(251, 'n'));
  TTooLongFolders folders(data, names);
  const std::string logFile = settingsFolder + "logs/purgeway_2024.03.05.nxlog";
  const std::string logFolder = settingsFolder + "logs";
  const struct {
    const char* title;
    std::string logging;
    mode_t logFolderMode;  // 0777: refused, others could plant names in it
    std::string last;      // the run's last stderr line
  } cases[] = {
      {"logging on", "", 0755, Said("50 more errors in this run; see " + logFile)},
      {"logging off", "[Logging]\nloggingon=0\n", 0755,
       Said("50 more errors in this run; file logging is off")},
      {"log folder refused", "", 0777,
       Said("50 more errors in this run; the log folder was refused: " + logFolder)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove_all(logFolder);
    std::filesystem::create_directories(settingsFolder);
    ASSERT_EQ(chmod(settingsFolder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(logFolder.c_str(), c.logFolderMode), 0);
    ASSERT_EQ(chmod(logFolder.c_str(), c.logFolderMode), 0);
    WriteHourly(c.logging);
    testsupport::TStderrCapture capture(temp.file("stderr"));
    Start();
    const std::string err = RunAt(10, capture);
    EXPECT_EQ(Count(err, "\n"), 101u) << err;
    EXPECT_EQ(Count(err, ": Path too long, not entered: "), 100u);
    ASSERT_GE(err.size(), c.last.size());
    EXPECT_EQ(err.substr(err.size() - c.last.size()), c.last) << err;
    // The log file keeps every line.
    if (c.logging.empty() && c.logFolderMode == 0755) {
      EXPECT_EQ(Count(Logs(), "|error|Path too long, not entered: "), 150u);
    }
    // Unchanged in the next run: not said again, nothing held back to count.
    EXPECT_EQ(RunAt(11, capture), "");
  }
}

// The bytes the process holds allocated.
size_t AllocatedBytes() {
#ifdef __SANITIZE_ADDRESS__
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// A run that met thousands of folders a user made too long to enter keeps
// a few bytes per line until the next run ends, not the paths: one run after
// another, the memory held stays small.
TEST_F(RunStderrTest, ARunKeepsAFewBytesPerLineNotThePaths) {
  constexpr int kFolders = 3000;
  WriteHourly("[Logging]\nloggingon=0\n");
  testsupport::TStderrCapture capture(temp.file("stderr"));
  Start();
  RunAt(9, capture);  // a run over an empty folder, which warms the walk up
  std::vector<std::string> names;
  for (int i = 0; i < kFolders; ++i)
    names.push_back(std::to_string(10000 + i) + std::string(245, 'n'));
  TTooLongFolders folders(data, names);
  const size_t before = AllocatedBytes();
  EXPECT_NE(RunAt(10, capture).find(": Path too long, not entered: "), std::string::npos);
  for (int hour : {10, 11, 12}) {
    SCOPED_TRACE(hour);
    if (hour > 10) RunAt(hour, capture);
    // Each path alone is over 4,000 bytes long.
    const double perFolder = (static_cast<double>(AllocatedBytes()) - before) / kFolders;
    EXPECT_LT(perFolder, 256.0);
  }
}

ssize_t DiskFull(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

// With the log disk full, a run says at once that its lines are lost, once,
// and at its end how many so far; the first line written once there is room
// again carries the count, and no run's end repeats it.
TEST_F(RunStderrTest, ALogThatCannotBeWrittenIsSaidAtOnceAndCountedAtTheRunsEnd) {
  for (int i = 0; i < 3; ++i) MakeFile(data + "/old" + std::to_string(i) + ".log", 10, Now() - 30);
  WriteHourly("[Logging]\nfulllogging=1\n");
  testsupport::TStderrCapture capture(temp.file("stderr"));
  Start();
  const std::string reason = "write: No space left on device";
  const size_t before = log.size();
  platform::SetWriteCall(&DiskFull);
  const std::string err = RunAt(10, capture);
  platform::SetWriteCall(nullptr);
  const size_t lost = log.size() - before;
  EXPECT_GE(lost, 8u);  // its kind, the folder, three deletions, the totals, its completion
  const std::string failing = Said("Log file cannot be written: " + settingsFolder +
                                   "logs: " + reason + "; lost lines are counted");
  // All but the line of the tick that follows the run's end.
  const std::string soFar =
      Said(std::to_string(lost - 1) + " log lines could not be written so far: " + reason);
  EXPECT_EQ(Count(err, failing), 1u) << err;
  ASSERT_GE(err.size(), soFar.size());
  EXPECT_EQ(err.substr(err.size() - soFar.size()), soFar) << err;

  EXPECT_EQ(RunAt(11, capture), Said(std::to_string(lost) + " log lines could not be written: " +
                                     reason));  // said with the first line written
  EXPECT_EQ(Count(Logs(),
                  "|" + std::to_string(lost) + " log lines could not be written: " + reason + "|"),
            1u);
}

}  // namespace
}  // namespace servicetest
