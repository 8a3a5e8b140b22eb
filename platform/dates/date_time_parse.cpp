/*
 * Reads dates and times from text under a TFormatSettings record. A Scanner holds one position in
 * the text; ScanDate and ScanTime consume a date or a time from it, skipping blanks and matching
 * the record's separators, then encode the result with TryEncodeDate or TryEncodeTime. The public
 * Try functions succeed only when the scan reaches the end of the text. TryStrToDateTime reads a
 * date with an optional time and otherwise retries the whole text as a time alone; the Str forms
 * raise EConvertError where the Try forms return false.
 */
#include "platform/dates/date_time_parse.h"

#include <cctype>

#include "platform/dates/clock.h"
#include "platform/rtl/exceptions.h"
#include "platform/text/strings.h"

namespace platform {
namespace {

class Scanner {
 public:
  explicit Scanner(const std::string& s) : fS(s) {}

  bool AtEnd() const { return fPos >= fS.size(); }

  void SkipBlanks() {
    while (fPos < fS.size() && fS[fPos] == ' ') ++fPos;
  }
  void SkipToDigit() {
    while (fPos < fS.size() && !std::isdigit(static_cast<unsigned char>(fS[fPos]))) ++fPos;
  }

  // Digits after optional blanks; `length` counts them (for the year rule).
  bool Number(int& value, int& length) {
    SkipBlanks();
    size_t start = fPos;
    long long n = 0;
    while (fPos < fS.size() && std::isdigit(static_cast<unsigned char>(fS[fPos]))) {
      n = n * 10 + (fS[fPos] - '0');
      // Checking after each digit keeps n at most 999999, so the cast to int below cannot lose
      // digits.
      if (n > 99999) return false;  // no part of a date or time is this long
      ++fPos;
    }
    if (fPos == start) return false;
    value = static_cast<int>(n);
    // Leading zeros count, so "05" has length 2 and takes the two-digit year rule.
    length = static_cast<int>(fPos - start);
    return true;
  }

  // A separator after optional blanks; an empty separator never matches.
  // Blanks around the separator are skipped like any others, so ". " also
  // matches the "." that ends a date such as "2025. 02. 01.".
  bool Text(const std::string& what) {
    // Restoring the saved position on failure means a failed match consumes none of the blanks it
    // skipped.
    size_t save = fPos;
    SkipBlanks();
    const size_t first = what.find_first_not_of(' ');
    // Blanks are trimmed from the separator. For ". ", the core "." matches directly after "2025",
    // and the next Number skips the blank.
    const std::string core = first == std::string::npos
                                 ? what
                                 : what.substr(first, what.find_last_not_of(' ') + 1 - first);
    if (!core.empty() && fS.compare(fPos, core.size(), core) == 0) {
      fPos += core.size();
      return true;
    }
    fPos = save;
    return false;
  }

  // Unlike Text, `what` is not trimmed, and the match is decided by StartsText on the rest of the
  // text.
  bool TextNoCase(const std::string& what) {
    size_t save = fPos;
    SkipBlanks();
    if (!what.empty() && StartsText(what, fS.substr(fPos))) {
      fPos += what.size();
      return true;
    }
    fPos = save;
    return false;
  }

