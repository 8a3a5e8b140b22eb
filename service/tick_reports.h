#pragma once
// Which error lines of the run tick are said again. The service re-reads its
// settings every 30 seconds, so an error that nothing changes would otherwise
// reach the terminal or the journal thousands of times a day.
// - Stderr: an error or warning line written during a tick goes out unless
//   the previous tick wrote the same line (or this tick already did). So it
//   comes again when it changes, or after a tick without it. A line written
//   during a cleanup run is compared with the previous run's instead: the
//   ticks between two runs do not look at the folders, so they do not clear
//   it. The daily log file still gets every tick's lines. Lines written
//   outside a tick (start, stop) always go out.
// - One cleanup run sends at most kRunStderrLines lines to stderr: a tree
//   that a user filled with unreadable folders would otherwise flood the
//   journal on every run. The lines held back are counted, and the run's end
//   hands the count on, for one line that points to the log file.
// - Some lines are said at all, in the log file and on stderr, once while
//   they last (SayOnce): an unreadable start date or time once per value,
//   again when the value changes or after a tick that read the value or
//   found it missing; a missing settings file, or one that keeps changing,
//   once until a tick finds it otherwise.
//
// Memory: the lines are remembered as 64-bit hashes, not as text, since a
// run's lines may name tens of thousands of long paths that a user made. A
// run's hashes are kept until the run after it has ended, then dropped. Two
// lines with the same hash count as one: the second would only miss stderr,
// which the per-run cap can make it miss as well, and the log file keeps
// every line.
//
// Threads: none of its own. The service module owns it and uses it only from
// the thread that runs the ticks, like the rest of its state.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

class TTickReports {
 public:
  // Marks the lines written while it lives as those of one tick.
  class TTick {
   public:
    explicit TTick(TTickReports& reports);
    ~TTick();
    TTick(const TTick&) = delete;
    TTick& operator=(const TTick&) = delete;

   private:
    TTickReports& fReports;
  };

  // Marks the lines written while it lives, inside a tick, as those of one
  // cleanup run. When it ends, `heldBack` (if set) gets the number of lines
  // the cap kept from stderr, if there were any.
  class TRun {
   public:
    explicit TRun(TTickReports& reports, std::function<void(int)> heldBack = {});
    ~TRun();
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

   private:
    TTickReports& fReports;
    std::function<void(int)> fHeldBack;
  };

  static constexpr int kRunStderrLines = 100;

  // True when `line`, an error or a warning being logged now, should also
  // go to stderr.
  bool ToStderr(const std::string& line);

  // The lines said once while they last.
  enum TOnce { kTime, kDate, kSettingsMissing, kSettingsChanging, kOnceCount };
  // `line`: the line for the state found now, or empty when nothing is
  // wrong. True when `line` is to be logged now.
  bool SayOnce(TOnce which, const std::string& line);

 private:
  using THashes = std::unordered_set<uint64_t>;
  static uint64_t Hash(const std::string& line);

  bool fInTick = false;
  THashes fPrevious;  // stderr lines of the previous tick
  THashes fCurrent;   // stderr lines of this tick so far
  bool fInRun = false;
  THashes fRunPrevious;           // stderr lines of the previous run, while a run compares
  THashes fRunCurrent;            // stderr lines of this run, or of the last one
  int fRunSaid = 0;               // lines of this run sent to stderr
  int fRunHeldBack = 0;           // lines of this run kept from stderr by the cap
  std::string fSaid[kOnceCount];  // the line last said, per kind
};
