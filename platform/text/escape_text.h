#pragma once
// A text written into a log line, made safe to read, so a file name can
// neither break a log line, forge one, nor make one read differently from
// what happened. Every escape starts with a backslash, and a backslash itself
// is doubled, so an escaped text reads back to exactly one original:
// - "\" becomes \\;
// - LF, CR and TAB become \n, \r and \t; every other byte below 0x20, DEL
//   and "|" (which the log line would turn into "-") become \xNN;
// - a byte that is not part of a valid UTF-8 sequence becomes \xNN (so the
//   log stays valid UTF-8);
// - the characters that show nothing, show as a blank or move what is
//   around them become \uXXXX (up to U+FFFF) or \UXXXXXXXX (above): the C1
//   controls (U+0080-U+009F), every format character (Unicode category Cf:
//   the soft hyphen, the bidirectional marks, embeddings, overrides and
//   isolates, zero-width characters, invisible operators, the tag
//   characters, ...), the line and paragraph separators (U+2028, U+2029),
//   every default-ignorable code point (variation selectors, the combining
//   grapheme joiner, the Hangul fillers, ...), every space separator but the
//   plain space (U+00A0, U+3000, ...), the blank Braille pattern (U+2800),
//   and every code point that the table's Unicode version leaves unassigned.
//   The list is generated from Unicode data (make_invisible_chars.py).
// Hexadecimal digits are upper case. Every other character stays as it is.
//
// Threads: any; no state.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TBackslash {
  Double,
  // A single backslash stays single: for a text whose variable parts were
  // escaped already (a log message), which then comes out as it was while
  // anything raw left in it is still escaped.
  Keep,
};

std::string EscapeControlChars(std::string_view text, TBackslash backslash = TBackslash::Double);

// `text`, bytes in `codeSet` (a name on disk under the locale's code set), as
// escaped UTF-8: each byte the code set cannot decode becomes \xNN, as a byte
// that is not valid UTF-8 does, and so does each byte of a sequence whose
// character the code set writes with other bytes (platform::DecodeCodeSet).
// Every text reads back to its own name (UnescapeCodeSetText), so two names
// never read the same; a name that would not (in a stateful code set, pieces
// written differently once joined) has every byte escaped.
std::string EscapeCodeSetText(const std::string& text, const std::string& codeSet);

// The name an EscapeCodeSetText text stands for: each \xNN is that byte, and
// each run of characters between two of them is encoded in `codeSet` from its
// initial shift state (platform::EncodeCodeSet). Nothing when `escaped` is
// not such a text: an unknown escape, a character the code set cannot write.
std::optional<std::string> UnescapeCodeSetText(std::string_view escaped,
                                               const std::string& codeSet);

// The bytes of the one character or escape that starts at `at` (before the
// end) of a text that EscapeControlChars, with backslashes doubled, or
// EscapeCodeSetText gave: a text cut only between such units splits no
// character and no escape, so both sides stay readable. An escape cut off
// by the end of the text counts up to that end; a byte that is not part of
// a valid UTF-8 character, which no such text holds, counts as one.
size_t EscapedUnitLength(const std::string& escaped, size_t at);

}  // namespace platform
