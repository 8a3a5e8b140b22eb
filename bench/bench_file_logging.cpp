// Lines per second through the logger's daily file appender, beside a bare
// loop that opens, appends and closes the same lines in plain C++. Each
// logged line opens and closes its file on purpose (lines stay whole across
// processes); the logger should stay within 1.5 times the bare loop's time.
//
// Usage: bench_file_logging [lines]   (default 200000)
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 200000;
  const std::string dir = MakeTempDir();
  const std::string text = "Processing Directory: /var/log/app/archive";

  // The logger, as the cleanup service sets it up.
  nxLogging::TNxLogger logger;
  logger.initializeFileLogging("Purgeway Service", dir + "logger/", "purgeway", 10,
                               nxLogging::NXLFS_NEWFILES);
  auto start = Clock::now();
  for (int i = 0; i < lines; ++i) logger.info("runtoday", text);
  const double loggerSecs = Seconds(start);

  // The same lines, formatted beforehand, through a bare open/append/close.
  nxLogging::TNxLogFormaterDefault formater;
  std::vector<std::string> prepared;
  prepared.reserve(lines);
  for (int i = 0; i < lines; ++i) {
    nxLogging::TNxLoggerMessage m("Purgeway Service", "1", "root", nxLogging::NXLL_INFO,
                                  "runtoday", text, "none", "", nullptr);
    prepared.push_back(formater.formatMessage(m) + "\r\n");
  }
  std::filesystem::create_directories(dir + "bare");
  const std::string bareFile = dir + "bare/purgeway.nxlog";
  start = Clock::now();
  for (const std::string& line : prepared) {
    int fd = open(bareFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      std::perror("bare write");
      return 1;
    }
    close(fd);
  }
  const double bareSecs = Seconds(start);

  std::printf("lines:             %d\n", lines);
  std::printf("logger:            %.3f s, %.0f lines/s\n", loggerSecs, lines / loggerSecs);
  std::printf("bare open/append:  %.3f s, %.0f lines/s\n", bareSecs, lines / bareSecs);
  std::printf("logger / bare:     %.2f\n", loggerSecs / bareSecs);

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
