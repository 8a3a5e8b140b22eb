#pragma once
// Integers as text: decimal, or hexadecimal after "$" or "0x", with an
// optional sign; no blanks after the digits. Pure functions, any thread.
#include <cstdint>
#include <string>

namespace platform {

// Raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const std::string& text);
// False, leaving `value` untouched, on anything but a number in range.
bool TryStrToInt(const std::string& text, int& value);
bool TryStrToInt64(const std::string& text, int64_t& value);
std::string IntToStr(int64_t value);

// A decimal integer: an optional "-" or "+" and at least one digit 0-9,
// nothing else (no blanks, no "$" or "0x" hex). False, with `value`
// unchanged, for any other text or one outside the 64-bit range.
bool TryDecimalToInt64(const std::string& text, int64_t& value);

}  // namespace platform
