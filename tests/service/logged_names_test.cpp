// Names as a run writes them into its log file: every character that shows
// as nothing or as a blank is escaped, and under a code set other than UTF-8
// a byte it cannot decode is logged as that byte, so two files never read as
// one.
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

TEST_F(LoggedNamesTest, BytesTheCodeSetCannotDecodeAreLoggedAsBytesNotAsOneReplacement) {
  const iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no EUC-JP here";
  iconv_close(cd);
  // Under EUC-JP, "\xA4\xA2" is a kana; "\xFF" and "\xFD" start no character.
  for (const char* name : {"\xa4\xa2\xff.log", "\xa4\xa2\xfd.log"})
    MakeFile(data + "/" + name, 1, Now() - 30);
  EXPECT_EQ(DeletedLines("EUC-JP"), (std::vector<std::string>{data + "/\xe3\x81\x82\\xFD.log",
                                                              data + "/\xe3\x81\x82\\xFF.log"}));
}

}  // namespace
}  // namespace servicetest
