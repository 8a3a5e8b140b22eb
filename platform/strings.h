#pragma once
// Text helpers. Text is UTF-8 in memory; the helpers never fail on bytes
// that are not valid UTF-8, they compare such bytes as they are.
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

}  // namespace platform
