/*
 * Hashes the bytes as MD5 with OpenSSL's one-shot EVP_Digest and returns the digest as hexadecimal
 * through BytesToHex; if hashing fails, it throws Exception.
 */
#include "platform/text/md5.h"

#include <openssl/evp.h>

#include "platform/rtl/exceptions.h"
#include "platform/text/strings.h"

namespace platform {

std::string MD5HexUpper(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1)
    throw Exception("MD5 is not available");
  return BytesToHex(digest, len);
}

}  // namespace platform
