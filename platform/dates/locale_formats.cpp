#include "platform/dates/locale_formats.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// glibc flags and the E/O modifiers between "%" and the conversion.
const char* const kFlags = "-_0^#EO";

// Expands the composite strftime conversions so the readers below only meet
// the simple ones; flags and modifiers of the others are kept.
std::string ExpandComposites(const std::string& fmt, int depth = 0) {
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size() || depth > 2) {
      out += fmt[i];
      continue;
    }
    size_t j = i + 1;
    while (j < fmt.size() && std::strchr(kFlags, fmt[j])) ++j;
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
        out.append(fmt, i, j - i + 1);
        break;
    }
    i = j;
  }
  return out;
}

// A strftime format cut into literal text and conversions.
struct Piece {
  char conversion = 0;  // 0: literal text
  std::string flags;    // glibc flags and the E/O modifiers
  std::string literal;
};

std::vector<Piece> PiecesOf(const std::string& raw) {
  const std::string fmt = ExpandComposites(raw);
  std::vector<Piece> pieces;
  std::string literal;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      literal += fmt[i];
      continue;
    }
    size_t j = i + 1;
    while (j < fmt.size() && std::strchr(kFlags, fmt[j])) ++j;
    if (j >= fmt.size()) break;
    if (fmt[j] == '%') {
      literal += '%';
    } else {
      if (!literal.empty()) pieces.push_back({0, "", literal});
      literal.clear();
      pieces.push_back({fmt[j], fmt.substr(i + 1, j - i - 1), ""});
    }
    i = j;
  }
  if (!literal.empty()) pieces.push_back({0, "", literal});
  return pieces;
}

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

// Letters inside literal text would read as format tokens: quote them.
std::string QuotedLiteral(const std::string& literal) {
  for (char ch : literal)
    if (std::isalpha(static_cast<unsigned char>(ch))) return "\"" + literal + "\"";
  return literal;
}

struct Converted {
  std::string format;
  std::string separator;  // the first literal text between two fields
};

// A strftime format as one of our formats, names and text included (for the
// long and short time).
Converted ConvertStrftime(const std::string& raw) {
  Converted result;
  bool seenField = false;
  std::string pending;
  for (const Piece& piece : PiecesOf(raw)) {
    const std::string token = piece.conversion ? TokenFor(piece.conversion) : "";
    if (!piece.conversion) pending += piece.literal;
    if (token.empty()) continue;
    if (seenField && result.separator.empty()) result.separator = pending;
    result.format += QuotedLiteral(pending) + token;
    pending.clear();
    seenField = true;
  }
  result.format += QuotedLiteral(pending);  // trailing text is never the separator
  return result;
}

// Literal text between two fields that may stand as the one separator
// character: blanks aside, a single character that the date or time reader
// matches and the formatter prints as it is, the same in every code set.
std::string OneSeparator(const std::string& literal, const char* allowed) {
  const size_t first = literal.find_first_not_of(' ');
  if (first == std::string::npos || literal.find_last_not_of(' ') != first) return "";
  return std::strchr(allowed, literal[first]) ? literal.substr(first, 1) : "";
}

// The numeric token of a day, month or year conversion; "" for others.
std::string NumericToken(const Piece& p, bool century) {
  const bool unpadded = p.flags.find_first_of("-_") != std::string::npos;
  switch (p.conversion) {
    case 'd':
      return unpadded ? "d" : "dd";
    case 'e':
      return "d";
    case 'm':
      return unpadded ? "M" : "MM";
    case 'b':
    case 'B':
    case 'h':
      return "MM";
    case 'y':  // an era's year is no two-digit year of ours
      return century || p.flags.find('E') != std::string::npos ? "yyyy" : "yy";
    case 'Y':
      return "yyyy";
    default:
      return "";
  }
}

