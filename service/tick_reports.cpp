#include "service/tick_reports.h"

TTickReports::TTick::TTick(TTickReports& reports) : fReports(reports) {
  fReports.fPrevious.swap(fReports.fCurrent);
  fReports.fCurrent.clear();
  fReports.fInTick = true;
}

TTickReports::TTick::~TTick() { fReports.fInTick = false; }

TTickReports::TRun::TRun(TTickReports& reports, std::function<void(int)> heldBack)
    : fReports(reports), fHeldBack(std::move(heldBack)) {
  fReports.fRunPrevious.swap(fReports.fRunCurrent);
  fReports.fRunCurrent.clear();
  fReports.fRunSaid = 0;
  fReports.fRunHeldBack = 0;
  fReports.fInRun = true;
}

TTickReports::TRun::~TRun() {
  fReports.fInRun = false;
  if (fReports.fRunHeldBack == 0 || !fHeldBack) return;
  // Also when the run ends by an exception: it must not escape from here.
  try {
    fHeldBack(fReports.fRunHeldBack);
  } catch (...) {
  }
}

bool TTickReports::ToStderr(const std::string& line) {
  if (fInTick) {
    std::set<std::string>& previous = fInRun ? fRunPrevious : fPrevious;
    std::set<std::string>& current = fInRun ? fRunCurrent : fCurrent;
    const bool said = previous.count(line) > 0 || current.count(line) > 0;
    current.insert(line);
    if (said) return false;
  }
  if (!fInRun) return true;
  if (fRunSaid < kRunStderrLines) {
    ++fRunSaid;
    return true;
  }
  ++fRunHeldBack;
  return false;
}

bool TTickReports::SayUnreadable(TStartValue which, const std::string& line) {
  std::string& said = fSaid[which];
  if (line == said) return false;
  said = line;
  return !line.empty();
}
