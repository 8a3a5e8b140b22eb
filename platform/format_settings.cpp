/*
 * Builds date and time settings from the C library's locale, formats TDateTime values from token
 * formats, and reads dates, times and integers back. LocaleFormatSettings expands and converts the
 * locale's strftime formats into tokens, checks through DateReadsBack that a formatted date parses
 * again, and fills names and separators from nl_langinfo. FormatSettings builds that result once,
 * on first use. Formatter walks a token format and appends to its own string. Scanner walks an
 * input with one position, which Text and TextNoCase restore when they do not match.
 */
#include "platform/format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/exceptions.h"

namespace platform {
namespace {

// Used by NameOr when the locale gives an empty name; index 0 is January and Sunday, as in the
// locale tables filled below.
const char* const kEnglishShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kEnglishLongMonths[12] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
const char* const kEnglishShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kEnglishLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};

// ---- locale formats -------------------------------------------------------

// Expands the composite strftime conversions so the converter below only
// meets the simple ones.
std::string ExpandComposites(const std::string& fmt, int depth = 0) {
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    // Past depth 2 the text is copied as it stands, so composites nested deeper stay unexpanded; a
    // '%' as the last character is copied too.
    if (fmt[i] != '%' || i + 1 >= fmt.size() || depth > 2) {
      out += fmt[i];
      continue;
    }
    size_t j = i + 1;
    // glibc flags and the E/O modifiers change nothing we represent.
    while (j < fmt.size() && std::strchr("-_0^#EO", fmt[j])) ++j;
    // A '%' followed only by flags ends the output there, dropping them.
    if (j >= fmt.size()) break;
    switch (fmt[j]) {
      case 'D':
        // e.g. "%D" becomes "%m/%d/%y", which ConvertStrftime then turns into "MM/dd/yy".
        out += ExpandComposites("%m/%d/%y", depth + 1);
        break;
      case 'F':
        out += ExpandComposites("%Y-%m-%d", depth + 1);
        break;
      case 'T':
        out += ExpandComposites("%H:%M:%S", depth + 1);
        break;
      case 'R':
        out += ExpandComposites("%H:%M", depth + 1);
        break;
      case 'r':
        out += ExpandComposites("%I:%M:%S %p", depth + 1);
        break;
      default:
        out += '%';
        out += fmt[j];
        break;
    }
    i = j;
  }
  return out;
}

struct Converted {
  std::string format;
  std::string separator;  // first literal text after the first field
  std::vector<std::string> fields;  // the tokens, in order
};

// strftime conversion -> our format token; "" drops it.
std::string TokenFor(char c) {
  switch (c) {
    case 'd':
      return "dd";
    case 'e':
      return "d";
    case 'm':
      return "MM";
    case 'y':
      return "yy";
    case 'Y':
      return "yyyy";
    case 'b':
    case 'h':
      return "MMM";
    case 'B':
      return "MMMM";
    case 'a':
      return "ddd";
    case 'A':
      return "dddd";
    case 'H':
    case 'I':
      return "hh";
    case 'k':
    case 'l':
      return "h";
    case 'M':
      return "nn";
    case 'S':
      return "ss";
    case 'p':
    case 'P':
      return "AMPM";
    default:
      // Unknown conversions such as %Z give "", and the literal text around them runs together
      // into one literal.
      return "";
  }
}

Converted ConvertStrftime(const std::string& raw) {
  const std::string fmt = ExpandComposites(raw);
  Converted result;
  bool seenField = false;
  bool separatorDone = false;
  std::string literal;
  auto flushLiteral = [&]() {
    if (literal.empty()) return;
    if (seenField && !separatorDone) {
      result.separator = literal;
      separatorDone = true;
    }
    // Letters inside a literal would read as format tokens: quote them.
    bool hasLetter = false;
    for (char ch : literal)
      if (std::isalpha(static_cast<unsigned char>(ch))) hasLetter = true;
    // e.g. the literal " de " is quoted, so Formatter prints it instead of reading its "d" as a
    // day.
    result.format += hasLetter ? "\"" + literal + "\"" : literal;
    literal.clear();
  };
  // Trace for "%d.%m.%Y": "dd" is written, "." is flushed as the separator, then "MM", another "."
  // (no longer taken as separator), then "yyyy"; the result is "dd.MM.yyyy", separator ".", fields
  // dd, MM, yyyy.
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      literal += fmt[i];
      continue;
    }
    size_t j = i + 1;
    while (j < fmt.size() && std::strchr("-_0^#EO", fmt[j])) ++j;
    if (j >= fmt.size()) break;
    // "%%" (flags allowed between) adds a literal percent sign.
    if (fmt[j] == '%') {
      literal += '%';
    } else {
      std::string token = TokenFor(fmt[j]);
      if (!token.empty()) {
        // A separator only counts between two fields, not after the last.
        if (seenField)
          flushLiteral();
        else {
          // Text before the first field is written out but never taken as the separator.
          result.format += literal;
          literal.clear();
        }
        result.format += token;
        result.fields.push_back(token);
        seenField = true;
      }
    }
    i = j;
  }
  // Trailing literal text is kept but never taken as the separator.
  separatorDone = true;
  flushLiteral();
  return result;
}

