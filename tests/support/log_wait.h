#pragma once
// Waiting for a line in a log folder without sleeping: an inotify descriptor
// on the folder wakes the wait whenever a log file changes.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace testsupport {

// Every file of the folder, one after the other.
inline std::string AllLogs(const std::string& dir) {
  std::string text;
  for (const auto& e : std::filesystem::directory_iterator(dir)) text += ReadFileBytes(e.path());
  return text;
}

// True once the folder's files hold `needle`; false after 20 s without it.
inline bool WaitForLog(int inotifyFd, const std::string& dir, const std::string& needle) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (AllLogs(dir).find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{inotifyFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char buf[4096];
      (void)!read(inotifyFd, buf, sizeof buf);
    }
  }
  return true;
}

}  // namespace testsupport
