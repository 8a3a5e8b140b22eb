/*
 * Formats a TDateTime by walking a format string. The Formatter constructor decodes the value once
 * into its fields. Append then upper-cases each format character and looks up a handler with
 * HandlerFor; the handler appends its text and returns how many format characters it used. Nested
 * formats ("ddddd", "t", "c" and the empty format) recurse into Append with a depth count that
 * stops after two levels. Names come from the settings, with English names as the fallback when a
 * setting is empty.
 */
#include "platform/dates/date_time_format.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace platform {
namespace {

const char* const kEnglishShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kEnglishLongMonths[12] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
const char* const kEnglishShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kEnglishLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};

// An empty localized name falls back to the English table entry.
std::string NameOr(const std::string& name, const char* fallback) {
  return name.empty() ? std::string(fallback) : name;
}

// Pads with zeros up to digits but never cuts. For example, 2024 with 2 digits stays "2024".
void AppendNumber(std::string& out, int value, int digits) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < digits) out.append(digits - s.size(), '0');
  out += s;
}

// The format's own tokens are ASCII; compared in place, since this runs for
// every log line.
bool StartsWithNoCase(const std::string& s, size_t pos, const char* what) {
  // When pos equals size, the compare starts at the terminating NUL, so a non-empty token cannot
  // match there.
  return pos <= s.size() && strncasecmp(s.c_str() + pos, what, std::strlen(what)) == 0;
}

// True when the format holds an AM/PM token outside quotes, which switches
// "h"/"hh" to the 12-hour clock.
bool HasAmPm(const std::string& fmt) {
  for (size_t k = 0; k < fmt.size(); ++k) {
    // Quoted text is skipped. An unclosed quote makes the rest of the format quoted, so no AM/PM
    // token is found.
    if (fmt[k] == '"' || fmt[k] == '\'') {
      size_t end = fmt.find(fmt[k], k + 1);
      if (end == std::string::npos) return false;
      k = end;
      continue;
    }
    if (StartsWithNoCase(fmt, k, "am/pm") || StartsWithNoCase(fmt, k, "a/p") ||
        StartsWithNoCase(fmt, k, "ampm"))
      return true;
  }
  return false;
}

// The length of the run of `fmt[i]`, letters matched without regard to case.
size_t RunAt(const std::string& fmt, size_t i) {
  // Passing the char as unsigned char keeps toupper defined for bytes above 127.
  const int starter = std::toupper(static_cast<unsigned char>(fmt[i]));
  size_t count = 1;
  while (i + count < fmt.size() &&
         std::toupper(static_cast<unsigned char>(fmt[i + count])) == starter)
    ++count;
  return count;
}

class Formatter {
 public:
  Formatter(TDateTime value, const TFormatSettings& fs) : fValue(value), fFs(fs) {
    // Outside years 1..9999 (or not a number) there is no calendar date:
    // print zeros rather than index the name tables with garbage. The range
    // is that of the value rounded to the millisecond, as it is printed.
    int64_t msecs = 0;
    if (TryCalendarMSecs(value, msecs)) {
      DecodeDate(value, fYear, fMonth, fDay);
      DecodeTime(value, fHour, fMinute, fSecond, fMsec);
    } else {
      fValue = 0;
      // fMonth = 1 and fValue = 0 keep the name lookups and DayOfWeek within range.
      fYear = 0, fMonth = 1, fDay = 0, fHour = fMinute = fSecond = fMsec = 0;
    }
  }

  void Append(const std::string& fmt, int depth);
  std::string Result() const { return fOut; }

 private:
  // One handler per token family: appends the token at fmt[i] and returns
  // how many characters of the format it took.
  struct Token {
    const std::string& fmt;
    size_t at;
    int depth;
  };
  using Handler = size_t (Formatter::*)(const Token&);
  static Handler HandlerFor(char token);

