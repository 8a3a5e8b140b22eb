#include "platform/text/codepage.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/dates/locale_formats.h"
#include "platform/text/strings.h"

namespace platform {
namespace {

const char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

// One direction of iconv, kept open for reuse.
class TIconv {
 public:
  TIconv(const std::string& from, const std::string& to)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~TIconv() {
    if (ok()) iconv_close(cd_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in` from the initial state up to the first byte it cannot
  // take or a character cut off at the end, appends the result to `out` and
  // returns the bytes taken. The state is flushed before returning, so a
  // character held back (CP1255 waits for a combining mark that may follow
  // a letter) and the shift back to the initial state are written too,
  // whatever follows. An empty `in` gives nothing (not even the header an
  // ISO-2022-KR text starts with).
  size_t Convert(std::string_view in, std::string& out) {
    if (in.empty()) return 0;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buf[4096];
    for (;;) {
      char* outp = buf;
      size_t outLeft = sizeof buf;
      const size_t rc = iconv(cd_, &inp, &inLeft, &outp, &outLeft);
      out.append(buf, static_cast<size_t>(outp - buf));
      if (rc == static_cast<size_t>(-1) && errno == E2BIG) continue;
      break;
    }
    char* outp = buf;
    size_t outLeft = sizeof buf;
    iconv(cd_, nullptr, nullptr, &outp, &outLeft);
    out.append(buf, static_cast<size_t>(outp - buf));
    return in.size() - inLeft;
  }

 private:
  iconv_t cd_;
};

struct TCodeSetConverters {
  explicit TCodeSetConverters(const std::string& name)
      : codeSet(name), decode(name, "UTF-8"), encode("UTF-8", name) {}

  const std::string codeSet;
  TIconv decode, encode;
};

thread_local std::unique_ptr<TCodeSetConverters> tConverters;

// The thread's converters of one code set, lent to one call and given back
// after it, so that a call made from a callback opens its own.
class TBorrowedConverters {
 public:
  explicit TBorrowedConverters(const std::string& codeSet) : lent_(std::move(tConverters)) {
    if (!lent_ || lent_->codeSet != codeSet) lent_ = std::make_unique<TCodeSetConverters>(codeSet);
  }
  ~TBorrowedConverters() { tConverters = std::move(lent_); }
  TBorrowedConverters(const TBorrowedConverters&) = delete;
  TBorrowedConverters& operator=(const TBorrowedConverters&) = delete;

  TCodeSetConverters& operator*() const { return *lent_; }
  TCodeSetConverters* operator->() const { return lent_.get(); }

 private:
  std::unique_ptr<TCodeSetConverters> lent_;
};

// Converts `in` into one text, with `replacement` for each piece it cannot
// take: one byte, or from UTF-8 one valid but unrepresentable character
// whole (a byte that starts no valid character alone), so what follows is
// kept.
std::string ConvertReplacing(const std::string& in, TIconv& converter, bool fromUtf8,
                             const char* replacement) {
  std::string result;
  result.reserve(in.size() + in.size() / 2 + 16);
  size_t at = converter.Convert(in, result);
  while (at < in.size()) {
    size_t skip = 1;
    if (fromUtf8) {
      char32_t cp;
      skip = 0;
      NextUtf8Char(in.substr(at, 4), skip, cp);
    }
    result += replacement;
    at += skip;
    at += converter.Convert(std::string_view(in).substr(at), result);
  }
  return result;
}

bool EncodesBackTo(TCodeSetConverters& converters, std::string_view chars, std::string_view bytes) {
  std::string back;
  return converters.encode.Convert(chars, back) == chars.size() && back == bytes;
}

// The longest sequence read as one piece when a span is taken apart: four
// bytes in GB18030 and EUC-TW, more in a stateful code set, where a shift
// sequence comes with the character.
constexpr size_t kMaxPieceBytes = 8;

// `span` decoded as a whole, but not to characters that encode back to it:
// read again piece by piece from the initial state, each piece the shortest
// sequence that gives characters.
void DecodePieces(TCodeSetConverters& converters, std::string_view span,
                  const std::function<void(std::string_view)>& decoded,
                  const std::function<void(unsigned char)>& undecodable) {
  std::string chars;
  size_t at = 0;
  while (at < span.size()) {
    size_t length = 0;
    for (size_t n = 1; n <= kMaxPieceBytes && at + n <= span.size(); ++n) {
      chars.clear();
      if (converters.decode.Convert(span.substr(at, n), chars) == n && !chars.empty()) {
        length = n;
        break;
      }
    }
    const std::string_view piece = span.substr(at, std::max<size_t>(length, 1));
    if (length > 0 && EncodesBackTo(converters, chars, piece)) {
      decoded(chars);
    } else {
      for (const char c : piece) undecodable(static_cast<unsigned char>(c));
    }
    at += piece.size();
  }
}

std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](size_t at) -> char32_t {
    const unsigned char a = static_cast<unsigned char>(bytes[at]);
    const unsigned char b = static_cast<unsigned char>(bytes[at + 1]);
    return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  };
  size_t i = 0;
  while (i + 1 < bytes.size()) {
    char32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < bytes.size()) {
        const char32_t low = unit(i);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          i += 2;
          AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
          continue;
        }
      }
      out += kReplacementUtf8;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      out += kReplacementUtf8;
    } else {
      AppendUtf8(out, u);
    }
  }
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
    if (!NextUtf8Char(utf8, i, cp)) cp = 0xFFFD;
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

bool IsUtf8CodeSet(const std::string& codeSet) {
  // Asked for every name logged: compared in place, ASCII letters folded.
  static const char* const kNames[] = {"UTF-8", "UTF8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"};
  const char* text = codeSet.c_str();
  for (const char* name : kNames) {
    size_t i = 0;
    while (name[i] && (text[i] >= 'a' && text[i] <= 'z' ? text[i] - 'a' + 'A' : text[i]) == name[i])
      ++i;
    if (!name[i] && !text[i]) return true;
  }
  return !text[0];
}

std::string AnsiCodeSet() {
  static const std::string codeSet = [] {
    EnsureProcessLocale();
    const char* cs = nl_langinfo(CODESET);
    return std::string(cs ? cs : "");
  }();
  return IsUtf8CodeSet(codeSet) ? "UTF-8" : codeSet;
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
  for (const auto& k : kKnown)
    if (up == k.name) return k.page;
  return 0;
}

bool AnsiIsUtf8() { return AnsiCodeSet() == "UTF-8"; }

std::string CodeSetToUtf8(const std::string& text, const std::string& codeSet) {
  if (IsUtf8CodeSet(codeSet)) return text;
  TBorrowedConverters converters(codeSet);
  if (!converters->decode.ok()) return text;
  return ConvertReplacing(text, converters->decode, false, kReplacementUtf8);
}

std::string Utf8ToCodeSet(const std::string& utf8, const std::string& codeSet) {
  if (IsUtf8CodeSet(codeSet)) return utf8;
  TBorrowedConverters converters(codeSet);
  if (!converters->encode.ok()) return utf8;
  return ConvertReplacing(utf8, converters->encode, true, "?");
}

std::optional<std::string> EncodeCodeSet(std::string_view utf8, const std::string& codeSet) {
  if (IsUtf8CodeSet(codeSet)) return std::string(utf8);
  TBorrowedConverters converters(codeSet);
  if (!converters->encode.ok()) return std::string(utf8);
  std::string bytes;
  if (converters->encode.Convert(utf8, bytes) != utf8.size()) return std::nullopt;
  return bytes;
}

void DecodeCodeSet(const std::string& text, const std::string& codeSet,
                   const std::function<void(std::string_view)>& decoded,
                   const std::function<void(unsigned char)>& undecodable) {
  if (IsUtf8CodeSet(codeSet)) return decoded(text);
  TBorrowedConverters converters(codeSet);
  // Without both directions nothing can be checked.
  if (!converters->decode.ok() || !converters->encode.ok()) return decoded(text);
  const std::string_view all(text);
  std::string chars;
  size_t at = 0;
  while (at < all.size()) {
    // What decodes up to the next byte that does not; most names are one
    // such span and encode back to it whole.
    chars.clear();
    const size_t taken = converters->decode.Convert(all.substr(at), chars);
    const std::string_view span = all.substr(at, taken);
    if (EncodesBackTo(*converters, chars, span)) {
      if (!chars.empty()) decoded(chars);
    } else {
      DecodePieces(*converters, span, decoded, undecodable);
    }
    at += taken;
    if (at < all.size()) undecodable(static_cast<unsigned char>(all[at++]));
  }
}

std::string AnsiToUtf8(const std::string& ansi) { return CodeSetToUtf8(ansi, AnsiCodeSet()); }

std::string Utf8ToAnsi(const std::string& utf8) { return Utf8ToCodeSet(utf8, AnsiCodeSet()); }

std::string Utf16LEToUtf8(const std::string& bytes) { return Utf16ToUtf8(bytes, false); }
std::string Utf16BEToUtf8(const std::string& bytes) { return Utf16ToUtf8(bytes, true); }
std::string Utf8ToUtf16LE(const std::string& utf8) { return Utf8ToUtf16(utf8, false); }
std::string Utf8ToUtf16BE(const std::string& utf8) { return Utf8ToUtf16(utf8, true); }

}  // namespace platform
