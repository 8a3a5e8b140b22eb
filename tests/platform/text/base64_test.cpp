/*
 * Tests EncodeBase64 and TryDecodeBase64: every byte value and each tail length round-trip, and
 * the decoder accepts only the canonical form, leaving its output untouched when it refuses.
 */
#include "platform/text/base64.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

TEST(Base64Test, EveryByteValueAndTailLengthRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 256u}) {
    SCOPED_TRACE(n);
    // Takes the last n bytes of all, so n=256 covers every byte value.
    const std::string bytes = all.substr(256 - n);
    const std::string text = EncodeBase64(bytes);
    // Four characters per started group of three: n=4 gives (4+2)/3*4 = 8.
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    std::string back = "unchanged";
    ASSERT_TRUE(TryDecodeBase64(text, back));
    EXPECT_EQ(back, bytes);
  }
  EXPECT_EQ(EncodeBase64("\xFB\xFF"), "+/8=");
}

TEST(Base64Test, OnlyTheCanonicalFormIsRead) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"AA==", true},  {"AAA=", true},      {"AAAA", true},   {"", true},
      {"AB==", false},  // padding bits set
      {"AAB=", false}, {"AAAA----", false}, {"AA=A", false},  {"A===", false},
      {"AAA", false},  {"AA==AAAA", false}, {"AA AA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string bytes = "unchanged";
    EXPECT_EQ(TryDecodeBase64(c.text, bytes), c.ok);
    if (!c.ok) {
      EXPECT_EQ(bytes, "unchanged");
    }
  }
}
