/*
 * Covers the text helpers and TStringList: trimming, case-insensitive comparison, case mapping and
 * replacing, the UTF-8 decoder and hex output, then name=value lookups, editing and index errors
 * on a string list. Comparisons are checked by sign only, and SameText is checked against the same
 * table, so the two cannot drift apart.
 */
#include "platform/text/strings.h"

#include <gtest/gtest.h>

#include <cwctype>

#include "platform/dates/locale_formats.h"
#include "platform/rtl/exceptions.h"
#include "platform/text/string_list.h"

using namespace platform;

TEST(Strings, TrimRemovesCodesUpTo32) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a b  ", "a b"}, {"\t\r\nx\x01", "x"}, {"", ""}, {" \t ", ""}, {"\xC3\xA9 ", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // Every byte of code 32 or less goes at both ends, so 0x01 is trimmed too while the two-byte é
    // stays whole.
    EXPECT_EQ(Trim(c.in), c.out);
  }
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
}

TEST(Strings, CompareTextIgnoresCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Hourly", "hourly", 0},
      {"DIR", "dir", 0},
      {"abc", "abd", -1},
      {"b", "A", 1},
      {"ab", "abc", -1},
      {"", "", 0},
      {"\xFF", "\xFF", 0},       // not UTF-8: compared as
                                 // the byte
      {"\xC3", "\xC3\xA9", -1},  // truncated sequence
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int r = CompareText(c.a, c.b);
    // Only the sign of CompareText is fixed, so the result is reduced to -1, 0 or 1 before it is
    // compared.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    EXPECT_EQ(SameText(c.a, c.b), c.sign == 0);
  }
}

TEST(Strings, NonAsciiFoldsThroughTheLocale) {
  // Folding é needs a locale that maps it; where towupper leaves it unchanged, the test is skipped
  // rather than failed.
  EnsureProcessLocale();
  // Only meaningful where the locale knows the letter's upper case.
  if (std::towupper(L'\u00e9') != L'\u00c9') GTEST_SKIP() << "locale folds ASCII only";
  EXPECT_TRUE(SameText("caf\xC3\xA9", "CAF\xC3\x89"));
  EXPECT_FALSE(SameText("caf\xC3\xA9", "CAFE"));
}

TEST(Strings, UpperLowerAndReplace) {
  // Only ASCII letters are mapped here: é passes through as it is while z becomes Z.
  EXPECT_EQ(UpperCase("abc\xC3\xA9z"), "ABC\xC3\xA9Z");
  EXPECT_EQ(LowerCase("ABC"), "abc");
  EXPECT_EQ(StringReplace("a.b.c", ".", "/"), "a/b/c");
  // A false fourth argument replaces the first match only; a true fifth argument ignores case, and
  // without it "a" does not match "A".
  EXPECT_EQ(StringReplace("a.b.c", ".", "/", false), "a/b.c");
  EXPECT_EQ(StringReplace("xAx", "a", "-", true, true), "x-x");
  EXPECT_EQ(StringReplace("xAx", "a", "-"), "xAx");
  // An empty search text leaves the string unchanged instead of matching at every position.
  EXPECT_EQ(StringReplace("abc", "", "-"), "abc");
  EXPECT_TRUE(StartsText("PUR", "purgeway"));
}

TEST(StringList, NameValueLookups) {
  TStringList list;
  list.Add("Hourly=0");
  list.Add("bare line");
  list.Add("Time=10:30");
  list.Add("path=a=b");
  list.Add("time=duplicate");
  list.Add("=novalue");
  struct Case {
    const char* name;
    int index;
    const char* value;
  } cases[] = {
      {"hourly", 0, "0"},    {"TIME", 2, "10:30"}, {"Path", 3, "a=b"},
      {"bare line", -1, ""}, {"missing", -1, ""},  {"", 5, "novalue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Names match without regard to case and the first hit wins, so "time=duplicate" is never
    // found; an empty name matches the line that starts with "=", and a line without "=" has no
    // name at all.
    EXPECT_EQ(list.IndexOfName(c.name), c.index);
    EXPECT_EQ(list.Values(c.name), c.value);
  }
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.ValueFromIndex(1), "");
  EXPECT_EQ(list.Names(3), "path");
  EXPECT_EQ(list.ValueFromIndex(-1), "");
  EXPECT_EQ(list.ValueFromIndex(99), "");
  EXPECT_EQ(list.IndexOf("BARE LINE"), 1);
  EXPECT_EQ(list.Count(), 6);
}

TEST(StringList, EditingKeepsOrderAndDuplicates) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("b"), 1);
  list.Insert(0, "a");
  // Index 3 equals Count, so Insert appends; after index 1 is deleted the list reads a, b, c, and
  // Text ends every line with a newline.
  list.Insert(3, "c");
  list.Delete(1);
  EXPECT_EQ(list.Text(), "a\nb\nc\n");
  list.Put(0, "z");
  EXPECT_EQ(list[0], "z");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, BadIndexRaisesListError) {
  TStringList list;
  list.Add("x");
  EXPECT_THROW(list.Strings(1), EListError);
  EXPECT_THROW(list.Strings(-1), EListError);
  EXPECT_THROW(list.Delete(1), EListError);
  EXPECT_THROW(list.Insert(3, "y"), EListError);
  try {
    // The message carries the offending index in brackets.
    list.Names(5);
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }
}

TEST(Strings, Utf8DecoderTakesOnlyShortestForms) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"ascii", "abc", true},
      {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"overlong four-byte", "\xF0\x80\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"truncated", "\xE2\x82", false},
      {"stray continuation", "\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
  }
  // An invalid byte costs one byte: decoding goes on behind it.
  const std::string s =
      "\xE4"
      "b";
  size_t i = 0;
  char32_t cp = 0;
  // 0xE4 opens a three-byte sequence that "b" cannot continue, so the call fails but moves i on by
  // exactly one, and the next call reads "b".
  EXPECT_FALSE(NextUtf8Char(s, i, cp));
  EXPECT_EQ(i, 1u);
  EXPECT_TRUE(NextUtf8Char(s, i, cp));
  EXPECT_EQ(cp, U'b');
  // An overlong "A" is no "A" when texts are compared.
  EXPECT_NE(CompareText("\xC1\x81", "A"), 0);
}

TEST(Strings, HexOfBytes) {
  const unsigned char bytes[] = {0x00, 0xAB, 0xFF, 0x1f};
  EXPECT_EQ(BytesToHex(bytes, 4), "00ABFF1F");
  EXPECT_EQ(BytesToHex(bytes, 0), "");
}
