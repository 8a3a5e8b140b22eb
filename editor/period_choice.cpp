#include "editor/period_choice.h"

namespace editor {

std::optional<TPeriod> PeriodFromCaption(const std::string& caption) {
  if (caption == "Hourly") return TPeriod::Hourly;
  if (caption == "Daily") return TPeriod::Daily;
  if (caption == "Monthly") return TPeriod::Monthly;
  return std::nullopt;
}

TPeriodClick PeriodClicked(TPeriod clicked, bool tickedNow) {
  TPeriodClick result;
  result.Hourly = clicked == TPeriod::Hourly;
  result.Daily = clicked == TPeriod::Daily;
  result.Monthly = clicked == TPeriod::Monthly;
  if (tickedNow) {
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    result.Keys = {{"Hourly", flag(result.Hourly)},
                   {"Daily", flag(result.Daily)},
                   {"Monthly", flag(result.Monthly)},
                   {"skipdaysold", flag(result.Hourly)}};
    result.DaysOldEnabled = !result.Hourly;
  } else if (clicked == TPeriod::Hourly) {
    // Unticking the chosen Hourly box keeps Hourly, and the days box off.
    result.DaysOldEnabled = false;
  }
  return result;
}

}  // namespace editor