void FillNamesFromLocale(TFormatSettings& fs) {
  for (int i = 0; i < 12; ++i) {
    // The month and day items are read as consecutive nl_item values from ABMON_1, MON_1, ABDAY_1
    // and DAY_1; day index 0 is Sunday, matching the English fallback tables.
    fs.ShortMonthNames[i] = nl_langinfo(static_cast<nl_item>(ABMON_1 + i));
    fs.LongMonthNames[i] = nl_langinfo(static_cast<nl_item>(MON_1 + i));
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = nl_langinfo(static_cast<nl_item>(ABDAY_1 + i));
    fs.LongDayNames[i] = nl_langinfo(static_cast<nl_item>(DAY_1 + i));
  }
  fs.TimeAMString = nl_langinfo(AM_STR);
  fs.TimePMString = nl_langinfo(PM_STR);
  // The process keeps LC_NUMERIC at "C" (see EnsureProcessLocale), so the
  // user's separators come from a locale object of their own.
  if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
    if (radix && *radix) fs.DecimalSeparator = radix;
    const char* thousands = nl_langinfo_l(THOUSEP, numeric);
    if (thousands && *thousands) fs.ThousandSeparator = thousands;
    freelocale(numeric);
  }
}

// ---- formatting -----------------------------------------------------------

constexpr TDateTime kMinDateTime = -693593;  // 0001-01-01
// Formatter decodes only values strictly between kMinDateTime - 1 and kMaxDateTime; everything
// else prints as zeros.
constexpr TDateTime kMaxDateTime = 2958466;  // 10000-01-01

// Returns a reference either to `name` or to `buffer`, so the result must be used before the next
// NameOr call overwrites the buffer.
const std::string& NameOr(const std::string& name, const char* fallback, std::string& buffer) {
  if (!name.empty()) return name;
  buffer = fallback;
  return buffer;
}

// Pads with zeros up to `digits` and never cuts: 7 with 2 digits gives "07", 2025 with 2 digits
// gives "2025".
void AppendNumber(std::string& out, int value, int digits) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < digits) out.append(digits - s.size(), '0');
  out += s;
}

bool StartsWithNoCase(const std::string& s, size_t pos, const char* what) {
  size_t n = std::strlen(what);
  if (pos + n > s.size()) return false;
  for (size_t k = 0; k < n; ++k)
    if (std::tolower(static_cast<unsigned char>(s[pos + k])) !=
        std::tolower(static_cast<unsigned char>(what[k])))
      return false;
  return true;
}

