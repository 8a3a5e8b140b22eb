/*
 * Carries out the stderr and once-only rules the header describes. TTick and TRun are scope
 * guards: each constructor moves the current hash set into the previous one, starts an empty
 * current set and raises its flag, and ToStderr picks the run's or the tick's pair of sets by
 * those flags. Outside a tick the hash check is skipped and, inside a run, only the cap applies.
 */
#include "service/tick_reports.h"

TTickReports::TTick::TTick(TTickReports& reports) : fReports(reports) {
  fReports.fPrevious = std::move(fReports.fCurrent);
  fReports.fCurrent = {};
  fReports.fInTick = true;
}

TTickReports::TTick::~TTick() { fReports.fInTick = false; }

TTickReports::TRun::TRun(TTickReports& reports, std::function<void(int)> heldBack)
    : fReports(reports), fHeldBack(std::move(heldBack)) {
  fReports.fRunPrevious = std::move(fReports.fRunCurrent);
  fReports.fRunCurrent = {};
  fReports.fRunSaid = 0;
  fReports.fRunHeldBack = 0;
  fReports.fInRun = true;
}

TTickReports::TRun::~TRun() {
  fReports.fInRun = false;
  // Compared with this run, the run before has served.
  fReports.fRunPrevious = {};
  if (fReports.fRunHeldBack == 0 || !fHeldBack) return;
  // Also when the run ends by an exception: it must not escape from here.
  try {
    fHeldBack(fReports.fRunHeldBack);
  } catch (...) {
  }
}

bool TTickReports::ToStderr(const std::string& line) {
  if (fInTick) {
    const THashes& previous = fInRun ? fRunPrevious : fPrevious;
    THashes& current = fInRun ? fRunCurrent : fCurrent;
    const uint64_t hash = Hash(line);
    const bool first = current.insert(hash).second;
    // A repeat within this tick still returns false here, since insert reports it as not first.
    if (!first || previous.count(hash) > 0) return false;
  }
  if (!fInRun) return true;
  if (fRunSaid < kRunStderrLines) {
    ++fRunSaid;
    return true;
  }
  ++fRunHeldBack;
  return false;
}

bool TTickReports::SayOnce(TOnce which, const std::string& line) {
  std::string& said = fSaid[which];
  // An empty line clears the remembered one, so the same error found again after a clean look is
  // said anew.
  if (line == said) return false;
  said = line;
  return !line.empty();
}

uint64_t TTickReports::Hash(const std::string& line) { return std::hash<std::string>{}(line); }