  size_t Year(const Token& t) {
    const size_t run = RunAt(t.fmt, t.at);
    // One or two letters print the last two digits: 2024 becomes "24". Three or more print four
    // digits, so "yyy" also gives "2024".
    AppendNumber(fOut, run <= 2 ? fYear % 100 : fYear, run <= 2 ? 2 : 4);
    return run;
  }
  size_t Month(const Token& t) {
    const size_t run = RunAt(t.fmt, t.at);
    // "m" and "mm" print the number, "mmm" the short name, and four or more letters the long name.
    if (run <= 2)
      AppendNumber(fOut, fMonth, static_cast<int>(run));
    else if (run == 3)
      fOut += NameOr(fFs.ShortMonthNames[fMonth - 1], kEnglishShortMonths[fMonth - 1]);
    else
      fOut += NameOr(fFs.LongMonthNames[fMonth - 1], kEnglishLongMonths[fMonth - 1]);
    return run;
  }
  size_t Day(const Token& t) {
    const size_t run = RunAt(t.fmt, t.at);
    // Shifted to a 0-based index into the seven-entry day tables.
    const int dow = DayOfWeek(fValue) - 1;
    if (run <= 2)
      AppendNumber(fOut, fDay, static_cast<int>(run));
    else if (run == 3)
      fOut += NameOr(fFs.ShortDayNames[dow], kEnglishShortDays[dow]);
    else if (run == 4)
      fOut += NameOr(fFs.LongDayNames[dow], kEnglishLongDays[dow]);
    else
      Append(run == 5 ? fFs.ShortDateFormat : fFs.LongDateFormat, t.depth + 1);
    return run;
  }
  size_t Hour(const Token& t) {
    const size_t run = RunAt(t.fmt, t.at);
    int hour = fHour;
    // Scans the whole current format each time. On the 12-hour clock, 13 becomes 1 and 0 becomes
    // 12.
    if (HasAmPm(t.fmt)) {
      hour %= 12;
      if (hour == 0) hour = 12;
    }
    AppendNumber(fOut, hour, run >= 2 ? 2 : 1);
    return run;
  }
  size_t Minute(const Token& t) { return Number(t, fMinute, 2); }
  size_t Second(const Token& t) { return Number(t, fSecond, 2); }
  size_t Msec(const Token& t) { return Number(t, fMsec, 3); }
  // One letter prints without leading zeros; `digits` letters or more pad.
  size_t Number(const Token& t, int value, size_t digits) {
    const size_t run = RunAt(t.fmt, t.at);
    // For example, "n" for minute 5 gives "5" and "nn" gives "05". "zz" for 7 ms gives "7",
    // because a run of 2 is shorter than 3.
    AppendNumber(fOut, value, run >= digits ? static_cast<int>(digits) : 1);
    return run;
  }
  size_t Time(const Token& t) {
    const size_t run = RunAt(t.fmt, t.at);
    // "t" embeds the short time format, and "tt" or longer embeds the long time format.
    Append(run == 1 ? fFs.ShortTimeFormat : fFs.LongTimeFormat, t.depth + 1);
    return run;
  }
  size_t General(const Token& t) {
    AppendGeneral(t.depth);
    // The whole run is consumed, so "cc" produces the general text only once.
    return RunAt(t.fmt, t.at);
  }
  // "am/pm" and "a/p" print their own letters, in the format's case.
  size_t AmPm(const Token& t) {
    const bool pm = fHour >= 12;
    if (StartsWithNoCase(t.fmt, t.at, "am/pm")) {
      // Copies the letters from the format itself. For example, "AM/PM" at 15:00 copies "PM" from
      // offset 3, and "am/pm" gives "pm".
      fOut.append(t.fmt, t.at + (pm ? 3 : 0), 2);
      return 5;
    }
    if (StartsWithNoCase(t.fmt, t.at, "a/p")) {
      fOut.append(t.fmt, t.at + (pm ? 2 : 0), 1);
      return 3;
    }
    if (StartsWithNoCase(t.fmt, t.at, "ampm")) {
      fOut += pm ? fFs.TimePMString : fFs.TimeAMString;
      return 4;
    }
    // An 'A' that starts none of the three tokens is printed as is.
    return Literal(t);
  }
  size_t DateSeparator(const Token&) {
    fOut += fFs.DateSeparator;
    return 1;
  }
  size_t TimeSeparator(const Token&) {
    fOut += fFs.TimeSeparator;
    return 1;
  }
  size_t Quoted(const Token& t) {
    // Looks for the closing quote of the same kind; an unclosed quote takes the rest of the
    // format. The count includes both quotes, so 'ab' uses 4 characters.
    size_t end = t.fmt.find(t.fmt[t.at], t.at + 1);
    if (end == std::string::npos) end = t.fmt.size();
    fOut.append(t.fmt, t.at + 1, end - t.at - 1);
    return end < t.fmt.size() ? end - t.at + 1 : end - t.at;
  }
  size_t Literal(const Token& t) {
    fOut += t.fmt[t.at];
    return 1;
  }

