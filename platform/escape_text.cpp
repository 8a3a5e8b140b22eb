#include "platform/escape_text.h"

#include "platform/strings.h"

namespace platform {
namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendByte(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Characters that change how the text around them is shown or broken.
bool Disguises(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x200E || cp == 0x200F || cp == 0x2028 ||
         cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string EscapeControlChars(std::string_view text) {
  const std::string in(text);
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      ++i;
      if (c == '\n')
        out += "\\n";
      else if (c == '\r')
        out += "\\r";
      else if (c == '\t')
        out += "\\t";
      else if (c < 0x20 || c == 0x7F)
        AppendByte(out, c);
      else
        out += static_cast<char>(c);
      continue;
    }
    const size_t start = i;
    char32_t cp = 0;
    if (!NextUtf8Char(in, i, cp)) {
      AppendByte(out, c);
    } else if (Disguises(cp)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
    } else {
      out.append(in, start, i - start);
    }
  }
  return out;
}

}  // namespace platform