// True when the format holds an AM/PM token outside quotes, which switches
// "h"/"hh" to the 12-hour clock.
bool HasAmPm(const std::string& fmt) {
  for (size_t k = 0; k < fmt.size(); ++k) {
    // An unclosed quote makes the rest of the format literal, so no AM/PM can follow.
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

class Formatter {
 public:
  Formatter(TDateTime value, const TFormatSettings& fs) : fValue(value), fFs(fs) {
    // Outside years 1..9999 (or not a number) there is no calendar date:
    // print zeros rather than index the name tables with garbage.
    // (0001-01-01 with a time of day lies below kMinDateTime: -693593.25.)
    if (std::isfinite(value) && value > kMinDateTime - 1 && value < kMaxDateTime) {
      DecodeDate(value, fYear, fMonth, fDay);
      DecodeTime(value, fHour, fMinute, fSecond, fMsec);
    } else {
      fValue = 0;
      // Month 1 keeps the name tables indexed at 0, while day and year print as zeros.
      fYear = 0, fMonth = 1, fDay = 0, fHour = fMinute = fSecond = fMsec = 0;
    }
  }

  void Append(const std::string& fmt, int depth) {
    // Nested formats (short date inside "c") go two levels deep at most, so
    // a settings record that names itself cannot loop.
    if (depth > 2) return;
    if (fmt.empty()) {
      AppendGeneral(depth);
      return;
    }
    // lastToken lets "m" after an "h" mean minutes: in "hh:mm" the ':' is no letter, so lastToken
    // is still 'H' when 'm' arrives and it becomes 'N'.
    char lastToken = ' ';
    size_t i = 0;
    while (i < fmt.size()) {
      const char starter = fmt[i];
      char token = static_cast<char>(std::toupper(static_cast<unsigned char>(starter)));
      if (token >= 'A' && token <= 'Z') {
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      // count is how many format characters the token consumes; cases that read a run set it
      // through countRun, the others consume one.
      size_t count = 1;
      auto countRun = [&](void) {
        while (i + count < fmt.size() && std::toupper(static_cast<unsigned char>(fmt[i + count])) ==
                                             std::toupper(static_cast<unsigned char>(starter)))
          ++count;
      };
      switch (token) {
        case 'Y':
          countRun();
          // "y" or "yy" gives the last two digits; any longer run gives four, so "yyy" prints like
          // "yyyy".
          if (count <= 2)
            AppendNumber(fOut, fYear % 100, 2);
          else
            AppendNumber(fOut, fYear, 4);
          break;
        case 'M':
          countRun();
          // "m" and "mm" print the number ("mm" padded to 2), "mmm" the short name, four or more
          // the long name.
          if (count <= 2)
            AppendNumber(fOut, fMonth, static_cast<int>(count));
          else if (count == 3)
            fOut +=
                NameOr(fFs.ShortMonthNames[fMonth - 1], kEnglishShortMonths[fMonth - 1], fBuffer);
          else
            fOut += NameOr(fFs.LongMonthNames[fMonth - 1], kEnglishLongMonths[fMonth - 1], fBuffer);
          break;
        case 'D': {
          countRun();
          // dow indexes the Sunday-first day tables; "ddddd" nests the short date and six or more
          // "d" nest the long date, one level deeper.
          const int dow = DayOfWeek(fValue) - 1;
          if (count <= 2)
            AppendNumber(fOut, fDay, static_cast<int>(count));
          else if (count == 3)
            fOut += NameOr(fFs.ShortDayNames[dow], kEnglishShortDays[dow], fBuffer);
          else if (count == 4)
            fOut += NameOr(fFs.LongDayNames[dow], kEnglishLongDays[dow], fBuffer);
          else if (count == 5)
            Append(fFs.ShortDateFormat, depth + 1);
          else
            Append(fFs.LongDateFormat, depth + 1);
          break;
        }
        case 'H': {
          countRun();
          int hour = fHour;
          // HasAmPm looks at the whole format, so an AM/PM token anywhere, even after the hour,
          // switches to the 12-hour clock: hour 13 prints as 1, hour 0 as 12.
          if (HasAmPm(fmt)) {
            hour %= 12;
            if (hour == 0) hour = 12;
          }
          AppendNumber(fOut, hour, count >= 2 ? 2 : 1);
          break;
        }
        case 'N':
          countRun();
          AppendNumber(fOut, fMinute, count >= 2 ? 2 : 1);
          break;
        case 'S':
          countRun();
          AppendNumber(fOut, fSecond, count >= 2 ? 2 : 1);
          break;
        case 'Z':
          countRun();
          // "z" and "zz" print milliseconds unpadded; "zzz" or longer pads to 3 digits.
          AppendNumber(fOut, fMsec, count >= 3 ? 3 : 1);
          break;
        case 'T':
          countRun();
          // "t" is the short time; "tt" or longer is the long time.
          Append(count == 1 ? fFs.ShortTimeFormat : fFs.LongTimeFormat, depth + 1);
          break;
        case 'C':
          countRun();
          AppendGeneral(depth);
          break;
        case 'A':
          // "am/pm" and "a/p" print their own letters, in the format's case.
          if (StartsWithNoCase(fmt, i, "am/pm")) {
            // In "am/pm" characters 0..1 are the AM text and 3..4 the PM text, copied in the
            // format's own case; hour 15 with "AM/PM" appends "PM".
            fOut.append(fmt, i + (fHour >= 12 ? 3 : 0), 2);
            count = 5;
          } else if (StartsWithNoCase(fmt, i, "a/p")) {
            fOut.append(fmt, i + (fHour >= 12 ? 2 : 0), 1);
            count = 3;
          } else if (StartsWithNoCase(fmt, i, "ampm")) {
            fOut += fHour >= 12 ? fFs.TimePMString : fFs.TimeAMString;
            count = 4;
          } else {
            // A lone "a" that starts none of the three forms prints as itself.
            fOut += starter;
          }
          break;
        case '/':
          // '/' and ':' print the settings' separators, not themselves.
          fOut += fFs.DateSeparator;
          break;
        case ':':
          fOut += fFs.TimeSeparator;
          break;
        case '\'':
        case '"': {
          size_t end = fmt.find(starter, i + 1);
          if (end == std::string::npos) end = fmt.size();
          fOut.append(fmt, i + 1, end - i - 1);
          // The quoted text is copied without its quotes; count covers the closing quote when
          // there is one, else runs to the end of the format.
          count = end < fmt.size() ? end - i + 1 : end - i;
          break;
        }
        default:
          fOut += starter;
          break;
      }
      i += count;
    }
  }

  std::string Result() const { return fOut; }

 private:
  // Prints the short date and, only when the time of day is not exactly midnight, a space and the
  // long time.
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
  std::string fBuffer;
};

// ---- parsing --------------------------------------------------------------

class Scanner {
 public:
  // Keeps a reference to the text, which must outlive the scanner.
  explicit Scanner(const std::string& s) : fS(s) {}

  bool AtEnd() const { return fPos >= fS.size(); }
  size_t Pos() const { return fPos; }

  void SkipBlanks() {
    while (fPos < fS.size() && fS[fPos] == ' ') ++fPos;
  }
  // Skips any non-digit text, so a leading weekday name or a minus sign in front of a date is
  // ignored.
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
      // Stopping above 99999 also keeps n far from overflow; any longer run of digits fails the
      // whole number.
      if (n > 99999) return false;  // no part of a date or time is this long
      ++fPos;
    }
    if (fPos == start) return false;
    value = static_cast<int>(n);
    length = static_cast<int>(fPos - start);
    return true;
  }

  // A separator after optional blanks; an empty separator never matches.
  // Blanks around the separator are skipped like any others, so ". " also
  // matches the "." that ends a date such as "2025. 02. 01.".
  bool Text(const std::string& what) {
    size_t save = fPos;
    SkipBlanks();
    const size_t first = what.find_first_not_of(' ');
    // The separator is trimmed of its own blanks, so " / " matches "/" after any number of blanks.
    const std::string core =
        first == std::string::npos ? what : what.substr(first, what.find_last_not_of(' ') + 1 - first);
    if (!core.empty() && fS.compare(fPos, core.size(), core) == 0) {
      fPos += core.size();
      return true;
    }
    fPos = save;
    return false;
  }

  bool TextNoCase(const std::string& what) {
    size_t save = fPos;
    SkipBlanks();
    // Unlike Text, the whole of `what` must match, blanks included, ignoring case.
    if (!what.empty() && StartsWithNoCase(fS, fPos, what.c_str())) {
      fPos += what.size();
      return true;
    }
    fPos = save;
    return false;
  }

 private:
  const std::string& fS;
  size_t fPos = 0;
};

enum class DateOrder { MDY, DMY, YMD };

DateOrder OrderOf(const std::string& shortDateFormat) {
  // The first Y, M or D in the short date format decides the order: "dd.MM.yyyy" gives DMY, and a
  // format with none of them gives MDY.
  for (char c : shortDateFormat) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'Y':
        return DateOrder::YMD;
      case 'M':
        return DateOrder::MDY;
      case 'D':
        return DateOrder::DMY;
      default:
        break;
    }
  }
  return DateOrder::MDY;
}

