#include "platform/text/escape_text.h"

#include <algorithm>
#include <iterator>

#include "platform/text/codepage.h"
#include "platform/text/strings.h"

namespace platform {
namespace {

const char kHex[] = "0123456789ABCDEF";

struct TCharRange {
  char32_t first, last;
};

// Sorted, not overlapping.
constexpr TCharRange kInvisible[] = {
#include "platform/text/invisible_chars.inc"
};

void AppendHex(std::string& out, char32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

// The hexadecimal digits that follow a backslash and `kind`: none for the
// escapes of one character (\\, \n, \r, \t) and for what is no escape.
size_t HexDigitsOf(char kind) { return kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0; }

void AppendEscape(std::string& out, char kind, char32_t value) {
  out += '\\';
  out += kind;
  AppendHex(out, value, static_cast<int>(HexDigitsOf(kind)));
}

void AppendByte(std::string& out, unsigned char c) { AppendEscape(out, 'x', c); }

// The character a backslash and `kind` stand for, or 0.
char SingleEscaped(char kind) {
  switch (kind) {
    case '\\':
      return '\\';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// The value of `digits` upper-case hexadecimal digits at `at`.
std::optional<char32_t> ParseHex(std::string_view text, size_t at, size_t digits) {
  if (text.size() - at < digits) return std::nullopt;
  char32_t value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    const char* digit = std::char_traits<char>::find(kHex, 16, text[i]);
    if (!digit) return std::nullopt;
    value = value << 4 | static_cast<char32_t>(digit - kHex);
  }
  return value;
}

bool IsInvisible(char32_t cp) {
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
      AppendEscape(out, cp <= 0xFFFF ? 'u' : 'U', cp);
    } else {
      out.append(in, start, i - start);
    }
  }
  return out;
}

std::string EscapeCodeSetText(const std::string& text, const std::string& codeSet) {
  if (IsUtf8CodeSet(codeSet)) return EscapeControlChars(text);
  std::string out;
  size_t runs = 0;
  bool bytes = false;
  // Decoded runs end between characters, so each escapes as the whole would.
  DecodeCodeSet(
      text, codeSet,
      [&](std::string_view piece) {
        out += EscapeControlChars(piece);
        ++runs;
      },
      [&](unsigned char c) {
        AppendByte(out, c);
        bytes = true;
      });
  // Most names decode to one run that encodes back to the whole name, and
  // with no \xNN in its text they read back to it. Otherwise runs that a
  // stateful code set writes differently once joined, or a control character
  // that the code set does not write as its ASCII byte (escaped as \xNN,
  // which reads back as that byte), could make the text stand for another
  // name.
  const bool wholeRun = runs == 1 && !bytes && out.find("\\x") == std::string::npos;
  if (wholeRun || UnescapeCodeSetText(out, codeSet) == text) return out;
  out.clear();
  for (const char c : text) AppendByte(out, static_cast<unsigned char>(c));
  return out;
}

std::optional<std::string> UnescapeCodeSetText(std::string_view escaped,
                                               const std::string& codeSet) {
  std::string name, run;
  auto endRun = [&] {
    const std::optional<std::string> bytes = EncodeCodeSet(run, codeSet);
    if (bytes) name += *bytes;
    run.clear();
    return bytes.has_value();
  };
  size_t at = 0;
  while (at < escaped.size()) {
    if (escaped[at] != '\\') {
      run += escaped[at++];
      continue;
    }
    const char kind = at + 1 < escaped.size() ? escaped[at + 1] : '\0';
    at += 2;
    if (const char c = SingleEscaped(kind)) {
      run += c;
      continue;
    }
    const size_t digits = HexDigitsOf(kind);
    const std::optional<char32_t> value = digits > 0 ? ParseHex(escaped, at, digits) : std::nullopt;
    if (!value) return std::nullopt;
    at += digits;
    if (kind == 'x') {
      if (!endRun()) return std::nullopt;
      name += static_cast<char>(*value);
    } else if (*value <= 0x10FFFF && (*value < 0xD800 || *value > 0xDFFF)) {
      AppendUtf8(run, *value);
    } else {
      return std::nullopt;
    }
  }
  if (!endRun()) return std::nullopt;
  return name;
}

size_t EscapedUnitLength(const std::string& escaped, size_t at) {
  size_t end = at;
  if (escaped[at] == '\\') {
    end = at + 1 < escaped.size() ? at + 2 + HexDigitsOf(escaped[at + 1]) : at + 1;
  } else {
    char32_t cp = 0;
    NextUtf8Char(escaped, end, cp);
  }
  return std::min(end, escaped.size()) - at;
}

}  // namespace platform
