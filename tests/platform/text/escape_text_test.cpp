// How paths and texts are made safe for a log line: what is escaped, that
// nothing ordinary is, and that two different texts never look the same.
#include "platform/text/escape_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/strings.h"

namespace {

struct TRange {
  char32_t first, last;
};
const TRange kGenerated[] = {
#include "platform/text/invisible_chars.inc"
};

std::string Utf8(char32_t cp) {
  std::string s;
  platform::AppendUtf8(s, cp);
  return s;
}

std::string Escape(char32_t cp) {
  char buf[16];
  if (cp <= 0xFFFF)
    snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
  else
    snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(cp));
  return buf;
}

TEST(EscapeControlChars, EscapesEachClassOfCharacterThatHidesOrBreaksText) {
  struct {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain/path.log", "plain/path.log"},
      {"backslash", "a\\b", "a\\\\b"},
      {"backslash before n", "a\\nPurgeway Service|x", "a\\\\nPurgeway Service\\x7Cx"},
      {"backslash at the end", "dir\\", "dir\\\\"},
      {"line breaks and tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
      {"other C0 and DEL", "x\x01y\x1f\x7fz", "x\\x01y\\x1F\\x7Fz"},
      // The log line would write it as "-", the name of another file.
      {"pipe", "a|b", "a\\x7Cb"},
      // Bytes that are not UTF-8: Latin-1, a cut sequence, overlong forms,
      // a surrogate, beyond U+10FFFF, stray continuation bytes.
      {"Latin-1 byte", "caf\xe9.log", "caf\\xE9.log"},
      {"cut sequence at the end", "a\xc3", "a\\xC3"},
      {"cut sequence", "\xe2\x80.log", "\\xE2\\x80.log"},
      {"overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"stray bytes", "\x80\xbf\xff", "\\x80\\xBF\\xFF"},
      {"C1 control", "a\xc2\x85z", "a\\u0085z"},
      {"line and paragraph separator",
       "b\xe2\x80\xa8"
       "c\xe2\x80\xa9",
       "b\\u2028c\\u2029"},
      {"bidi override", "evil\xe2\x80\xaegol.exe", "evil\\u202Egol.exe"},
      {"bidi embeddings", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
       "\\u202A\\u202B\\u202C\\u202D"},
      {"bidi isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
       "\\u2066\\u2067\\u2068\\u2069"},
      {"bidi marks", "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200E\\u200F\\u061C"},
      {"zero-width space, joiners",
       "a\xe2\x80\x8b"
       "b\xe2\x80\x8c\xe2\x80\x8d",
       "a\\u200Bb\\u200C\\u200D"},
      {"word joiner, invisible operators", "\xe2\x81\xa0\xe2\x81\xa2\xe2\x81\xa4",
       "\\u2060\\u2062\\u2064"},
      {"soft hyphen", "pay\xc2\xadroll", "pay\\u00ADroll"},
      {"byte-order mark", "\xef\xbb\xbfname", "\\uFEFFname"},
      {"Arabic number sign", "\xd8\x80", "\\u0600"},
      {"Mongolian vowel separator", "\xe1\xa0\x8e", "\\u180E"},
      {"interlinear annotation", "\xef\xbf\xb9", "\\uFFF9"},
      {"Hangul fillers", "\xe1\x85\x9f\xe1\x85\xa0\xe3\x85\xa4\xef\xbe\xa0",
       "\\u115F\\u1160\\u3164\\uFFA0"},
      {"Kaithi number sign", "\xf0\x91\x82\xbd", "\\U000110BD"},
      {"musical beam", "\xf0\x9d\x85\xb3", "\\U0001D173"},
      {"tag characters", "\xf3\xa0\x80\x81\xf3\xa0\x81\xa1\xf3\xa0\x81\xbf",
       "\\U000E0001\\U000E0061\\U000E007F"},
      // Default-ignorable: shows as nothing, so "a<CGJ>b.log" read as "ab.log".
      {"combining grapheme joiner",
       "a\xcd\x8f"
       "b.log",
       "a\\u034Fb.log"},
      {"Khmer inherent vowel", "\xe1\x9e\xb4", "\\u17B4"},
      {"Mongolian variation selectors", "\xe1\xa0\x8b\xe1\xa0\x8f", "\\u180B\\u180F"},
      {"variation selectors", "\xe2\x9d\xa4\xef\xb8\x8f\xf3\xa0\x84\x80",
       "\xe2\x9d\xa4\\uFE0F\\U000E0100"},
      // Unassigned: default-ignorable ones and others.
      {"unassigned", "\xe2\x81\xa5\xef\xbf\xb0\xf3\xa0\x80\x80\xcd\xb8",
       "\\u2065\\uFFF0\\U000E0000\\u0378"},
      {"noncharacters", "\xef\xb7\x90\xef\xbf\xbe\xf4\x8f\xbf\xbf", "\\uFDD0\\uFFFE\\U0010FFFF"},
      // Blanks: a name ending in one reads as one ending in a space, or none.
      {"no-break and ideographic space", "a\xc2\xa0\xe3\x80\x80", "a\\u00A0\\u3000"},
      {"other spaces", "\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\x9f",
       "\\u1680\\u2000\\u200A\\u202F\\u205F"},
      {"blank Braille pattern", "x\xe2\xa0\x80", "x\\u2800"},
      {"plain space", "a b", "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::EscapeControlChars(c.in), c.out);
  }
}

TEST(EscapeControlChars, EscapesEveryCodePointOfTheGeneratedTableAndNoNeighbour) {
  char32_t previousLast = 0x7F;
  for (const TRange& r : kGenerated) {
    SCOPED_TRACE(Escape(r.first));
    // The lookup is a binary search: the table must be sorted and disjoint.
    ASSERT_LE(r.first, r.last);
    ASSERT_GT(r.first, previousLast);
    // The planes left unassigned hold near a million code points: sampled.
    const char32_t step = r.last - r.first < 4096 ? 1 : 997;
    for (char32_t cp = r.first; cp <= r.last; cp += step) {
      ASSERT_EQ(platform::EscapeControlChars(Utf8(cp)), Escape(cp));
    }
    ASSERT_EQ(platform::EscapeControlChars(Utf8(r.last)), Escape(r.last));
    // The characters just outside a range stay as they are (surrogates have
    // no UTF-8 form at all).
    auto surrogate = [](char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; };
    if (r.first - 1 != previousLast && !surrogate(r.first - 1)) {
      EXPECT_EQ(platform::EscapeControlChars(Utf8(r.first - 1)), Utf8(r.first - 1));
    }
    if (r.last + 1 <= 0x10FFFF && !surrogate(r.last + 1)) {
      EXPECT_EQ(platform::EscapeControlChars(Utf8(r.last + 1)), Utf8(r.last + 1));
    }
    previousLast = r.last;
  }
  // The classes that must be in it, whatever the Unicode version.
  for (char32_t cp :
       {0x80,    0x9F,   0xAD,    0x200B,  0x200F, 0x2028, 0x202E, 0x2066, 0x2069, 0xFEFF,  0x115F,
        0x3164,  0xFFA0, 0xE0001, 0xE007F, 0x034F, 0x17B4, 0x180B, 0x180F, 0xFE00, 0xFE0F,  0xE0100,
        0xE01EF, 0x2065, 0xFFF0,  0xE0000, 0x00A0, 0x3000, 0x2800, 0xFFFE, 0xFFFF, 0x10FFFF})
    EXPECT_EQ(platform::EscapeControlChars(Utf8(cp)), Escape(cp)) << Escape(cp);
}

TEST(EscapeControlChars, LeavesLettersOfEveryScriptEmojiAndCombiningMarksAlone) {
  const char* texts[] = {
      "Ordner/Gr\xc3\xb6\xc3\x9f"
      "e.log",                                                         // Latin with diacritics
      "\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82",                      // Cyrillic
      "\xce\xb1\xcf\x81\xcf\x87\xce\xb5\xce\xaf\xce\xbf",              // Greek
      "\xd9\x85\xd9\x84\xd9\x81",                                      // Arabic
      "\xd7\xa7\xd7\x95\xd7\x91\xd7\xa5",                              // Hebrew
      "\xe0\xa4\xab\xe0\xa4\xbc\xe0\xa4\xbe\xe0\xa4\x87\xe0\xa4\xb2",  // Devanagari, nukta
      "\xe6\x97\xa5\xe5\xbf\x97\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab",  // CJK, kana
      "\xed\x95\x9c\xea\xb8\x80",                          // Hangul syllables
      "e\xcc\x81\xcc\xa3",                                 // combining acute and dot below
      "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",  // emoji, skin tone modifier
      "\xe2\x9d\xa4\xf0\x9f\xa9\xb7\xf0\x9f\xab\xa8",      // heart; emoji of Unicode 15
      "\xef\xbf\xbd \xe2\xa0\x81",                         // U+FFFD, space, Braille dot
      "\xe4\xb8\x80\xf0\xa0\x80\x80\xf0\xb1\x8d\x90",      // CJK, extensions B and H
      "\xf0\x90\x8c\xb0\xf0\x9d\x90\x80",                  // Gothic, mathematical bold
      "~!@#$%^&*()_+{}[]:;\"'<>,.?/ -=`",                  // ASCII punctuation but "|"
  };
  for (const char* text : texts) EXPECT_EQ(platform::EscapeControlChars(text), text) << text;
}

TEST(EscapeControlChars, DifferentTextsNeverEscapeToTheSameText) {
  const std::string texts[] = {
      "a\nb",
      "a\\nb",
      "a\\\nb",
      "a\\\\nb",
      "a\xc2\x85z",
      "a\\u0085z",
      "\xe9",
      "\\xE9",
      "\\\xe9",
      "\\\\xE9",
      "\xf3\xa0\x80\x81",
      "\\U000E0001",
      "a\\",
      "a\\\\",
      "a\\\\\\",
      "\\",
      "",
      "\x01",
  };
  std::set<std::string> seen;
  for (const std::string& text : texts)
    EXPECT_TRUE(seen.insert(platform::EscapeControlChars(text)).second) << text;
}

// A name on disk in another code set: what it cannot decode, or does not
// decode to characters of its own, is shown byte by byte, never as U+FFFD,
// so two names never read the same.
TEST(EscapeCodeSetText, BytesNotReadAsCharactersOfTheirOwnBecomeByteEscapes) {
  const struct {
    const char* what;
    const char* codeSet;
    std::string in;
    std::string out;
  } cases[] = {
      {"EUC-JP: a kana, then bytes that start no character", "EUC-JP", "a\xa4\xa2\xff.log",
       "a\xe3\x81\x82\\xFF.log"},
      {"EUC-JP: another such byte", "EUC-JP", "a\xa4\xa2\xfd.log", "a\xe3\x81\x82\\xFD.log"},
      {"EUC-JP: a character cut off at the end", "EUC-JP", "x\xa4", "x\\xA4"},
      {"EUC-JP: decoded text is escaped as ever", "EUC-JP", "a\\b\n|\xa1\xa1",
       "a\\\\b\\n\\x7C\\u3000"},
      {"EUC-JP: a backslash before a bad byte", "EUC-JP", "\\\xff", "\\\\\\xFF"},
      {"Shift_JIS: bytes no character starts with", "SHIFT_JIS", "\x82\xa0\xa0\xb1\xfd",
       "\xe3\x81\x82\\xA0\xef\xbd\xb1\\xFD"},
      {"UTF-8: as EscapeControlChars", "UTF-8", "caf\xe9\xcd\x8f", "caf\\xE9\\u034F"},
      {"Latin-1: every byte decodes", "ISO-8859-1", "caf\xe9\xa0", "caf\xc3\xa9\\u00A0"},
      // CP1255 holds a letter back to see whether a mark follows.
      {"CP1255: a letter before a byte that is no character", "CP1255", "\xE0\x81",
       "\xD7\x90\\x81"},
      {"CP1255: that byte alone", "CP1255", "\x81", "\\x81"},
      {"CP1255: a letter and its mark, composed as read", "CP1255", "\xE0\xC8\x81",
       "\xEF\xAC\xAF\\x81"},
      // A character the code set writes with other bytes than those it was
      // read from would make two names read alike: its bytes are shown.
      {"BIG5: F9F9, which BIG5 writes A2A4", "BIG5", "a\xF9\xF9.log", "a\\xF9\\xF9.log"},
      {"BIG5: A2A4", "BIG5", "a\xA2\xA4.log", "a\xE2\x95\x90.log"},
      {"BIG5-HKSCS: the other way round", "BIG5-HKSCS", "\xA2\xA4\xF9\xF9",
       "\\xA2\\xA4\xE2\x95\x90"},
      {"BIG5-HKSCS: one code for two characters", "BIG5-HKSCS", "\x88\x62", "\xC3\x8A\xCC\x84"},
      {"EUC-TW: a fullwidth zero in four bytes, then in two", "EUC-TW", "\x8E\xA1\xA4\xA1\xA4\xA1",
       "\\x8E\\xA1\\xA4\\xA1\xEF\xBC\x90"},
      {"ARMSCII-8: a second parenthesis", "ARMSCII-8", "(\xA5)\xA4", "(\\xA5)\\xA4"},
      {"ISO-2022-JP: shifted back at the end", "ISO-2022-JP", "\x1B$B0!\x1B(B", "\xE4\xBA\x9C"},
      {"ISO-2022-JP: left shifted", "ISO-2022-JP", "\x1B$B0!", "\\x1B\\x24\\x42\\x30\\x21"},
      {"UTF-7: a character in base64", "UTF-7", "+AOk-", "\xC3\xA9"},
      {"UTF-7: a pipe written directly", "UTF-7", "a|", "a\\x7C"},
      // Would read back as the byte 7C: every byte is shown.
      {"UTF-7: a pipe in base64", "UTF-7", "a+AHw-", "\\x61\\x2B\\x41\\x48\\x77\\x2D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::EscapeCodeSetText(c.in, c.codeSet), c.out);
  }
  EXPECT_NE(platform::EscapeCodeSetText("\xff", "EUC-JP"),
            platform::EscapeCodeSetText("\xfd", "EUC-JP"));
}

TEST(UnescapeCodeSetText, RefusesWhatNoNameIsEscapedTo) {
  const struct {
    const char* codeSet;
    std::string escaped;
  } cases[] = {
      {"UTF-8", "a\\"},         {"UTF-8", "\\q"},
      {"UTF-8", "\\x4"},        {"UTF-8", "\\x4g"},
      {"UTF-8", "\\xab"},       {"UTF-8", "\\uD800"},
      {"UTF-8", "\\U00110000"}, {"ISO-8859-1", "\xE2\x82\xAC"},
      {"BIG5", "\\u00E9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::UnescapeCodeSetText(c.escaped, c.codeSet), std::nullopt) << c.escaped;
}

// Every two-byte name and a sample of longer ones, in each code set of a
// table: no two give the same text, and each text reads back to its name and
// is valid UTF-8.
class EscapeCodeSetTextNames : public testing::TestWithParam<const char*> {
 protected:
  static std::string Hex(const std::string& bytes) {
    return platform::BytesToHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
};

TEST_P(EscapeCodeSetTextNames, GiveDistinctTextsThatReadBack) {
  const std::string codeSet = GetParam();
  std::vector<std::string> names;
  for (int pair = 0; pair < 0x10000; ++pair)
    names.push_back({static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)});
  // Longer ones: random bytes after nothing or after the start of a longer
  // sequence in some code set (EUC-TW's plane 1 in four bytes, EUC-JP's
  // three-byte codes, GB18030's four-byte codes, ISO-2022-JP's shift to
  // kanji, UTF-7's base64).
  std::mt19937 random(27);
  for (const std::string prefix : {"", "\x8E\xA1", "\x8F", "\x81\x30", "\x1B$B", "+"})
    for (int i = 0; i < 4000; ++i) {
      std::string name = prefix;
      for (size_t length = 2 + random() % 3; length > 0; --length)
        name += static_cast<char>(random() & 0xFF);
      names.push_back(name);
    }
  std::unordered_map<std::string, std::string> nameOfText;
  for (const std::string& name : names) {
    const std::string text = platform::EscapeCodeSetText(name, codeSet);
    const auto [seen, isNew] = nameOfText.emplace(text, name);
    ASSERT_TRUE(isNew || seen->second == name)
        << Hex(name) << " gives " << text << " as " << Hex(seen->second) << " does";
    ASSERT_EQ(platform::UnescapeCodeSetText(text, codeSet), name) << text;
    ASSERT_TRUE(platform::IsValidUtf8(text)) << text;
  }
}

// The plain ones; those that hold a letter back for a mark (CP1255, CP1258,
// TCVN5712-1), read one character from two codes (ARMSCII-8, BIG5,
// BIG5-HKSCS, EUC-TW, CP932) or take up to four bytes; stateful ones.
const char* const kCodeSets[] = {
    "UTF-8",     "ISO-8859-1", "CP1252", "CP1255",      "CP1258",      "TCVN5712-1",
    "ARMSCII-8", "GB18030",    "BIG5",   "BIG5-HKSCS",  "EUC-TW",      "EUC-JP",
    "EUC-KR",    "SHIFT_JIS",  "CP932",  "ISO-2022-JP", "ISO-2022-KR", "UTF-7",
};

INSTANTIATE_TEST_SUITE_P(CodeSets, EscapeCodeSetTextNames, testing::ValuesIn(kCodeSets),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Where a long escaped text may be cut: after a whole character or escape.
TEST(EscapedUnitLength, CountsOneCharacterOrOneEscape) {
  const struct {
    const char* what;
    std::string text;
    size_t at;
    size_t length;
  } cases[] = {
      {"a plain byte", "ab", 0, 1},
      {"a doubled backslash", "\\\\xE9", 0, 2},
      {"what follows a doubled backslash", "\\\\xE9", 2, 1},
      {"a line break", "a\\nb", 1, 2},
      {"a byte", "a\\x7Cb", 1, 4},
      {"a character up to U+FFFF", "\\u200Eb", 0, 6},
      {"a character above", "\\U000E0001b", 0, 10},
      {"two bytes of UTF-8", "\xc3\xa9x", 0, 2},
      {"three", "\xe2\x82\xacx", 0, 3},
      {"four", "\xf0\x9f\x98\x80x", 0, 4},
      {"a backslash at the end", "a\\", 1, 1},
      {"an escape cut off by the end", "a\\U000E", 1, 6},
      {"a byte that is no UTF-8", "\xe2\x82", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::EscapedUnitLength(c.text, c.at), c.length);
  }
}

// Whatever the escaper writes for one byte or one character is one unit, so
// a cut between units can never fall inside an escape it writes.
TEST(EscapedUnitLength, EveryByteAndCharacterEscapesToOneUnit) {
  std::vector<std::string> pieces;
  for (int byte = 0; byte < 0x100; ++byte)
    pieces.push_back(std::string(1, static_cast<char>(byte)));
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp)
    if (cp < 0xD800 || cp > 0xDFFF) pieces.push_back(Utf8(cp));
  for (const std::string& piece : pieces) {
    const std::string text = platform::EscapeControlChars(piece);
    ASSERT_EQ(platform::EscapedUnitLength(text, 0), text.size()) << text;
  }
}

// Cut between any two units, an escaped name reads back as the two parts of
// the name: in UTF-8 and in a code set whose bytes are escaped otherwise.
TEST(EscapedUnitLength, ACutBetweenUnitsLeavesTwoTextsThatReadBack) {
  std::mt19937 random(28);
  for (const std::string codeSet : {"UTF-8", "EUC-JP"})
    for (int i = 0; i < 2000; ++i) {
      std::string name;
      for (size_t length = 1 + random() % 12; length > 0; --length)
        name += static_cast<char>(random() % 3 == 0 ? random() % 0x80 : random() & 0xFF);
      name += "\\\xe2\x80\xae\xf3\xa0\x80\x81|";
      const std::string text = platform::EscapeCodeSetText(name, codeSet);
      size_t at = 0;
      while (at < text.size()) {
        at += platform::EscapedUnitLength(text, at);
        const auto head = platform::UnescapeCodeSetText(text.substr(0, at), codeSet);
        const auto tail = platform::UnescapeCodeSetText(text.substr(at), codeSet);
        ASSERT_TRUE(head && tail) << text << " cut at " << at;
        ASSERT_EQ(*head + *tail, name) << text << " cut at " << at;
      }
      EXPECT_EQ(at, text.size());
    }
}

}  // namespace
