// Names as a run writes them into its log file: every character that shows
// as nothing or as a blank is escaped, and under a code set other than UTF-8
// a byte it cannot decode, or one of a character it writes with other
// bytes, is logged as that byte, so two files never read as one.
#include <iconv.h>

#include <algorithm>

#include "tests/service/service_fixture.h"
#include "tests/support/log_wait.h"

namespace servicetest {
namespace {

class LoggedNamesTest : public ServiceFixture {
 protected:
  // The "Deleted:" lines of one run over `data` with names in `codeSet`,
  // sorted, as the log file has them.
  std::vector<std::string> DeletedLines(const std::string& codeSet) {
    WriteSettings("[schedule]\ndaysold=7\n[Directories]\n" + data +
                  "=0\n[Fileextensions]\n1=log\n[Logging]\nfulllogging=1\n");
    Start();
    service->pathCodeSet = codeSet;
    service->deletefiles();
    const std::string text = testsupport::AllLogs(settingsFolder + "logs");
    std::vector<std::string> lines;
    for (size_t at = text.find("|Deleted:"); at != std::string::npos;
         at = text.find("|Deleted:", at + 1))
      lines.push_back(text.substr(at + 9, text.find('|', at + 9) - at - 9));
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

TEST_F(LoggedNamesTest, NamesThatShowNothingOrABlankAreLoggedEscaped) {
  const struct {
    const char* what;
    std::string name, logged;
  } cases[] = {
      {"combining grapheme joiner",
       "a\xcd\x8f"
       "b.log",
       "a\\u034Fb.log"},
      {"variation selector", "x\xef\xb8\x8f.log", "x\\uFE0F.log"},
      {"unassigned, default-ignorable", "x\xf3\xa0\x80\x80.log", "x\\U000E0000.log"},
      {"no-break space", "y\xc2\xa0.log", "y\\u00A0.log"},
      {"blank Braille pattern", "z\xe2\xa0\x80.log", "z\\u2800.log"},
      {"letters and emoji stay", "\xe6\x97\xa5\xf0\x9f\x98\x80.log",
       "\xe6\x97\xa5\xf0\x9f\x98\x80.log"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    MakeFile(data + "/" + c.name, 1, Now() - 30);
    expected.push_back(data + "/" + c.logged);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DeletedLines("UTF-8"), expected);
}

struct TCodeSetNames {
  const char* what;
  const char* codeSet;
  std::vector<std::string> names;
  std::vector<std::string> logged;  // sorted
};
void PrintTo(const TCodeSetNames& c, std::ostream* os) { *os << c.codeSet << ": " << c.what; }

class LoggedNamesInCodeSetTest : public LoggedNamesTest,
                                 public testing::WithParamInterface<TCodeSetNames> {};

TEST_P(LoggedNamesInCodeSetTest, TwoNamesAreNeverLoggedAlike) {
  const TCodeSetNames& c = GetParam();
  const iconv_t cd = iconv_open("UTF-8", c.codeSet);
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no " << c.codeSet << " here";
  iconv_close(cd);
  for (const std::string& name : c.names) MakeFile(data + "/" + name, 1, Now() - 30);
  std::vector<std::string> expected;
  for (const std::string& logged : c.logged) expected.push_back(data + "/" + logged);
  EXPECT_EQ(DeletedLines(c.codeSet), expected);
}

const TCodeSetNames kCodeSetNames[] = {
    // "\xA4\xA2" is a kana; "\xFF" and "\xFD" start no character: each is
    // logged as itself, not as one replacement character.
    {"BytesNoCharacterStartsWith",
     "EUC-JP",
     {"\xa4\xa2\xff.log", "\xa4\xa2\xfd.log"},
     {"\xe3\x81\x82\\xFD.log", "\xe3\x81\x82\\xFF.log"}},
    // CP1255 holds a letter back for a mark that may follow.
    {"ALetterBeforeAByteThatIsNoCharacter",
     "CP1255",
     {"\xe0\x81.log", "\x81.log"},
     {"\\x81.log", "\xd7\x90\\x81.log"}},
    // BIG5 reads both as U+2550 and writes it "\xA2\xA4".
    {"TwoCodesOfOneCharacter",
     "BIG5",
     {"\xf9\xf9.log", "\xa2\xa4.log"},
     {"\\xF9\\xF9.log", "\xe2\x95\x90.log"}},
};

INSTANTIATE_TEST_SUITE_P(CodeSets, LoggedNamesInCodeSetTest, testing::ValuesIn(kCodeSetNames),
                         [](const testing::TestParamInfo<TCodeSetNames>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
}  // namespace servicetest
