#pragma once
// MD5 (RFC 1321) of a byte string as 32 upper-case hexadecimal digits.
#include <string>

namespace platform {

std::string MD5HexUpper(const std::string& bytes);

}  // namespace platform
