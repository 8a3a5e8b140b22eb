// Widget-free rules of the settings editor: file-type entry text and
// numbering, the period choice, the error box text, the settings folder and
// the handler dispatcher.
#include <gtest/gtest.h>

#include <stdexcept>

#include "editor/error_handler.h"
#include "editor/file_types.h"
#include "editor/handler_dispatcher.h"
#include "editor/period_choice.h"
#include "editor/settings_store.h"
#include "platform/rtl/exceptions.h"
#include "tests/support/temp_dir.h"

namespace editor {
namespace {

// The cases fix the rule: blanks, tabs and CR around the text are trimmed, then one leading dot is
// dropped and what follows is trimmed again, so ". bak" gives "bak". "..txt" keeps its second dot,
// "." or blanks alone give "", and inner dots and letter case stay as typed.
TEST(FileTypeEntryText, TrimsAndDropsOneLeadingDot) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"log", "log"},    {" .log ", "log"}, {"\t.tmp\r", "tmp"},
      {"..txt", ".txt"}, {". bak", "bak"},  {".", ""},
      {"", ""},          {"   ", ""},       {"tar.gz", "tar.gz"},
      {"LOG", "LOG"},
  };
  for (const auto& c : cases) {
    // All cases run in one test, so each failure is labelled with the text that was typed.
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    EXPECT_EQ(FileTypeEntryText(c.typed), c.stored);
  }
}

// Each case gets a real settings file on disk, loaded afresh, so the functions under test see the
// file-type section followed by another section.
class FileTypesTest : public ::testing::Test {
 protected:
  // A settings file holding "Fileextensions" with the given lines, then
  // another section.
  platform::TMemIniFile& Ini(std::initializer_list<const char*> lines) {
    // CRLF line ends and a trailing [Logging] section let the tests check that edits keep the
    // other section and the line ends byte for byte.
    std::string text = "[Fileextensions]\r\n";
    for (const char* line : lines) text += std::string(line) + "\r\n";
    text += "\r\n[Logging]\r\ndir=/l\r\n\r\n";
    testsupport::WriteFileBytes(fDir.file("settings.ini"), text);
    // Each call replaces the previously loaded file, so a reference returned by Ini is valid only
    // until the next call.
    fIni = std::make_unique<platform::TMemIniFile>(fDir.file("settings.ini"));
    return *fIni;
  }

  testsupport::TempDir fDir;
  std::unique_ptr<platform::TMemIniFile> fIni;
};

