#pragma once
// Captures what this process writes to its standard error while it lives,
// in a file. The event log's journal check follows the swap both ways, so a
// test sees the lines as they go to that file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/service/event_log.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class TStderrCapture {
 public:
  explicit TStderrCapture(const std::string& file) : fFile(file) {
    fflush(stderr);
    fSaved = dup(STDERR_FILENO);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
    platform::RecheckStderrIsJournal();
  }
  ~TStderrCapture() { Restore(); }
  TStderrCapture(const TStderrCapture&) = delete;
  TStderrCapture& operator=(const TStderrCapture&) = delete;

  // What was written so far; the capture goes on.
  std::string Peek() const { return ReadFileBytes(fFile); }
  // What was written; stderr is restored.
  std::string Text() {
    Restore();
    return ReadFileBytes(fFile);
  }

 private:
  void Restore() {
    if (fSaved < 0) return;
    dup2(fSaved, STDERR_FILENO);
    close(fSaved);
    fSaved = -1;
    platform::RecheckStderrIsJournal();
  }
  std::string fFile;
  int fSaved = -1;
};

}  // namespace testsupport
