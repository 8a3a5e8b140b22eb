/*
 * Implements the text helpers: trimming, ASCII case mapping, and case-insensitive comparison built
 * on a lenient UTF-8 decoder. It also covers search and replace, UTF-8 encoding and validation,
 * and hex output. CompareText walks both strings one character at a time through NextChar and
 * Fold. These pass invalid bytes through unchanged, so any input still gets a consistent order.
 */
#include "platform/text/strings.h"

#include <cwctype>

#include "platform/dates/locale_formats.h"

namespace platform {
namespace {

// The byte is read as unsigned, so bytes above 127, UTF-8 continuation bytes among them, are never
// trimmed.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A byte that does not start a valid character comes back as itself, marked
// by `valid` false, so invalid text still compares deterministically.
char32_t NextChar(const std::string& s, size_t& i, bool& valid) {
  char32_t cp = 0;
  const size_t at = i;
  valid = NextUtf8Char(s, i, cp);
  return valid ? cp : static_cast<unsigned char>(s[at]);
}

char32_t Fold(char32_t cp, bool valid) {
  if (!valid) return cp;
  // ASCII folds without the locale, so it matches even under the C locale.
  if (cp < 0x80) return static_cast<char32_t>(AsciiUpper(static_cast<char>(cp)));
  return static_cast<char32_t>(std::towupper(static_cast<wint_t>(cp)));
}

}  // namespace

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string TrimLeft(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && IsTrimmed(s[b])) ++b;
  return s.substr(b);
}

std::string TrimRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && IsTrimmed(s[e - 1])) --e;
  return s.substr(0, e);
}

int CompareText(const std::string& a, const std::string& b) {
  // towupper follows the process locale, so make sure it has been set up.
  EnsureProcessLocale();
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    bool va = true, vb = true;
    char32_t ca = NextChar(a, i, va);
    char32_t cb = NextChar(b, j, vb);
    ca = Fold(ca, va);
    cb = Fold(cb, vb);
    // A stray byte sorts after every character of the same value.
    if (va != vb && ca == cb) return va ? -1 : 1;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When one text is a prefix of the other, the longer one sorts after it.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool SameText(const std::string& a, const std::string& b) { return CompareText(a, b) == 0; }

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = AsciiLower(c);
  return r;
}

std::string StringReplace(const std::string& s, const std::string& from, const std::string& to,
                          bool all, bool ignoreCase) {
  if (from.empty()) return s;
  // UpperCase maps byte for byte, so positions found in hay index s directly, and the original
  // text is what gets copied.
  const std::string hay = ignoreCase ? UpperCase(s) : s;
  const std::string needle = ignoreCase ? UpperCase(from) : from;
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t at = hay.find(needle, pos);
    if (at == std::string::npos) break;
    out.append(s, pos, at - pos);
    out += to;
    // The search resumes after each match, so matches never overlap: replacing "aa" in "aaa"
    // changes only the first two characters.
    pos = at + from.size();
    if (!all) break;
  }
  out.append(s, pos, std::string::npos);
  return out;
}

bool StartsText(const std::string& prefix, const std::string& s) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // For U+00E9: 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool NextUtf8Char(const std::string& s, size_t& i, char32_t& cp) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  int len = 0;
  if (b < 0x80) {
    cp = b;
    ++i;
    return true;
  }
  if ((b & 0xE0) == 0xC0) {
    len = 2;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4;
  }
  // A sequence cut off by the end of s fails here, before anything past the end is read.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return false;
  }
  // 0x7F>>len keeps the payload bits of the lead byte: 5, 4 or 3 of them for lengths 2, 3 and 4.
  char32_t value = b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    value = (value << 6) | (c & 0x3F);
  }
  static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the two-byte minimum of 0x80, and ED A0 80 decodes to 0xD800, a
  // surrogate; both fail.
  if (value < kMin[len] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return false;
  }
  cp = value;
  i += len;
  return true;
}

bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  char32_t cp;
  while (i < s.size())
    if (!NextUtf8Char(s, i, cp)) return false;
  return true;
}

std::string BytesToHex(const unsigned char* data, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count * 2);
  for (size_t k = 0; k < count; ++k) {
    // Byte 0x3F yields "3F".
    out += kDigits[data[k] >> 4];
    out += kDigits[data[k] & 0x0F];
  }
  return out;
}

}  // namespace platform
