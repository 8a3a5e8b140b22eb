/*
 * Converts text between the locale's code set, named code sets, UTF-8 and UTF-16. Convert is the
 * core iconv loop: it streams converted runs to one callback and the input it cannot take to
 * another. ConvertReplacing and DecodeCodeSet wrap it, one substituting a replacement text and one
 * reporting single bytes. AnsiCodeSet reads the locale's code set once and reports ASCII-like
 * names as "UTF-8"; the Ansi functions route through it. UTF-16 is converted by hand, with U+FFFD
 * for broken surrogates and odd trailing bytes.
 */
#include "platform/codepage.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <cstring>
#include <functional>
#include <mutex>

#include "platform/locale_formats.h"
#include "platform/strings.h"

namespace platform {
namespace {

const char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsUtf8Name(const std::string& codeSet) {
  // Compared upper-cased. An empty name, as when the locale reports none, also counts as UTF-8.
  const std::string up = UpperCase(codeSet);
  // Plain ASCII (the C/POSIX locale) is a subset of UTF-8: treating it as
  // UTF-8 keeps every byte a file may hold.
  return up == "UTF-8" || up == "UTF8" || up == "ANSI_X3.4-1968" || up == "ASCII" ||
         up == "US-ASCII" || up.empty();
}

// Converts with iconv, handing `out` each run of converted text and `bad`
// the input it cannot take: one byte at a time, or from UTF-8 one valid but
// unrepresentable character whole (a byte that starts no valid character
// alone), so what follows is kept. False, and nothing handed over, when iconv
// does not know a code set.
bool Convert(const std::string& in, const std::string& from, const std::string& to,
             const std::function<void(const char*, size_t)>& out,
             const std::function<void(const char*, size_t)>& bad) {
  // iconv_open takes the target code set first, then the source.
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  // iconv_open signals failure, such as an unknown code set, with (iconv_t)-1.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const bool fromUtf8 = IsUtf8Name(from);
  char* inp = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buf[4096];
  // Each pass produces at most one buffer of output.
  while (inLeft > 0) {
    char* outp = buf;
    size_t outLeft = sizeof buf;
    const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // iconv may convert part of the input before it stops, so that part is handed on before the
    // stop is handled.
    if (outp != buf) out(buf, static_cast<size_t>(outp - buf));
    // A return other than -1 means all remaining input was taken, so the loop test ends it.
    if (rc != static_cast<size_t>(-1)) continue;
    // E2BIG only means the buffer filled. It was emptied just above, so the next pass continues
    // where iconv stopped.
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: an undecodable or unrepresentable character.
    size_t skip = 1;
    if (fromUtf8) {
      char32_t cp;
      skip = 0;
      // Looks at no more than four bytes, the longest UTF-8 sequence, and takes skip as how far
      // NextUtf8Char advanced.
      NextUtf8Char(std::string(inp, inLeft < 4 ? inLeft : 4), skip, cp);
    }
    bad(inp, skip);
    inp += skip;
    inLeft -= skip;
    // Resets the conversion state so decoding restarts cleanly after the skipped input.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state the target needs.
  char* outp = buf;
  size_t outLeft = sizeof buf;
  // A call with no input but an output buffer writes any sequence that returns the target to its
  // initial state.
  iconv(cd, nullptr, nullptr, &outp, &outLeft);
  if (outp != buf) out(buf, static_cast<size_t>(outp - buf));
  iconv_close(cd);
  return true;
}

// Convert into one text, with `replacement` for each piece it cannot take. A
// code set iconv does not know leaves the text unchanged.
std::string ConvertReplacing(const std::string& in, const std::string& from, const std::string& to,
                             const char* replacement) {
  std::string result;
  // Only a capacity guess for output that may grow, for example from single bytes to multi-byte
  // UTF-8.
  result.reserve(in.size() + in.size() / 2 + 16);
  if (!Convert(
          in, from, to, [&](const char* p, size_t n) { result.append(p, n); },
          [&](const char*, size_t) { result += replacement; }))
    return in;
  return result;
}

std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](size_t at) -> char32_t {
    const unsigned char a = static_cast<unsigned char>(bytes[at]);
    const unsigned char b = static_cast<unsigned char>(bytes[at + 1]);
    // For example, the bytes 0x41 0x00 give 0x0041 read little-endian and 0x4100 read big-endian.
    return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  };
  size_t i = 0;
  // A unit needs two bytes. An odd trailing byte is left for the check after the loop.
  while (i + 1 < bytes.size()) {
    char32_t u = unit(i);
    i += 2;
    // A high surrogate followed by a low one forms one code point. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < bytes.size()) {
        const char32_t low = unit(i);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          i += 2;
          AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
          continue;
        }
      }
      // An unpaired high surrogate becomes U+FFFD. The unit after it is not consumed, so it is
      // decoded on its own.
      out += kReplacementUtf8;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      // A low surrogate with no high one before it.
      out += kReplacementUtf8;
    } else {
      AppendUtf8(out, u);
    }
  }
  // A single leftover byte cannot form a unit.
  if (i < bytes.size()) out += kReplacementUtf8;
  return out;
}

