#include "platform/locale_formats.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <clocale>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/date_time_format.h"
#include "platform/date_time_parse.h"

namespace platform {
namespace {

// Expands the composite strftime conversions so the converter below only
// meets the simple ones.
std::string ExpandComposites(const std::string& fmt, int depth = 0) {
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size() || depth > 2) {
      out += fmt[i];
      continue;
    }
    size_t j = i + 1;
    // glibc flags and the E/O modifiers change nothing we represent.
    while (j < fmt.size() && std::strchr("-_0^#EO", fmt[j])) ++j;
    if (j >= fmt.size()) break;
    switch (fmt[j]) {
      case 'D':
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
  std::string separator;            // first literal text after the first field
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
    result.format += hasLetter ? "\"" + literal + "\"" : literal;
    literal.clear();
  };
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      literal += fmt[i];
      continue;
    }
    size_t j = i + 1;
    while (j < fmt.size() && std::strchr("-_0^#EO", fmt[j])) ++j;
    if (j >= fmt.size()) break;
    if (fmt[j] == '%') {
      literal += '%';
    } else {
      std::string token = TokenFor(fmt[j]);
      if (!token.empty()) {
        // A separator only counts between two fields, not after the last.
        if (seenField)
          flushLiteral();
        else {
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

bool AllNumeric(const std::vector<std::string>& fields) {
  if (fields.size() != 3) return false;
  for (const std::string& f : fields)
    if (f != "d" && f != "dd" && f != "MM" && f != "yy" && f != "yyyy") return false;
  return true;
}

// Whether a date written with the settings' short date format is read back
// by the date reader (day, month and the year's last two digits).
bool DateReadsBack(const TFormatSettings& fs) {
  const TDateTime sample = EncodeDate(2033, 11, 28);
  TDateTime read;
  if (!TryStrToDate(DateToStr(sample, fs), read, fs)) return false;
  int y, m, d;
  DecodeDate(read, y, m, d);
  return d == 28 && m == 11 && y % 100 == 33;
}

}  // namespace

void EnsureProcessLocale() {
  static std::once_flag once;
  std::call_once(once, [] {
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
    const std::string seconds = (time.separator.empty() ? ":" : time.separator) + "ss";
    size_t at = shortTime.find(seconds);
    if (at != std::string::npos) shortTime.erase(at, seconds.size());
    fs.ShortTimeFormat = shortTime;
  }
  fs.TimeSeparator = time.separator.empty() ? ":" : time.separator;
  return fs;
}

TFormatSettings LocaleFormatSettings() {
  EnsureProcessLocale();
  TFormatSettings fs = FormatSettingsFromLangInfo(nl_langinfo(D_FMT), nl_langinfo(T_FMT));
  FillNamesFromLocale(fs);
  return fs;
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = LocaleFormatSettings();
  return settings;
}

}  // namespace platform