// The expected number is the smallest positive key not in use. Keys 1 and 3 give 2, a lone 2 gives
// 1, and 3, 1, 2 in any order give 4.
TEST_F(FileTypesTest, NewEntryTakesTheLowestFreeNumber) {
  const struct {
    const char* name;
    std::initializer_list<const char*> lines;
    int number;
  } cases[] = {
      {"empty section", {}, 1},
      {"gap at 2", {"1=log", "3=tmp"}, 2},
      {"gap at 1", {"2=log"}, 1},
      {"full", {"1=log", "2=tmp"}, 3},
      {"keys out of order", {"3=a", "1=b", "2=c"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TMemIniFile& ini = Ini(c.lines);
    EXPECT_EQ(LowestFreeFileTypeNumber(ini), c.number);
  }
}

TEST_F(FileTypesTest, AddAppendsToTheSectionAndTheList) {
  platform::TMemIniFile& ini = Ini({"1=log", "3=tmp"});
  platform::TStringList lines;
  // "bak" takes the free number 2 but is appended after "3=tmp", at the end of the section and
  // before the blank line ahead of [Logging]. The list gains it at its end.
  EXPECT_TRUE(AddFileType(ini, "bak", lines));
  EXPECT_EQ(FileTypeValues(lines), (std::vector<std::string>{"log", "tmp", "bak"}));
  EXPECT_EQ(ini.FileBytes().substr(ini.FileBytes().find("[Fileextensions]")),
            "[Fileextensions]\r\n1=log\r\n3=tmp\r\n2=bak\r\n\r\n[Logging]\r\ndir=/l\r\n\r\n");

  // A duplicate is refused with false and leaves the list at three entries.
  EXPECT_FALSE(AddFileType(ini, "tmp", lines));  // exact duplicate
  EXPECT_EQ(lines.Count(), 3);
  // The comparison is case-sensitive, so "TMP" is new and takes 4, the lowest number free after 1,
  // 2 and 3.
  EXPECT_TRUE(AddFileType(ini, "TMP", lines));  // letter case counts
  EXPECT_EQ(ini.ReadString("Fileextensions", "4", "?"), "TMP");
}

// The kept values are numbered again from 1 in the given order, with "tmp" dropped, and the
// section is written after [Logging].
TEST_F(FileTypesTest, RewriteRenumbersAndMovesTheSectionToTheEnd) {
  platform::TMemIniFile& ini = Ini({"1=log", "2=tmp", "3=bak"});
  RewriteFileTypes(ini, {"log", "bak"});
  const std::string bytes = ini.FileBytes();
  EXPECT_NE(bytes.find("[Logging]\r\ndir=/l\r\n\r\n[Fileextensions]\r\n1=log\r\n2=bak\r\n\r\n"),
            std::string::npos)
      << bytes;

  // An empty list removes the section rather than leaving an empty header.
  RewriteFileTypes(ini, {});
  EXPECT_FALSE(ini.SectionExists("Fileextensions"));
}

// Each case gives the box clicked and its state after the click. Ticking writes all three period
// keys plus skipdaysold, which is "1" only for Hourly. Unticking writes no key, yet the clicked
// period still counts as chosen, so no click leaves no period chosen.
TEST(PeriodClicked, ActsAsOneChoice) {
  using K = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* name;
    TPeriod clicked;
    bool tickedNow;
    K keys;
    int chosen;  // 0 Hourly, 1 Daily, 2 Monthly
    // std::nullopt means the click leaves the days box enabled or disabled as it was. Unticking
    // Hourly still disables it.
    std::optional<bool> daysEnabled;
  } cases[] = {
      {"Hourly ticked", TPeriod::Hourly, true,
       K{{"Hourly", "1"}, {"Daily", "0"}, {"Monthly", "0"}, {"skipdaysold", "1"}}, 0, false},
      {"Hourly unticked", TPeriod::Hourly, false, K{}, 0, false},
      {"Daily ticked", TPeriod::Daily, true,
       K{{"Hourly", "0"}, {"Daily", "1"}, {"Monthly", "0"}, {"skipdaysold", "0"}}, 1, true},
      {"Daily unticked", TPeriod::Daily, false, K{}, 1, std::nullopt},
      {"Monthly ticked", TPeriod::Monthly, true,
       K{{"Hourly", "0"}, {"Daily", "0"}, {"Monthly", "1"}, {"skipdaysold", "0"}}, 2, true},
      {"Monthly unticked", TPeriod::Monthly, false, K{}, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPeriodClick click = PeriodClicked(c.clicked, c.tickedNow);
    EXPECT_EQ(click.Keys, c.keys);
    EXPECT_EQ(click.Hourly, c.chosen == 0);
    EXPECT_EQ(click.Daily, c.chosen == 1);
    EXPECT_EQ(click.Monthly, c.chosen == 2);
    EXPECT_EQ(click.DaysOldEnabled, c.daysEnabled);
  }
  // A caption that is none of the three periods maps to no period.
  EXPECT_EQ(PeriodFromCaption("Weekly"), std::nullopt);
  EXPECT_EQ(PeriodFromCaption("Monthly"), TPeriod::Monthly);
}

// The cases show the rule: a full stop is added only when the last byte's code is above that of
// '.'. So '/', '7' and the trailing byte of the two-byte UTF-8 letter get one, while '.', ',', ')'
// and '"' do not. The empty message stays empty.
TEST(ErrorBoxText, AppendsAFullStopAfterCodesAboveIt) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Unable to create directory", "Unable to create directory."},
      {"'x' is not a valid date", "'x' is not a valid date."},
      {"Already ends.", "Already ends."},
      {"Ends in a bracket)", "Ends in a bracket)"},
      {"Ends in a quote\"", "Ends in a quote\""},
      {"Ends in a digit 7", "Ends in a digit 7."},
      {"Ends in a slash/", "Ends in a slash/."},
      {"Ends in a comma,", "Ends in a comma,"},
      {"Ends in \xC3\xA9", "Ends in \xC3\xA9."},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorBoxText(c.message), c.shown);
  }
}

