/*
 * Parses and formats integer text. One template parser serves both int and int64_t, building the
 * magnitude in unsigned long long against a bound for each type. TryDecimalToInt64 is a separate
 * decimal-only parser that builds its value on the negative side. StrToInt wraps TryStrToInt and
 * throws EConvertError when it fails.
 */
#include "platform/text/int_text.h"

#include <cstdint>
#include <limits>

#include "platform/rtl/exceptions.h"

namespace platform {
namespace {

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
  // Negative text may reach one more than max: for int, "-2147483648" has the magnitude
  // 2147483648.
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
    // Checked before multiplying. For a positive int, n = 214748364 with digit 8 gives
    // (2147483647-8)/10 = 214748363, so it fails; digit 7 passes and yields 2147483647.
    if (n > (limit - digit) / base) return false;
    n = n * base + digit;
  }
  // A sign or prefix with no digits after it, such as "-" or "$", is rejected.
  if (i == start) return false;
  // Negating in unsigned arithmetic lets the magnitude max+1 map to the type's minimum.
  value = negative ? static_cast<T>(0 - n) : static_cast<T>(n);
  return true;
}

}  // namespace

int StrToInt(const std::string& text) {
  int v;
  if (!TryStrToInt(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
  return v;
}

bool TryStrToInt(const std::string& text, int& value) { return TryStrToIntegral(text, value); }

bool TryStrToInt64(const std::string& text, int64_t& value) {
  return TryStrToIntegral(text, value);
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

bool TryDecimalToInt64(const std::string& text, int64_t& value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) return false;
  // Accumulated towards the negative side, which holds one more value.
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    // "9223372036854775808" passes this check as INT64_MIN and is rejected further down only
    // because it has no minus sign.
    if (n < (INT64_MIN + digit) / 10) return false;
    n = n * 10 - digit;
  }
  if (!negative) {
    if (n == INT64_MIN) return false;
    n = -n;
  }
  value = n;
  return true;
}

}  // namespace platform
