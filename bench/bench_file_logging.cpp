// The cost of a log line through the logger's daily file appender, side by
// side with loops that make the same system calls without the logger: a bare
// loop that takes the writers' lock (an open-file-description lock on the
// log folder's lock file, whose descriptor stays open), opens the log file
// with O_APPEND, writes, closes and unlocks; and a checked loop that also
// makes the checks the file rules need (after the lock, that the lock file's
// name still holds that file; the stat of the opened log file, its type,
// owner and links), run by one thread and by four threads under one plain
// mutex; and four threads sharing one logger. Each logged line opens and
// closes its file on purpose (lines stay whole across processes).
// Goals: one thread within 1.3x of the bare loop; four threads at least as
// fast in total as one, at most 1.15x the checked loop's four threads and at
// most twice its user CPU time (threads waiting for the log lock must sleep,
// not spin).
//
// Usage: bench_file_logging [lines] [runs]   (default 200000 lines, 3 runs;
// the medians of the runs are printed last)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logging/nxLogging.h"
#include "platform/files/file_append.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// User CPU time of the whole process so far, all threads.
double UserSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6;
}

// Wall and user CPU time of one phase.
struct Timing {
  double secs = 0;
  double user = 0;
};

class Stopwatch {
 public:
  Stopwatch() : fStart(Clock::now()), fUser(UserSeconds()) {}
  Timing Stop() const { return {Seconds(fStart), UserSeconds() - fUser}; }

 private:
  Clock::time_point fStart;
  double fUser;
};

std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "purgeway-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern + "/";
}

const std::string kText = "Processing Directory: /var/log/app/archive";

// The writers' lock of the folder, as the file layer takes it for the one
// write of a line, and gives it back.
bool SetLock(int fd, short aType) {
  struct flock lock {};
  lock.l_type = aType;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

Timing LoggerRun(const std::string& dir, int lines, int threads) {
  nxLogging::TNxLogger logger;
  logger.initializeFileLogging("Purgeway Service", dir, "purgeway", 10, nxLogging::NXLFS_NEWFILES);
  const Stopwatch watch;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&logger, n = lines / threads] {
      for (int i = 0; i < n; ++i) logger.info("runtoday", kText);
    });
  for (auto& w : workers) w.join();
  return watch.Stop();
}