// The title is the file name after the last slash, cut at its first dot, with the first letter
// kept and the rest lowered: "PURGEWAY.EXE" gives "Purgeway". "/a.b/Tool" shows that dots in
// folder names do not count.
TEST(ApplicationTitle, FileNameUpToTheFirstDotWithTheRestInLowerCase) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"/usr/bin/Purgeway", "Purgeway"},
      {"/opt/PURGEWAY.EXE", "Purgeway"},
      {"purgeway.v2.bin", "purgeway"},  // the first letter stays as it is
      {"/a.b/Tool", "Tool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ApplicationTitleFromPath(c.path), c.title);
  }
}

TEST(SettingsFolder, FromTheCommonApplicationDataFolder) {
  EXPECT_EQ(SettingsFolderFrom("/var/lib/"), "/var/lib/Purgeway/");
  EXPECT_EQ(SettingsFolderFrom(""), "Purgeway/");  // relative when there is none
  EXPECT_EQ(DefaultLogDirectory("/var/lib/Purgeway/"), "/var/lib/Purgeway/logs");
  TSettingsStore store;
  store.SetFolder("/var/lib/Purgeway/");
  EXPECT_EQ(store.FileName(), "/var/lib/Purgeway/settings.ini");
}

// Obtain creates the in-memory copy on its first call and returns that same object afterwards.
// Release drops it without writing, so the unflushed key is lost, no file appears, and the next
// Obtain reads from disk again and finds only the default.
TEST(SettingsStore, CreatedOnFirstUseAndReadAgainAfterRelease) {
  testsupport::TempDir dir;
  TSettingsStore store;
  store.SetFolder(dir.slash());
  EXPECT_FALSE(store.Holds());
  platform::TMemIniFile& ini = store.Obtain();
  EXPECT_EQ(&store.Obtain(), &ini);
  ini.WriteString("schedule", "daysold", "4");  // not flushed
  store.Release();
  EXPECT_FALSE(store.Holds());
  EXPECT_FALSE(std::filesystem::exists(dir.file("settings.ini")));
  EXPECT_EQ(store.Obtain().ReadString("schedule", "daysold", "none"), "none");
}

// Shown errors are collected into fShown so tests can count what the user would see. TearDown
// clears the handler so later tests do not feed this vector.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorHandler([this](const std::string& m) { fShown.push_back(m); });
  }
  void TearDown() override { SetErrorHandler({}); }
  std::vector<std::string> fShown;
  THandlerDispatcher fDispatcher;
};

// Each top-level Run catches what its action throws, whether a platform conversion error or a
// standard exception, and shows its message once. An action that returns normally shows nothing,
// and no run is left marked as active.
TEST_F(DispatcherTest, OutermostErrorIsShownOnce) {
  fDispatcher.Run([] { throw platform::EConvertError("'x' is not a valid integer value"); });
  fDispatcher.Run([] { throw std::runtime_error("plain"); });
  fDispatcher.Run([] {});
  EXPECT_EQ(fShown, (std::vector<std::string>{"'x' is not a valid integer value", "plain"}));
  EXPECT_FALSE(fDispatcher.Running());
}

// The inner Run parks its error instead of showing it. RethrowPending throws it again inside the
// outer action, so the rest of that action is skipped and the outermost Run shows the message
// exactly once.
TEST_F(DispatcherTest, NestedErrorEndsTheOuterHandler) {
  bool afterChange = false;
  fDispatcher.Run([&] {
    // A control change from code runs a nested handler, which fails.
    fDispatcher.Run([] { throw platform::EFCreateError("Cannot create file \"f\". No space"); });
    fDispatcher.RethrowPending();
    afterChange = true;
  });
  EXPECT_FALSE(afterChange);
  EXPECT_EQ(fShown, std::vector<std::string>{"Cannot create file \"f\". No space"});
}

// Two nested failures with no RethrowPending: the outer Run shows only the first when it ends, the
// second is never shown, and nothing stays parked, so the later RethrowPending does not throw.
TEST_F(DispatcherTest, ParkedErrorNobodyPicksUpIsStillShown) {
  fDispatcher.Run([&] {
    fDispatcher.Run([] { throw std::runtime_error("first"); });
    fDispatcher.Run([] { throw std::runtime_error("second"); });
  });
  EXPECT_EQ(fShown, std::vector<std::string>{"first"});
  fDispatcher.RethrowPending();  // nothing left over
}

}  // namespace
}  // namespace editor
