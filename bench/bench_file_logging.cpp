// The cost of a log line through the logger's daily file appender, side by
// side with a bare loop that opens with O_APPEND, takes the same lock as the
// appender, writes and closes the same line; and four threads sharing one
// logger against one thread. Each logged line opens and closes its file on
// purpose (lines stay whole across processes). Goals: one thread within 1.3x
// of the bare loop; four threads at least as fast in total as one.
//
// Usage: bench_file_logging [lines] [runs]   (default 200000 lines, 3 runs;
// the medians of the runs are printed last)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "logging/nxLogging.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "purgeway-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern + "/";
}

const std::string kText = "Processing Directory: /var/log/app/archive";

// The lock the file layer takes for the one write of a line.
bool LockForWrite(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

double LoggerRun(const std::string& dir, int lines, int threads) {
  nxLogging::TNxLogger logger;
  logger.initializeFileLogging("Purgeway Service", dir, "purgeway", 10, nxLogging::NXLFS_NEWFILES);
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&logger, n = lines / threads] {
      for (int i = 0; i < n; ++i) logger.info("runtoday", kText);
    });
  for (auto& w : workers) w.join();
  return Seconds(start);
}

// The stat the file rules need on every opened log file (type, owner, links;
// size and identity for the repair), asked as the file layer asks it.
bool StatForChecks(int fd) {
  struct statx sx {};
  return statx(fd, "", AT_EMPTY_PATH,
               STATX_TYPE | STATX_MODE | STATX_UID | STATX_NLINK | STATX_INO | STATX_SIZE,
               &sx) == 0;
}

// aChecked: also that stat, which the logger cannot do without.
double BareRun(const std::string& dir, int lines, bool aChecked) {
  nxLogging::TNxLogFormaterDefault formater;
  std::vector<std::string> prepared;
  prepared.reserve(lines);
  for (int i = 0; i < lines; ++i) {
    nxLogging::TNxLoggerMessage m("Purgeway Service", "1", "root", nxLogging::NXLL_INFO, "runtoday",
                                  kText, "none", "", nullptr);
    prepared.push_back(formater.formatMessage(m) + "\r\n");
  }
  std::filesystem::create_directories(dir);
  const std::string file = dir + "purgeway.nxlog";
  const auto start = Clock::now();
  for (const std::string& line : prepared) {
    int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !LockForWrite(fd) || (aChecked && !StatForChecks(fd)) ||
        write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      std::perror("bare write");
      std::exit(1);
    }
    close(fd);
  }
  return Seconds(start);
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

  std::vector<double> ratios, checkedRatios, threadRatios;
  for (int r = 0; r < runs; ++r) {
    const std::string run = dir + std::to_string(r);
    // The bare loop before and after the logger: the better of the two, so
    // that neither gains from running second (a warmer cache, a file system
    // done with the previous phase's writes).
    const double bareBefore = BareRun(run + "bare1/", lines, false);
    const double logger1 = LoggerRun(run + "logger1/", lines, 1);
    const double bare = std::min(bareBefore, BareRun(run + "bare2/", lines, false));
    const double checked = BareRun(run + "checked/", lines, true);
    const double logger4 = LoggerRun(run + "logger4/", lines, 4);
    std::printf(
        "run %d: logger 1 thread %.3f s (%.0f lines/s), bare %.3f s (%.3f before), 4 threads "
        "%.3f s\n",
        r + 1, logger1, lines / logger1, bare, bareBefore, logger4);
    ratios.push_back(logger1 / bare);
    checkedRatios.push_back(logger1 / checked);
    threadRatios.push_back(logger4 / logger1);
    std::error_code ec;
    std::filesystem::remove_all(run + "logger1", ec);
    std::filesystem::remove_all(run + "bare1", ec);
    std::filesystem::remove_all(run + "bare2", ec);
    std::filesystem::remove_all(run + "checked", ec);
    std::filesystem::remove_all(run + "logger4", ec);
  }
  std::printf("lines:                               %d\n", lines);
  std::printf("logger / bare, one thread (median):  %.2f  (goal <= 1.30)\n", Median(ratios));
  std::printf("logger / bare with stat (median):     %.2f\n", Median(checkedRatios));
  std::printf("4 threads / 1 thread, time (median): %.2f  (goal <= 1.00)\n", Median(threadRatios));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