std::string Utf8ToUtf16(const std::string& utf8, bool bigEndian) {
  std::string out;
  out.reserve(utf8.size() * 2);
  auto put = [&](char32_t u) {
    const char hi = static_cast<char>((u >> 8) & 0xFF);
    const char lo = static_cast<char>(u & 0xFF);
    if (bigEndian) {
      out += hi;
      out += lo;
    } else {
      out += lo;
      out += hi;
    }
  };
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp;
    // A sequence that NextUtf8Char rejects is written as U+FFFD.
    if (!NextUtf8Char(utf8, i, cp)) cp = 0xFFFD;
    // Code points above the BMP are split into a surrogate pair. For example, U+1F600 becomes D83D
    // DE00.
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

}  // namespace

std::string AnsiCodeSet() {
  // Computed once per process, so a later change of locale is not seen.
  static const std::string codeSet = [] {
    EnsureProcessLocale();
    const char* cs = nl_langinfo(CODESET);
    return std::string(cs ? cs : "");
  }();
  // ASCII names and the empty name are reported as "UTF-8", so AnsiIsUtf8 is true for them.
  return IsUtf8Name(codeSet) ? "UTF-8" : codeSet;
}

int AnsiCodePage() {
  const std::string up = UpperCase(AnsiCodeSet());
  struct Known {
    const char* name;
    int page;
  };
  static const Known kKnown[] = {
      {"UTF-8", 65001},      {"ISO-8859-1", 28591}, {"ISO-8859-2", 28592},  {"ISO-8859-5", 28595},
      {"ISO-8859-7", 28597}, {"ISO-8859-9", 28599}, {"ISO-8859-15", 28605}, {"CP1250", 1250},
      {"CP1251", 1251},      {"CP1252", 1252},      {"KOI8-R", 20866},      {"KOI8-U", 21866},
      {"EUC-JP", 20932},     {"SHIFT_JIS", 932},    {"GB2312", 936},        {"GBK", 936},
      {"GB18030", 54936},    {"BIG5", 950},         {"EUC-KR", 51949},
  };
  // The name must match exactly after upper-casing. For example, "ISO8859-1" is not in the table
  // and gives 0.
  for (const auto& k : kKnown)
    if (up == k.name) return k.page;
  return 0;
}

bool AnsiIsUtf8() { return AnsiCodeSet() == "UTF-8"; }

std::string CodeSetToUtf8(const std::string& text, const std::string& codeSet) {
  // UTF-8 and ASCII sources are returned as they are, without validation.
  if (IsUtf8Name(codeSet)) return text;
  return ConvertReplacing(text, codeSet, "UTF-8", kReplacementUtf8);
}

void DecodeCodeSet(const std::string& text, const std::string& codeSet,
                   const std::function<void(std::string_view)>& decoded,
                   const std::function<void(unsigned char)>& undecodable) {
  auto run = [&](const char* p, size_t n) { decoded({p, n}); };
  auto bytes = [&](const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) undecodable(static_cast<unsigned char>(p[i]));
  };
  // For UTF-8, or a code set iconv does not know, the text goes to decoded in one piece. Otherwise
  // it arrives in runs, with each undecodable byte reported on its own.
  if (IsUtf8Name(codeSet) || !Convert(text, codeSet, "UTF-8", run, bytes)) decoded(text);
}

std::string Utf8ToCodeSet(const std::string& utf8, const std::string& codeSet) {
  if (IsUtf8Name(codeSet)) return utf8;
  // Each character the target cannot represent becomes "?".
  return ConvertReplacing(utf8, "UTF-8", codeSet, "?");
}

std::string AnsiToUtf8(const std::string& ansi) { return CodeSetToUtf8(ansi, AnsiCodeSet()); }

std::string Utf8ToAnsi(const std::string& utf8) { return Utf8ToCodeSet(utf8, AnsiCodeSet()); }

std::string Utf16LEToUtf8(const std::string& bytes) { return Utf16ToUtf8(bytes, false); }
std::string Utf16BEToUtf8(const std::string& bytes) { return Utf16ToUtf8(bytes, true); }
std::string Utf8ToUtf16LE(const std::string& utf8) { return Utf8ToUtf16(utf8, false); }
std::string Utf8ToUtf16BE(const std::string& utf8) { return Utf8ToUtf16(utf8, true); }

}  // namespace platform
