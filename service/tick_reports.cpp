#include "service/tick_reports.h"

TTickReports::TTick::TTick(TTickReports& reports) : fReports(reports) {
  fReports.fPrevious.swap(fReports.fCurrent);
  fReports.fCurrent.clear();
  fReports.fInTick = true;
}

TTickReports::TTick::~TTick() { fReports.fInTick = false; }

TTickReports::TRun::TRun(TTickReports& reports) : fReports(reports) {
  fReports.fRunPrevious.swap(fReports.fRunCurrent);
  fReports.fRunCurrent.clear();
  fReports.fInRun = true;
}

TTickReports::TRun::~TRun() { fReports.fInRun = false; }

bool TTickReports::ToStderr(const std::string& line) {
  if (!fInTick) return true;
  std::set<std::string>& previous = fInRun ? fRunPrevious : fPrevious;
  std::set<std::string>& current = fInRun ? fRunCurrent : fCurrent;
  const bool said = previous.count(line) > 0 || current.count(line) > 0;
  current.insert(line);
  return !said;
}

bool TTickReports::SayUnreadable(TStartValue which, const std::string& line) {
  std::string& said = fSaid[which];
  if (line == said) return false;
  said = line;
  return !line.empty();
}
