#pragma once
// Text helpers. Text is UTF-8 in memory; the helpers never fail on bytes
// that are not valid UTF-8, they compare such bytes as they are.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Removes leading and trailing characters with codes up to 32 (blanks and
// control characters such as tab, CR and LF).
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

// Case-insensitive comparison: ASCII letters fold to upper case, and every
// other valid UTF-8 character folds through the process locale's towupper
// (so "é" matches "É" under a UTF-8 locale; under the C locale only ASCII
// folds). CompareText orders by the folded code points: < 0, 0 or > 0.
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);

// ASCII letters only; every other byte is kept as it is.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);

// Replaces the first occurrence of `from` (every one with `all`), matching
// ASCII letters without regard to case when `ignoreCase`. An empty `from`
// changes nothing.
std::string StringReplace(const std::string& s, const std::string& from, const std::string& to,
                          bool all = true, bool ignoreCase = false);

bool StartsText(const std::string& prefix, const std::string& s);  // case-insensitive

// Decodes the UTF-8 character at `i` and advances past it. Only the shortest
// form of a scalar value counts (no overlong forms, no surrogates, nothing
// above U+10FFFF); otherwise it returns false and advances by one byte, so the
// next call resumes at the following byte.
bool NextUtf8Char(const std::string& s, size_t& i, char32_t& cp);
// Appends the UTF-8 form of the scalar value cp (not a surrogate, at most
// U+10FFFF): the inverse of NextUtf8Char.
void AppendUtf8(std::string& out, char32_t cp);
// Whether every byte of `s` belongs to a character NextUtf8Char accepts.
bool IsValidUtf8(const std::string& s);

// Two upper-case hexadecimal digits per byte, high half first, no separators.
std::string BytesToHex(const unsigned char* data, size_t count);

}  // namespace platform
