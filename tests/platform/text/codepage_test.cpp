#include "platform/text/codepage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

using namespace platform;

TEST(CodePage, CLocaleCountsAsUtf8) {
  AnsiCodeSet();  // sets the process locale up
  const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
  if (ctype != "C" && ctype != "POSIX" && ctype.rfind("C.", 0) != 0)
    GTEST_SKIP() << "locale " << ctype;
  EXPECT_TRUE(AnsiIsUtf8());
  EXPECT_EQ(AnsiCodePage(), CP_UTF8);
  // Identity, even for bytes that are not UTF-8.
  EXPECT_EQ(AnsiToUtf8("a\xFF\xC3"), "a\xFF\xC3");
  EXPECT_EQ(Utf8ToAnsi("a\xFF\xC3"), "a\xFF\xC3");
}

TEST(CodePage, SingleByteCodeSet) {
  EXPECT_EQ(CodeSetToUtf8("Gr\xFC\xDF"
                          "e",
                          "ISO-8859-1"),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(Utf8ToCodeSet("Gr\xC3\xBC\xC3\x9F"
                          "e",
                          "ISO-8859-1"),
            "Gr\xFC\xDF"
            "e");
  // Not representable: one "?" per character, the rest kept.
  EXPECT_EQ(Utf8ToCodeSet("a\xE2\x82\xAC"
                          "b\xF0\x9F\x98\x80"
                          "c",
                          "ISO-8859-1"),
            "a?b?c");
  // An unknown code set changes nothing rather than losing the text.
  EXPECT_EQ(Utf8ToCodeSet("abc\xC3\xA9", "NO-SUCH-CODESET"), "abc\xC3\xA9");
}

// What comes before a byte iconv cannot take is written in full: a letter
// CP1255 holds back for a mark that may follow, the shift back to ASCII.
TEST(CodePage, TextBeforeABadByteIsKeptWhole) {
  EXPECT_EQ(CodeSetToUtf8("\xE0\x81\xE0", "CP1255"), "\xD7\x90\xEF\xBF\xBD\xD7\x90");
  const std::string nichiHon = "\xE6\x97\xA5\xF0\x9F\x98\x80\xE6\x9C\xAC";  // 日, an emoji, 本
  EXPECT_EQ(Utf8ToCodeSet(nichiHon, "ISO-2022-JP"), "\x1B$BF|\x1B(B?\x1B$BK\\\x1B(B");
  EXPECT_EQ(CodeSetToUtf8(Utf8ToCodeSet(nichiHon, "ISO-2022-JP"), "ISO-2022-JP"),
            "\xE6\x97\xA5?\xE6\x9C\xAC");
}

TEST(CodePage, EncodeCodeSetIsExactOrNothing) {
  const struct {
    const char* codeSet;
    std::string utf8;
    std::optional<std::string> bytes;
  } cases[] = {
      {"ISO-8859-1", "caf\xC3\xA9", "caf\xE9"},
      {"ISO-8859-1", "\xE2\x82\xAC", std::nullopt},
      {"ISO-8859-1", "a\xFF", std::nullopt},  // not UTF-8
      {"BIG5", "\xE2\x95\x90", "\xA2\xA4"},
      {"ISO-2022-JP", "\xE4\xBA\x9C", "\x1B$B0!\x1B(B"},
      {"UTF-8", "a\xFF", "a\xFF"},
      {"NO-SUCH-CODESET", "a\xFF", "a\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeCodeSet(c.utf8, c.codeSet), c.bytes) << c.codeSet;
}

TEST(CodePage, Utf16BothByteOrders) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string le;
  } cases[] = {
      {"ascii", "Ab", std::string("A\0b\0", 4)},
      {"latin", "\xC3\xBC", std::string("\xFC\0", 2)},
      {"bmp", "\xE2\x82\xAC", std::string("\xAC\x20", 2)},
      {"surrogate pair", "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string be = c.le;
    for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    EXPECT_EQ(Utf8ToUtf16LE(c.utf8), c.le);
    EXPECT_EQ(Utf8ToUtf16BE(c.utf8), be);
    EXPECT_EQ(Utf16LEToUtf8(c.le), c.utf8);
    EXPECT_EQ(Utf16BEToUtf8(be), c.utf8);
  }
}

TEST(CodePage, BrokenUtf16AndUtf8BecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(Utf16LEToUtf8(std::string("\x00\xDC"
                                      "a",
                                      3)),
            fffd + fffd);  // lone low, odd byte
  EXPECT_EQ(Utf16LEToUtf8(std::string("\x3D\xD8"
                                      "a\0",
                                      4)),
            fffd + "a");  // lone high
  EXPECT_EQ(Utf8ToUtf16LE("\xFF"), std::string("\xFD\xFF", 2));
}

TEST(CodePage, InvalidUtf8CostsOneByteAndKeepsWhatFollows) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string latin1;
  } cases[] = {
      {"lead byte without its continuation",
       "\xE4"
       "ab",
       "?ab"},
      {"stray continuation byte", "a\x80z", "a?z"},
      {"overlong slash",
       "\xC0\xAF"
       "x",
       "??x"},
      {"truncated at the end", "a\xC3", "a?"},
      {"surrogate", "\xED\xA0\x80!",
       "??"
       "?!"},
      {"valid after invalid", "\xFF\xC3\xBC", "?\xFC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToCodeSet(c.utf8, "ISO-8859-1"), c.latin1);
  }
  // The UTF-16 conversion takes the same decoder: one U+FFFD per bad byte.
  EXPECT_EQ(Utf8ToUtf16LE("\xC0\xAF"), std::string("\xFD\xFF\xFD\xFF", 4));
}
