#pragma once
// When a read of the settings file may be used. A script or editor that
// rewrites the file in place leaves it half-written for a moment, and a tick
// that read it then would act on half the settings (an extension "lo" while
// "log" is being written). So a read is used only when
// - the file did not change while it was read (the same TFileVersion before
//   and after), and
// - it has stood unchanged for at least a second: its last change (the later
//   of its modification and change times) lies that far back by the process
//   clock, or this watch saw the very same version at a look that far back.
//   The second way is for times that lie in the future (the clock was set
//   back): such a file is used at the next look, normally the next tick.
// A read that is not used changes nothing; the caller keeps what it has and
// reads again at its next look. A missing file is nothing to wait for.
//
// Threads: none of its own; its one owner calls it from one thread at a time.
#include <cstdint>

#include "platform/files/file_read.h"

class TSettingsWatch {
 public:
  static constexpr int64_t kQuietMs = 1000;      // how long a file must stand still
  static constexpr int64_t kChangingMs = 60000;  // unused that long: worth saying

  // One read of the file: its version before and after reading, at `now`
  // (real time, from the process clock). True when the read may be used.
  bool Use(const platform::TFileVersion& before, const platform::TFileVersion& after,
           const timespec& now);
  // The file is missing: its settings are none, used at once.
  void Missing();
  // True when no read has been used for kChangingMs or more, by the clock at
  // the last look.
  bool KeepsChanging() const;

  // How long the file must stand still; 0 asks only that the read itself
  // saw no change. A test aid: a fake clock placed in the past finds every
  // file written now in its future.
  int64_t quietMs = kQuietMs;

 private:
  bool fSeen = false;
  platform::TFileVersion fLast;  // the version of the last look
  int64_t fLastSince = 0;        // ns since the epoch: when fLast was first seen
  bool fWaiting = false;         // the last look's read was not used
  int64_t fWaitingSince = 0;     // ns: the first unused look of the stretch
  int64_t fLastLook = 0;         // ns: the last look
};
