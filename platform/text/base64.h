#pragma once
// Standard Base64 (RFC 4648: A-Z, a-z, 0-9, "+", "/", "=" padding, no line
// breaks) of a byte string, and back. Pure functions; any thread.
#include <string>

namespace platform {

std::string EncodeBase64(const std::string& bytes);

// Only the canonical form is read: a length that is a multiple of four,
// alphabet characters only, "=" only as the last one or two characters, and
// the bits that padding leaves over all zero (so "AB==" is refused, "AA=="
// is not). False for any other text; `bytes` is then unchanged.
bool TryDecodeBase64(const std::string& text, std::string& bytes);

}  // namespace platform