// The numeric short date format in the order of day, month and year in
// D_FMT: names of months become numbers, names of days and other text go,
// and the locale's separator stays where it is one of "/", "." or "-"
// ("/" otherwise). Without all three fields, the C locale's form.
void SetNumericShortDate(const std::string& dateFormat, TFormatSettings& fs) {
  const std::vector<Piece> pieces = PiecesOf(dateFormat);
  bool century = false;  // "%C%y" is a four-digit year
  for (const Piece& p : pieces) century = century || p.conversion == 'C';
  std::vector<std::string> tokens;
  std::string separator, between;
  for (const Piece& p : pieces) {
    const std::string token = NumericToken(p, century);
    between += p.literal;
    if (token.empty() || std::any_of(tokens.begin(), tokens.end(),
                                     [&](const std::string& t) { return t[0] == token[0]; }))
      continue;
    if (!tokens.empty() && separator.empty()) separator = OneSeparator(between, "/.-");
    between.clear();
    tokens.push_back(token);
  }
  if (tokens.size() != 3) {
    tokens = {"MM", "dd", "yy"};
    separator = "/";
  }
  if (separator.empty()) separator = "/";
  fs.ShortDateFormat = tokens[0] + separator + tokens[1] + separator + tokens[2];
  fs.DateSeparator = separator;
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

// The text between the hour and the minute in T_FMT when it is one ":" or
// "."; ":" otherwise.
std::string TimeSeparatorOf(const std::string& timeFormat) {
  const std::vector<Piece> pieces = PiecesOf(timeFormat);
  for (size_t k = 0; k + 2 < pieces.size(); ++k) {
    const char hour = pieces[k].conversion;
    if (hour == 0 || !std::strchr("HIkl", hour)) continue;
    if (pieces[k + 1].conversion == 0 && pieces[k + 2].conversion == 'M') {
      const std::string separator = OneSeparator(pieces[k + 1].literal, ":.");
      if (!separator.empty()) return separator;
    }
    break;
  }
  return ":";
}

// Whether setlocale(LC_ALL, "") loaded what the environment names.
bool gProcessLocaleLoaded = false;

// The locale the environment names for a category, as setlocale looks it up.
std::string LocaleNameFor(const char* category) {
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "";
}

}  // namespace

void EnsureProcessLocale() {
  static std::once_flag once;
  std::call_once(once, [] {
    gProcessLocaleLoaded = std::setlocale(LC_ALL, "") != nullptr;
    // Numbers written with printf/strtod (streams, protocols) must not turn
    // "1.5" into "1,5" under a user's locale.
    std::setlocale(LC_NUMERIC, "C");
  });
}

TFormatSettings FormatSettingsFromLangInfo(const std::string& dateFormat,
                                           const std::string& timeFormat) {
  TFormatSettings fs;
  SetNumericShortDate(dateFormat, fs);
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
  fs.TimeSeparator = TimeSeparatorOf(timeFormat);
  return fs;
}

TFormatSettings LocaleFormatSettings() {
  EnsureProcessLocale();
  TFormatSettings fs = FormatSettingsFromLangInfo(nl_langinfo(D_FMT), nl_langinfo(T_FMT));
  FillNamesFromLocale(fs);
  return fs;
}

std::string MissingProcessLocale() {
  EnsureProcessLocale();
  if (gProcessLocaleLoaded) return "";
  // setlocale loads all categories or none: one missing locale leaves the
  // whole process in "C". LC_TIME's is the one that matters most here.
  static const struct {
    const char* variable;
    int mask;
  } kCategories[] = {
      {"LC_TIME", LC_TIME_MASK},
      {"LC_CTYPE", LC_CTYPE_MASK},
      {"LC_NUMERIC", LC_NUMERIC_MASK},
      {"LC_COLLATE", LC_COLLATE_MASK},
      {"LC_MONETARY", LC_MONETARY_MASK},
      {"LC_MESSAGES", LC_MESSAGES_MASK},
      {"LC_PAPER", LC_PAPER_MASK},
      {"LC_NAME", LC_NAME_MASK},
      {"LC_ADDRESS", LC_ADDRESS_MASK},
      {"LC_TELEPHONE", LC_TELEPHONE_MASK},
      {"LC_MEASUREMENT", LC_MEASUREMENT_MASK},
      {"LC_IDENTIFICATION", LC_IDENTIFICATION_MASK},
  };
  for (const auto& category : kCategories) {
    const std::string name = LocaleNameFor(category.variable);
    if (name.empty()) continue;
    locale_t loaded = newlocale(category.mask, name.c_str(), static_cast<locale_t>(0));
    if (!loaded) return name;
    freelocale(loaded);
  }
  return LocaleNameFor("LC_TIME");
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = LocaleFormatSettings();
  return settings;
}

}  // namespace platform
