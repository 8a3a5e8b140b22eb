#pragma once
// The system's "ANSI" code page is the code set of the process locale
// (nl_langinfo(CODESET) after setlocale(LC_ALL, "")). The C/POSIX locale
// counts as UTF-8, so nothing is lost on a machine without a locale.
// In-memory text is UTF-8; these routines convert at the file boundary.
// None of them throws on bad input: what cannot be decoded becomes U+FFFD,
// what the target cannot represent becomes "?". UTF-8 is read strictly
// (platform::NextUtf8Char): each byte that starts no valid character is
// replaced on its own, so the characters after it are kept.
//
// Threads: any. Each thread keeps the converters of the code set it used
// last (opening one costs more than converting a name).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

constexpr int CP_UTF8 = 65001;

// The locale's code set name as iconv knows it ("UTF-8", "ISO-8859-1", ...).
std::string AnsiCodeSet();
// The Windows number of that code page where one is known (65001, 1252,
// 28591, ...), else 0.
int AnsiCodePage();
bool AnsiIsUtf8();
// Whether `codeSet` is read as UTF-8: UTF-8 itself, or plain ASCII (the
// C/POSIX locale), which is a subset of it, so every byte a file may hold is
// kept.
bool IsUtf8CodeSet(const std::string& codeSet);

// Between the ANSI code set and UTF-8. When the code set is UTF-8 both are
// the identity, so even bytes that are not valid UTF-8 pass unchanged.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

// Between UTF-16 (byte strings without a byte-order mark) and UTF-8.
// A lone surrogate or an odd last byte becomes U+FFFD.
std::string Utf16LEToUtf8(const std::string& bytes);
std::string Utf16BEToUtf8(const std::string& bytes);
std::string Utf8ToUtf16LE(const std::string& utf8);
std::string Utf8ToUtf16BE(const std::string& utf8);

// For tests: converts with a named code set instead of the locale's.
std::string CodeSetToUtf8(const std::string& text, const std::string& codeSet);
std::string Utf8ToCodeSet(const std::string& utf8, const std::string& codeSet);

// `text` in `codeSet` converted to UTF-8 for a caller that shows what cannot
// be decoded its own way, in order: `decoded` gets each run of decoded text
// (whole characters) whose characters encode back (EncodeCodeSet) to exactly
// the bytes they were read from, `undecodable` every other byte: one the code
// set cannot decode, or one of a sequence read as a character that the code
// set writes with other bytes (BIG5 reads both F9F9 and A2A4 as U+2550), so
// that no two texts give the same characters. A UTF-8 code set, or one iconv
// does not know, hands the text to `decoded` as it is. The callbacks may
// convert text themselves.
void DecodeCodeSet(const std::string& text, const std::string& codeSet,
                   const std::function<void(std::string_view)>& decoded,
                   const std::function<void(unsigned char)>& undecodable);

// UTF-8 text in `codeSet`, from the code set's initial shift state and back
// to it; nothing when a character has no form there or `utf8` is not valid
// UTF-8. A UTF-8 code set, or one iconv does not know, leaves the text as it
// is.
std::optional<std::string> EncodeCodeSet(std::string_view utf8, const std::string& codeSet);

}  // namespace platform
