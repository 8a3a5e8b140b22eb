/*
 * Hashes a byte string with MD5 through OpenSSL and returns the 16-byte digest as 32 uppercase hex
 * characters, high nibble first. A failed digest call raises Exception.
 */
#include "platform/md5.h"

#include <openssl/evp.h>

#include "platform/exceptions.h"

namespace platform {

std::string MD5HexUpper(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1)
    throw Exception("MD5 is not available");
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace platform