  // Used for "c" and for an empty format: the short date, then the long time unless the time is
  // exactly 00:00:00.000.
  void AppendGeneral(int depth) {
    Append(fFs.ShortDateFormat, depth + 1);
    if (fHour != 0 || fMinute != 0 || fSecond != 0 || fMsec != 0) {
      fOut += ' ';
      Append(fFs.LongTimeFormat, depth + 1);
    }
  }

  TDateTime fValue;
  const TFormatSettings& fFs;
  int fYear, fMonth, fDay, fHour, fMinute, fSecond, fMsec;
  std::string fOut;
};

Formatter::Handler Formatter::HandlerFor(char token) {
  // Characters not in the table, digits and spaces among them, print literally. Letters were
  // upper-cased before the lookup.
  static const struct {
    char token;
    Handler handler;
  } kTable[] = {
      {'Y', &Formatter::Year},          {'M', &Formatter::Month},
      {'D', &Formatter::Day},           {'H', &Formatter::Hour},
      {'N', &Formatter::Minute},        {'S', &Formatter::Second},
      {'Z', &Formatter::Msec},          {'T', &Formatter::Time},
      {'C', &Formatter::General},       {'A', &Formatter::AmPm},
      {'/', &Formatter::DateSeparator}, {':', &Formatter::TimeSeparator},
      {'\'', &Formatter::Quoted},       {'"', &Formatter::Quoted},
  };
  for (const auto& entry : kTable)
    if (entry.token == token) return entry.handler;
  return &Formatter::Literal;
}

void Formatter::Append(const std::string& fmt, int depth) {
  // Nested formats (short date inside "c") go two levels deep at most, so
  // a settings record that names itself cannot loop.
  if (depth > 2) return;
  if (fmt.empty()) {
    // An empty format, including an empty nested one, means the general date and time.
    AppendGeneral(depth);
    return;
  }
  char lastLetter = ' ';
  for (size_t i = 0; i < fmt.size();) {
    char token = static_cast<char>(std::toupper(static_cast<unsigned char>(fmt[i])));
    if (token >= 'A' && token <= 'Z') {
      // lastLetter tracks letters only, so the ':' in "hh:mm" does not break the link. An M after
      // a D, as in "dd.mm", still means month.
      if (token == 'M' && lastLetter == 'H') token = 'N';  // "h:mm" means minutes
      lastLetter = token;
    }
    // The handler's return value moves i past the characters it used.
    i += (this->*HandlerFor(token))(Token{fmt, i, depth});
  }
}

}  // namespace

std::string FormatDateTime(const std::string& format, TDateTime value,
                           const TFormatSettings& settings) {
  Formatter f(value, settings);
  f.Append(format, 0);
  return f.Result();
}

std::string FormatDateTime(const std::string& format, TDateTime value) {
  // Uses the process-wide FormatSettings().
  return FormatDateTime(format, value, FormatSettings());
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
  // "ddddd" embeds the settings' short date format.
  return FormatDateTime("ddddd", value, settings);
}

std::string DateToStr(TDateTime value) { return DateToStr(value, FormatSettings()); }

}  // namespace platform
