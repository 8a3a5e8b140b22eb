/*
 * Turns a click on one of the three period boxes into the new ticks, the schedule keys to write
 * and the days box state, after PeriodFromCaption has mapped the box's caption to its period.
 */
#include "editor/period_choice.h"

#include "platform/settings/settings_schema.h"

namespace schema = platform::settings_schema;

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
  // Ticked now means the choice moved here, so all three flags and SkipDaysOld are written,
  // SkipDaysOld following Hourly; otherwise Keys stays empty.
  if (tickedNow) {
    result.Keys = {{schema::kKeyHourly, schema::FlagValue(result.Hourly)},
                   {schema::kKeyDaily, schema::FlagValue(result.Daily)},
                   {schema::kKeyMonthly, schema::FlagValue(result.Monthly)},
                   {schema::kKeySkipDaysOld, schema::FlagValue(result.Hourly)}};
    result.DaysOldEnabled = !result.Hourly;
  } else if (clicked == TPeriod::Hourly) {
    // Unticking the chosen Hourly box keeps Hourly, and the days box off.
    result.DaysOldEnabled = false;
  }
  return result;
}

}  // namespace editor
