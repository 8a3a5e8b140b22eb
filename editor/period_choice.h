#pragma once
// The rule behind the three period boxes (Hourly, Daily, Monthly), which act
// as one choice: clicking the chosen box keeps it chosen, clicking another
// moves the choice, and the keys change only when the choice moves. Hourly
// runs do not filter by age, so the days box is off exactly for Hourly.
#include <optional>
#include <string>
#include <vector>

namespace editor {

enum class TPeriod { Hourly, Daily, Monthly };

// The period a box's caption names ("Hourly", "Daily", "Monthly"), if any.
std::optional<TPeriod> PeriodFromCaption(const std::string& caption);

struct TPeriodClick {
  // Keys of "schedule" to write, in order (empty when the choice stays).
  std::vector<std::pair<std::string, std::string>> Keys;
  bool Hourly = false;
  bool Daily = false;
  bool Monthly = false;
  // The days box's new enabled state; none leaves it as it is.
  std::optional<bool> DaysOldEnabled;
};

// What a click on `clicked` does, the box showing `tickedNow` after it.
TPeriodClick PeriodClicked(TPeriod clicked, bool tickedNow);

}  // namespace editor