bool ScanDate(Scanner& sc, TDateTime& date, const TFormatSettings& fs) {
  sc.SkipToDigit();
  int n1, n2, n3, l1, l2, l3;
  if (!sc.Number(n1, l1) || !sc.Text(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
  int currentYear, m0, d0;
  DecodeDate(Date(), currentYear, m0, d0);
  int y, m, d, yearLength;
  const DateOrder order = OrderOf(fs.ShortDateFormat);
  // Three numbers are placed by the order. With two numbers, the first is the month and the second
  // the day, except under DMY, where the first is the day; a YMD locale is read as month and day
  // too.
  if (sc.Text(fs.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    switch (order) {
      case DateOrder::MDY:
        y = n3;
        yearLength = l3;
        m = n1;
        d = n2;
        break;
      case DateOrder::DMY:
        y = n3;
        yearLength = l3;
        m = n2;
        d = n1;
        break;
      default:
        y = n1;
        yearLength = l1;
        m = n2;
        d = n3;
        break;
    }
  } else {
    // Day and month alone: the current year.
    y = currentYear;
    yearLength = 4;
    if (order == DateOrder::DMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  }
  // A separator after the last number is consumed when present, as in "2025. 02. 01.".
  sc.Text(fs.DateSeparator);
  sc.SkipBlanks();
  // Years of one or two digits are placed in a century: with current year 2025 and window 50 the
  // base is 1975, so 30 becomes 1930, which lies below the base and moves to 2030, while 80 stays
  // 1980; with window 0, 30 simply becomes 2030.
  if (yearLength <= 2) {
    const int window = fs.TwoDigitYearCenturyWindow;
    const int centuryBase = currentYear - window;
    y += centuryBase / 100 * 100;
    if (window > 0 && y < centuryBase) y += 100;
  }
  // The ranges of month and day are left to TryEncodeDate.
  return TryEncodeDate(y, m, d, date);
}

bool ScanAmPm(Scanner& sc, const TFormatSettings& fs, int& baseHour) {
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
  // AM/PM is looked for before the hour and, only if not found there, after the time.
  ScanAmPm(sc, fs, baseHour);
  int hour, minute = 0, second = 0, msec = 0, len;
  if (!sc.Number(hour, len)) return false;
  if (sc.Text(fs.TimeSeparator)) {
    if (!sc.Number(minute, len)) return false;
    if (sc.Text(fs.TimeSeparator)) {
      if (!sc.Number(second, len)) return false;
      // Milliseconds follow the decimal separator only after seconds, and their digits are read as
      // a plain number: ".5" gives 5 ms, not 500.
      if (sc.Text(fs.DecimalSeparator) && !sc.Number(msec, len)) return false;
    }
  }
  if (baseHour < 0) ScanAmPm(sc, fs, baseHour);
  if (baseHour >= 0) {
    // With AM/PM the hour must be 1..12: 12 AM becomes 0, 12 PM stays 12, 3 PM becomes 15.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += baseHour;
  }
  sc.SkipBlanks();
  return TryEncodeTime(hour, minute, second, msec, time);
}

template <typename T>
bool TryStrToIntegral(const std::string& text, T& value) {
  using U = unsigned long long;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  const U limit = negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1
                           : static_cast<U>(std::numeric_limits<T>::max());
  const size_t start = i;
  U n = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;  // trailing text, blanks included
    // Checked before multiplying: n * base + digit stays within limit exactly when n <= (limit -
    // digit) / base, so n never wraps.
    if (n > (limit - digit) / base) return false;
    n = n * base + digit;
  }
  if (i == start) return false;
  // The negation is done on the unsigned value, so n equal to max + 1 never goes through a signed
  // overflow.
  value = negative ? static_cast<T>(0 - n) : static_cast<T>(n);
  return true;
}

bool AllNumeric(const std::vector<std::string>& fields) {
  // Exactly three fields, each a numeric day, month or year token.
  if (fields.size() != 3) return false;
  for (const std::string& f : fields)
    if (f != "d" && f != "dd" && f != "MM" && f != "yy" && f != "yyyy") return false;
  return true;
}

bool TryStrToDateWith(const std::string& text, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc(text);
  TDateTime date;
  if (!ScanDate(sc, date, fs) || !sc.AtEnd()) return false;
  value = date;
  return true;
}

// Whether a date written with the settings' short date format is read back
// by the date reader (day, month and the year's last two digits).
bool DateReadsBack(const TFormatSettings& fs) {
  // The day (28), month (11) and two-digit year (33) all differ, and 28 cannot be a month, so any
  // misplaced field shows up.
  const TDateTime sample = EncodeDate(2033, 11, 28);
  TDateTime read;
  if (!TryStrToDateWith(FormatDateTime("ddddd", sample, fs), read, fs)) return false;
  int y, m, d;
  DecodeDate(read, y, m, d);
  // Only the last two digits are compared, since a short year is placed by the century window.
  return d == 28 && m == 11 && y % 100 == 33;
}

}  // namespace

void EnsureProcessLocale() {
  static std::once_flag once;
  std::call_once(once, [] {
    // call_once keeps later calls from resetting the locale after the program has changed it.
    std::setlocale(LC_ALL, "");
    // Numbers written with printf/strtod (streams, protocols) must not turn
    // "1.5" into "1,5" under a user's locale.
    std::setlocale(LC_NUMERIC, "C");
  });
}

TFormatSettings FormatSettingsFromLangInfo(const std::string& dateFormat,
                                           const std::string& timeFormat) {
  TFormatSettings fs;
  const Converted date = ConvertStrftime(dateFormat);
  if (!date.format.empty()) fs.ShortDateFormat = date.format;
  fs.DateSeparator = date.separator.empty() ? "/" : date.separator;
  // The fallback runs only when the locale's format fails to read back and all three fields are
  // numbers; e.g. "yyyy年MM月dd日" becomes "yyyy/MM/dd" with separator "/".
  if (!DateReadsBack(fs) && AllNumeric(date.fields)) {
    // A different text after each field ("%Y年%m月%d日") cannot be read with
    // one date separator, and a date the editor stores must read back: keep
    // the locale's field order with "/" between the fields.
    fs.ShortDateFormat.clear();
    for (const std::string& field : date.fields)
      fs.ShortDateFormat += (fs.ShortDateFormat.empty() ? "" : "/") + field;
    fs.DateSeparator = "/";
  }
  const Converted time = ConvertStrftime(timeFormat);
  if (!time.format.empty()) {
    fs.LongTimeFormat = time.format;
    // The short time is the long one without its seconds.
    std::string shortTime = time.format;
    // e.g. "hh:nn:ss" with separator ":" loses ":ss" and becomes "hh:nn"; only the first
    // occurrence is removed.
    const std::string seconds = (time.separator.empty() ? ":" : time.separator) + "ss";
    size_t at = shortTime.find(seconds);
    if (at != std::string::npos) shortTime.erase(at, seconds.size());
    fs.ShortTimeFormat = shortTime;
  }
  // The time separator is set even when the time format converts to nothing.
  fs.TimeSeparator = time.separator.empty() ? ":" : time.separator;
  return fs;
}

TFormatSettings LocaleFormatSettings() {
  EnsureProcessLocale();
  // EnsureProcessLocale runs first, so nl_langinfo answers for the user's locale and not the
  // default "C" one.
  TFormatSettings fs = FormatSettingsFromLangInfo(nl_langinfo(D_FMT), nl_langinfo(T_FMT));
  FillNamesFromLocale(fs);
  return fs;
}

TFormatSettings& FormatSettings() {
  // Built on first use; every caller shares this one object by reference.
  static TFormatSettings settings = LocaleFormatSettings();
  return settings;
}

std::string FormatDateTime(const std::string& format, TDateTime value,
                           const TFormatSettings& settings) {
  Formatter f(value, settings);
  f.Append(format, 0);
  return f.Result();
}

std::string FormatDateTime(const std::string& format, TDateTime value) {
  return FormatDateTime(format, value, FormatSettings());
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime("ddddd", value, settings);
}

std::string DateToStr(TDateTime value) { return DateToStr(value, FormatSettings()); }

bool TryStrToDate(const std::string& text, TDateTime& value, const TFormatSettings& settings) {
  return TryStrToDateWith(text, value, settings);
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
  TDateTime date, time = 0;
  // Text that is not a date followed by an optional time is retried as a time alone: "14:30" fails
  // at the date separator and reads as a time.
  if (!ScanDate(sc, date, settings) || !(sc.AtEnd() || ScanTime(sc, time, settings)))
    return TryStrToTime(text, value, settings);
  // The time goes on the date's side of zero, as the date-time encoding has it.
  value = date < 0 ? date - time : date + time;
  return true;
}

TDateTime StrToDate(const std::string& text, const TFormatSettings& settings) {
  TDateTime v;
  // The Try variant's failure becomes an EConvertError that quotes the text.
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

int StrToInt(const std::string& text) {
  int v;
  if (!TryStrToInt(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
  return v;
}

bool TryStrToInt(const std::string& text, int& value) { return TryStrToIntegral(text, value); }

// Both widths share TryStrToIntegral, so they accept the same prefixes and check their own type's
// limits.
bool TryStrToInt64(const std::string& text, int64_t& value) {
  return TryStrToIntegral(text, value);
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

}  // namespace platform
