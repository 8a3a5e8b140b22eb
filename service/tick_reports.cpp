#include "service/tick_reports.h"

TTickReports::TTick::TTick(TTickReports& reports) : fReports(reports) {
  fReports.fPrevious.swap(fReports.fCurrent);
  fReports.fCurrent.clear();
  fReports.fInTick = true;
}

TTickReports::TTick::~TTick() { fReports.fInTick = false; }

bool TTickReports::ToStderr(const std::string& line) {
  if (!fInTick) return true;
  const bool said = fPrevious.count(line) > 0 || fCurrent.count(line) > 0;
  fCurrent.insert(line);
  return !said;
}

bool TTickReports::SayUnreadable(TStartValue which, const std::string& line) {
  std::string& said = fSaid[which];
  if (line == said) return false;
  said = line;
  return !line.empty();
}