 private:
  // This is a reference to the caller's text, so a Scanner must not outlive the string it was
  // built on.
  const std::string& fS;
  size_t fPos = 0;
};

// The order of year ('Y'), month ('M') and day ('D') in a short date format,
// by the first letter of each outside quotes; a field the format lacks
// follows the others.
std::string FieldOrder(const std::string& shortDateFormat) {
  // For example, "dd.MM.yyyy" gives "DMY", "M/d/yyyy" gives "MDY", and "yyyy-MM" gives "YM" with
  // "D" appended. Minutes ('n') and hours are not fields here.
  std::string order;
  for (size_t i = 0; i < shortDateFormat.size(); ++i) {
    const char c = shortDateFormat[i];
    if (c == '"' || c == '\'') {
      const size_t end = shortDateFormat.find(c, i + 1);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    const char field = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((field == 'Y' || field == 'M' || field == 'D') && order.find(field) == std::string::npos)
      order += field;
  }
  for (char field : {'M', 'D', 'Y'})
    if (order.find(field) == std::string::npos) order += field;
  return order;
}

int ExpandTwoDigitYear(int year, int currentYear, int window) {
  // With currentYear 2025 and window 50, centuryBase is 1975: 80 becomes 1980 and 30 becomes 1930,
  // then 2030. The result lands in centuryBase..centuryBase+99; with window 0 it is simply the
  // current century.
  const int centuryBase = currentYear - window;
  year += centuryBase / 100 * 100;
  if (window > 0 && year < centuryBase) year += 100;
  return year;
}

bool ScanDate(Scanner& sc, TDateTime& date, const TFormatSettings& fs) {
  // Any text before the first digit, such as a day name, is passed over.
  sc.SkipToDigit();
  int numbers[3], lengths[3];
  if (!sc.Number(numbers[0], lengths[0]) || !sc.Text(fs.DateSeparator) ||
      !sc.Number(numbers[1], lengths[1]))
    return false;
  int currentYear, m0, d0;
  // The clock's current year fills in a missing year and anchors the two-digit expansion.
  DecodeDate(Date(), currentYear, m0, d0);
  const std::string order = FieldOrder(fs.ShortDateFormat);
  // yearLength starts at 4, so the current year used for a day-and-month date is never expanded.
  int y = currentYear, m = 0, d = 0, yearLength = 4;
  if (sc.Text(fs.DateSeparator)) {
    if (!sc.Number(numbers[2], lengths[2])) return false;
    for (size_t k = 0; k < 3; ++k) {
      // With order "MDY", "03/04/2025" gives m=3, d=4, y=2025.
      if (order[k] == 'Y') y = numbers[k], yearLength = lengths[k];
      if (order[k] == 'M') m = numbers[k];
      if (order[k] == 'D') d = numbers[k];
    }
  } else {
    // Day and month alone, in their order: the current year.
    const bool dayFirst = order.find('D') < order.find('M');
    d = numbers[dayFirst ? 0 : 1];
    m = numbers[dayFirst ? 1 : 0];
  }
  // One trailing separator is allowed, as in "2025. 02. 01.".
  sc.Text(fs.DateSeparator);
  sc.SkipBlanks();
  // "1/2/25" under "M/d/yyyy" gives year 2025. "0025" has four digits and stays year 25.
  if (yearLength <= 2) y = ExpandTwoDigitYear(y, currentYear, fs.TwoDigitYearCenturyWindow);
  return TryEncodeDate(y, m, d, date);
}

bool ScanAmPm(Scanner& sc, const TFormatSettings& fs, int& baseHour) {
  // The 12-hour clock needs both strings; if either is empty, no AM/PM text is recognised.
  if (fs.TimeAMString.empty() || fs.TimePMString.empty()) return false;
  if (sc.TextNoCase(fs.TimeAMString)) {
    baseHour = 0;
    return true;
  }
  if (sc.TextNoCase(fs.TimePMString)) {
    baseHour = 12;
    return true;
  }
  return false;
}

bool ScanTime(Scanner& sc, TDateTime& time, const TFormatSettings& fs) {
  int baseHour = -1;
  // The marker may come before the hour; it is looked for again after the numbers only if it was
  // not found first.
  ScanAmPm(sc, fs, baseHour);
  int hour, minute = 0, second = 0, msec = 0, len;
  if (!sc.Number(hour, len)) return false;
  if (sc.Text(fs.TimeSeparator)) {
    if (!sc.Number(minute, len)) return false;
    if (sc.Text(fs.TimeSeparator)) {
      if (!sc.Number(second, len)) return false;
      // Milliseconds are read as a plain number, so ".5" gives 5 and ".500" gives 500.
      if (sc.Text(fs.DecimalSeparator) && !sc.Number(msec, len)) return false;
    }
  }
  if (baseHour < 0) ScanAmPm(sc, fs, baseHour);
  if (baseHour >= 0) {
    // On the 12-hour clock the hour must be 1..12: 12 AM becomes 0, 12 PM becomes 12 and 1 PM
    // becomes 13.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += baseHour;
  }
  sc.SkipBlanks();
  return TryEncodeTime(hour, minute, second, msec, time);
}

}  // namespace

bool TryStrToDate(const std::string& text, TDateTime& value, const TFormatSettings& settings) {
  Scanner sc(text);
  TDateTime date;
  if (!ScanDate(sc, date, settings) || !sc.AtEnd()) return false;
  value = date;
  return true;
}

bool TryStrToTime(const std::string& text, TDateTime& value, const TFormatSettings& settings) {
  Scanner sc(text);
  TDateTime time;
  if (!ScanTime(sc, time, settings) || !sc.AtEnd()) return false;
  value = time;
  return true;
}

bool TryStrToDateTime(const std::string& text, TDateTime& value, const TFormatSettings& settings) {
  Scanner sc(text);
  // time starts at 0, so a date alone yields midnight of that day.
  TDateTime date, time = 0;
  if (!ScanDate(sc, date, settings) || !(sc.AtEnd() || ScanTime(sc, time, settings)))
    return TryStrToTime(text, value, settings);
  // The time goes on the date's side of zero, as the date-time encoding has it.
  value = date < 0 ? date - time : date + time;
  return true;
}

TDateTime StrToDate(const std::string& text, const TFormatSettings& settings) {
  TDateTime v;
  // The message quotes the original text.
  if (!TryStrToDate(text, v, settings)) throw EConvertError("'" + text + "' is not a valid date");
  return v;
}

TDateTime StrToDate(const std::string& text) { return StrToDate(text, FormatSettings()); }

TDateTime StrToTime(const std::string& text, const TFormatSettings& settings) {
  TDateTime v;
  if (!TryStrToTime(text, v, settings)) throw EConvertError("'" + text + "' is not a valid time");
  return v;
}

TDateTime StrToTime(const std::string& text) { return StrToTime(text, FormatSettings()); }

}  // namespace platform
