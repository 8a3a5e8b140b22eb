#include "platform/escape_text.h"

#include <algorithm>
#include <iterator>

#include "platform/codepage.h"
#include "platform/strings.h"

namespace platform {
namespace {

const char kHex[] = "0123456789ABCDEF";

struct TCharRange {
  char32_t first, last;
};

// Sorted, not overlapping.
constexpr TCharRange kInvisible[] = {
#include "platform/invisible_chars.inc"
};

void AppendHex(std::string& out, char32_t value, int digits) {
  // Emits the low digits*4 bits, most significant first: 0x2028 with 4 digits takes shifts 12, 8,
  // 4 and 0 and gives "2028".
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

void AppendByte(std::string& out, unsigned char c) {
  out += "\\x";
  AppendHex(out, c, 2);
}

bool IsInvisible(char32_t cp) {
  // upper_bound finds the first range that starts above cp, so only the range before it can hold
  // cp; with ranges {10,20} and {30,40}, cp 25 lands after {10,20} and fails 25 <= 20.
  const auto* after = std::upper_bound(std::begin(kInvisible), std::end(kInvisible), cp,
                                       [](char32_t c, const TCharRange& r) { return c < r.first; });
  return after != std::begin(kInvisible) && cp <= std::prev(after)->last;
}

}  // namespace

std::string EscapeControlChars(std::string_view text, TBackslash backslash) {
  const std::string in(text);
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      ++i;
      if (c == '\\')
        out += backslash == TBackslash::Double ? "\\\\" : "\\";
      else if (c == '\n')
        out += "\\n";
      else if (c == '\r')
        out += "\\r";
      else if (c == '\t')
        out += "\\t";
      // A log line writes any "|" inside a field as "-": left as it is, a
      // name holding one would read back as another name.
      else if (c < 0x20 || c == 0x7F || c == '|')
        AppendByte(out, c);
      else
        out += static_cast<char>(c);
      continue;
    }
    const size_t start = i;
    char32_t cp = 0;
    if (!NextUtf8Char(in, i, cp)) {
      AppendByte(out, c);
    } else if (IsInvisible(cp)) {
      // Code points above U+FFFF take eight digits, so U+1F600 becomes \U0001F600.
      const bool bmp = cp <= 0xFFFF;
      out += bmp ? "\\u" : "\\U";
      AppendHex(out, cp, bmp ? 4 : 8);
    } else {
      out.append(in, start, i - start);
    }
  }
  return out;
}

std::string EscapeCodeSetText(const std::string& text, const std::string& codeSet) {
  std::string out;
  // Decoded runs end between characters, so each escapes as the whole would.
  DecodeCodeSet(
      text, codeSet, [&](std::string_view piece) { out += EscapeControlChars(piece); },
      [&](unsigned char c) { AppendByte(out, c); });
  return out;
}

}  // namespace platform