// The checks the file rules need on every line: the lock file is still
// the one the folder names, and the opened log file is a regular file of
// ours with one link (its size and identity serve the repair), asked as the
// file layer asks them.
bool LockFileIsTheFolders(int folder, const struct stat& aLocked) {
  struct stat st {};
  return fstatat(folder, platform::kWritersLockName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_ino == aLocked.st_ino && st.st_dev == aLocked.st_dev;
}

bool StatForChecks(int fd) {
  static const uid_t user = geteuid();  // read once, as the file layer does
  struct statx sx {};
  return statx(fd, "", AT_EMPTY_PATH,
               STATX_TYPE | STATX_MODE | STATX_UID | STATX_NLINK | STATX_INO | STATX_SIZE,
               &sx) == 0 &&
         S_ISREG(sx.stx_mode) && sx.stx_uid == user && sx.stx_nlink == 1;
}

// The log folder and its writers' lock file, open for a whole loop, as the
// appender keeps them.
struct LogFolder {
  explicit LogFolder(const std::string& dir)
      : fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        lock(openat(fd, platform::kWritersLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                    0600)) {
    if (fd < 0 || lock < 0 || fstat(lock, &locked) != 0) {
      std::perror("log folder");
      std::exit(1);
    }
  }
  ~LogFolder() {
    close(lock);
    close(fd);
  }
  int fd;
  int lock;
  struct stat locked {};
};

void WriteLine(const LogFolder& folder, const char* name, const std::string& line, bool aChecked) {
  // On a busy machine a lock was seen to outlive its release for a moment;
  // the logger would try again, and so does this loop rather than end the
  // run.
  bool locked = false;
  for (int tries = 0; !(locked = SetLock(folder.lock, F_WRLCK)) && errno == EAGAIN && tries < 1000;
       ++tries) {
  }
  const int fd =
      locked && (!aChecked || LockFileIsTheFolders(folder.fd, folder.locked))
          ? openat(folder.fd, name,
                   O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)
          : -1;
  if (fd < 0 || (aChecked && !StatForChecks(fd)) ||
      write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::perror("bare write");
    std::exit(1);
  }
  close(fd);
  SetLock(folder.lock, F_UNLCK);
}

// aChecked: also those checks, which the logger cannot do without. With
// more than one thread, each writes its share of the lines under one plain
// mutex, as the logger's lock serialises its lines.
Timing BareRun(const std::string& dir, int lines, bool aChecked, int threads = 1) {
  nxLogging::TNxLogFormaterDefault formater;
  std::vector<std::string> prepared;
  prepared.reserve(lines);
  for (int i = 0; i < lines; ++i) {
    nxLogging::TNxLoggerMessage m("Purgeway Service", "1", "root", nxLogging::NXLL_INFO, "runtoday",
                                  kText, "none", "", nullptr);
    prepared.push_back(formater.formatMessage(m) + "\r\n");
  }
  std::filesystem::create_directories(dir);
  const char* const file = "purgeway.nxlog";
  const LogFolder folder(dir);
  const Stopwatch watch;
  if (threads <= 1) {
    for (const std::string& line : prepared) WriteLine(folder, file, line, aChecked);
    return watch.Stop();
  }
  std::mutex mutex;
  std::vector<std::thread> workers;
  const int share = lines / threads;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, first = t * share] {
      for (int i = first; i < first + share; ++i) {
        std::lock_guard<std::mutex> turn(mutex);
        WriteLine(folder, file, prepared[i], aChecked);
      }
    });
  for (auto& w : workers) w.join();
  return watch.Stop();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 200000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string dir = MakeTempDir();

  std::vector<double> ratios, checkedRatios, threadRatios, checked4Ratios, checked4UserRatios;
  for (int r = 0; r < runs; ++r) {
    const std::string run = dir + std::to_string(r);
    // The bare loop before and after the logger: the better of the two, so
    // that neither gains from running second (a warmer cache, a file system
    // done with the previous phase's writes).
    const double bareBefore = BareRun(run + "bare1/", lines, false).secs;
    const Timing logger1 = LoggerRun(run + "logger1/", lines, 1);
    const double bare = std::min(bareBefore, BareRun(run + "bare2/", lines, false).secs);
    const Timing checked = BareRun(run + "checked/", lines, true);
    const Timing checked4 = BareRun(run + "checked4/", lines, true, 4);
    const Timing logger4 = LoggerRun(run + "logger4/", lines, 4);
    std::printf(
        "run %d: logger 1 thread %.3f s (%.0f lines/s), bare %.3f s (%.3f before), checked "
        "%.3f s; 4 threads: logger %.3f s (user %.2f s), checked %.3f s (user %.2f s)\n",
        r + 1, logger1.secs, lines / logger1.secs, bare, bareBefore, checked.secs, logger4.secs,
        logger4.user, checked4.secs, checked4.user);
    ratios.push_back(logger1.secs / bare);
    checkedRatios.push_back(logger1.secs / checked.secs);
    threadRatios.push_back(logger4.secs / logger1.secs);
    checked4Ratios.push_back(logger4.secs / checked4.secs);
    // A floor of 10 ms: the checked loop's user time is small and coarse.
    checked4UserRatios.push_back(logger4.user / std::max(checked4.user, 0.01));
    std::error_code ec;
    for (const char* phase : {"logger1", "bare1", "bare2", "checked", "checked4", "logger4"})
      std::filesystem::remove_all(run + phase, ec);
  }
  std::printf("lines:                                       %d\n", lines);
  std::printf("logger / bare, one thread (median):          %.2f  (goal <= 1.30)\n",
              Median(ratios));
  std::printf("logger / checked, one thread (median):       %.2f\n", Median(checkedRatios));
  std::printf("4 threads / 1 thread, time (median):         %.2f  (goal <= 1.00)\n",
              Median(threadRatios));
  std::printf("logger / checked, 4 threads, time (median):  %.2f  (goal <= 1.15)\n",
              Median(checked4Ratios));
  std::printf("logger / checked, 4 threads, user CPU (med): %.2f  (goal <= 2.00)\n",
              Median(checked4UserRatios));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
