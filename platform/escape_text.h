#pragma once
// Control characters of a text written into a log line, made visible, so a
// file name cannot break a log line or forge one: LF, CR and TAB become \n,
// \r and \t, every other byte below 0x20 and DEL become \xNN. All other
// bytes, UTF-8 sequences included, stay as they are.
#include <string>
#include <string_view>

namespace platform {

std::string EscapeControlChars(std::string_view text);

}  // namespace platform
