/*
 * Encodes bytes as standard Base64 with "=" padding, and decodes such text strictly, refusing any
 * text that a different text would decode to the same bytes.
 */
#include "platform/text/base64.h"

#include <cstdint>
#include <utility>

namespace platform {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string EncodeBase64(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Each group of up to 3 bytes becomes 4 characters; a short last group is zero-filled, writes
    // n + 1 characters and pads the rest with "=", so a single byte gives two characters and "==".
    const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

bool TryDecodeBase64(const std::string& text, std::string& bytes) {
  // The length must be a multiple of 4. At most two trailing "=" count as padding, so a third or
  // an inner "=" fails as a character outside the alphabet. Empty text decodes to no bytes.
  if (text.size() % 4 != 0) return false;
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const size_t chars = last ? 4 - pad : 4;
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int sextet = k < chars ? SextetOf(text[i + k]) : 0;
      if (sextet < 0) return false;
      group = group << 6 | static_cast<uint32_t>(sextet);
    }
    // One "=" leaves 2 bits over, two leave 4: set bits mean a second,
    // different text would decode to the same bytes.
    if (pad > 0 && last && (group & (pad == 1 ? 0xFFu : 0xFFFFu)) != 0) return false;
    for (size_t k = 0; k + 1 < chars; ++k) out += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
  }
  bytes = std::move(out);
  return true;
}

}  // namespace platform
