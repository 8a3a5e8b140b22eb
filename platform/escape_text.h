#pragma once
// A text written into a log line, made safe to read, so a file name can
// neither break a log line, forge one, nor make one read differently from
// what happened:
// - LF, CR and TAB become \n, \r and \t; every other byte below 0x20 and DEL
//   become \xNN;
// - a byte that is not part of a valid UTF-8 sequence becomes \xNN (so the
//   log stays valid UTF-8);
// - the C1 controls (U+0080-U+009F), the line and paragraph separators
//   (U+2028, U+2029) and the bidirectional marks, embeddings, overrides and
//   isolates (U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) become \uXXXX.
// Every other character, and a backslash, stays as it is.
#include <string>
#include <string_view>

namespace platform {

std::string EscapeControlChars(std::string_view text);

}  // namespace platform
