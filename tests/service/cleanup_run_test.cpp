// Collection and deletion on real files: which files go, which stay, what the
// run counts and logs, and that nothing outside the configured tree is ever
// touched.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/rtl/exceptions.h"
#include "tests/service/service_fixture.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

// Fixture for cleanup runs on real files below data: it writes the settings file, starts the
// service, and calls the service's collection routines directly, so a test can see the candidates
// without deleting them.
class CleanupTest : public ServiceFixture {
 protected:
  // Starts the service with these sections; logging on, full logging as asked.
  Tpurgewayservice& StartWith(const std::string& directories, const std::string& extensions,
                              const std::string& schedule = "daysold=7\n", bool full = true) {
    // The sections go out in a fixed order, one key per line, with full logging written as 1 or 0.
    WriteSettings("[schedule]\n" + schedule + "\n[Directories]\n" + directories +
                  "\n[Fileextensions]\n" + extensions +
                  "\n[Logging]\nfulllogging=" + (full ? "1" : "0") + "\n");
    return Start();
  }
  std::vector<std::string> Totals() const { return Messages("Deletefiles"); }
  // Thirty days back, well past the daysold=7 that StartWith uses unless a test passes its own
  // schedule.
  platform::TDateTime Old() { return Now() - 30; }

  // The candidates a directory-only collection of `dir` finds, as names.
  std::vector<std::string> Collect(const std::string& dir, bool subtree) {
    // Getfiles collects one folder and getfilesrecur descends as well; both read the service's
    // extension list, so StartWith must have run first.
    TCandidateList list;
    if (subtree)
      service->getfilesrecur(dir, *service->extensionlist, list);
    else
      service->Getfiles(dir, *service->extensionlist, list);
    std::vector<std::string> out;
    // Each path is cut to what follows dir and its slash, so data/R/A/a.log comes out as A/a.log.
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Path(i).substr(dir.size() + 1));
    return out;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(CleanupTest, ExtensionRuleSelectsOnlyWholeListedValues) {
  struct {
    const char* name;
    const char* listed;  // Fileextensions lines
    bool selected;
  } cases[] = {
      {"app.log", "1=log\n", true},         {"app.2017.log", "1=log\n", true},
      {"app.LOG", "1=log\n", false},        {"app.log", "1=*.log\n", true},
      {"app.log", "1=.log\n", true},        {"app.lo", "1=log\n", false},
      {"app.g", "1=log\n", false},          {"app.og", "1=*.log\n", false},
      {"app.g,t", "1=log\n2=txt\n", false}, {"app.txt", "1=log\n2=txt\n", true},
      {"README", "1=log\n2=\n", false},     {"data.", "1=log\n2=\n", false},
      {".app.log", "1=log\n", false},       {"app.log", "1=**.log\n", false},
  };
  // Matching is on the whole last extension and case-sensitive; a leading "*." or "." in the list
  // is accepted, "**." is not, an empty entry selects nothing, and hidden names are never taken.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with " + c.listed);
    fs::remove_all(data);
    // Each case starts from an empty data folder and a cleared log, so the one file made is the
    // only possible candidate.
    MakeFile(data + "/" + c.name, 10, Now() - 30);
    log.clear();
    StartWith(data + "=0\n", c.listed);
    std::vector<std::string> expected;
    if (c.selected) expected.push_back(c.name);
    EXPECT_EQ(Collect(data, false), expected);
  }
}

TEST_F(CleanupTest, AgeThresholdFollowsDaysoldAndSkipdaysold) {
  // Ages are kept in milliseconds so that one second either side of the threshold can be set.
  const int64_t kSec = 1000, kDay = 86400 * kSec;
  struct {
    const char* title;
    const char* schedule;
    std::vector<std::pair<const char*, int64_t>> files;  // name, age in ms (negative: future)
    std::vector<std::string> expected;
    int warnings;
  } cases[] = {
      {"exactly seven days is old enough, one second less is not",
       "daysold=7\n",
       {{"exact.log", 7 * kDay}, {"younger.log", 7 * kDay - kSec}},
       {"exact.log"},
       0},
      {"negative days reach into the future",
       "daysold=-2\n",
       {{"future1.log", -1 * kDay}, {"future3.log", -3 * kDay}, {"now.log", 0}},
       {"future1.log", "now.log"},
       0},
      {"skipdaysold 1 turns the filter off but keeps out the future",
       "skipdaysold=1\ndaysold=30\n",
       {{"minute.log", 60 * kSec}, {"future.log", -60 * kSec}},
       {"minute.log"},
       0},
      {"skipdaysold other than 1 keeps the filter",
       "skipdaysold=2\ndaysold=30\n",
       {{"minute.log", 60 * kSec}, {"old.log", 31 * kDay}},
       {"old.log"},
       0},
      {"daysold not a number means 100 days, with a warning",
       "daysold=ten\n",
       {{"99.log", 99 * kDay}, {"101.log", 101 * kDay}},
       {"101.log"},
       1},
      {"daysold missing means 100 days, with a warning",
       "",
       {{"99.log", 99 * kDay}, {"101.log", 101 * kDay}},
       {"101.log"},
       1},
  };
  // Exactly daysold qualifies; a negative daysold moves the cut into the future; skipdaysold=1
  // drops the age test but still refuses future times; a missing or non-numeric daysold falls back
  // to 100 days.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove_all(data);
    fs::create_directories(data);
    // A negative age gives the file a modification time in the future.
    for (const auto& [name, age] : c.files)
      MakeFile(data + "/" + name, 1, platform::IncMilliSecond(Now(), -age));
    log.clear();
    StartWith(data + "=0\n", "1=log\n", c.schedule);
    EXPECT_EQ(Sorted(Collect(data, false)), Sorted(c.expected));
    int warnings = 0;
    for (const TCaptured& m : log)
      if (m.level == nxLogging::NXLL_WARN) {
        EXPECT_EQ(m.message, "Days old not set. default set to 100 days");
        ++warnings;
      }
    // The warning comes once per collected folder, so a single flat folder gives exactly one.
    EXPECT_EQ(warnings, c.warnings);
  }
}

// The cut is counted in elapsed seconds, not calendar days: a week that spans a one-hour clock
// change still lies exactly 7 × 86400 seconds back, and half an hour less is too young.
TEST_F(CleanupTest, AgeIsRealElapsedTimeAcrossADaylightSavingChange) {
  // Central European time without a time zone database: the clocks go
  // forward on 2024-03-31 and back on 2024-10-27.
  ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  const int64_t kDay = 86400;
  struct {
    const char* title;
    int month, day;
    std::vector<std::pair<const char*, int64_t>> files;  // name, real age in seconds
    std::vector<std::string> expected;
  } cases[] = {
      {"a week after the clocks went forward",
       4,
       2,
       {{"week.log", 7 * kDay}, {"halfhouryounger.log", 7 * kDay - 1800}},
       {"week.log"}},
      {"a week after the clocks went back",
       11,
       2,
       {{"week.log", 7 * kDay}, {"halfhouryounger.log", 7 * kDay - 1800}},
       {"week.log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove_all(data);
    fs::create_directories(data);
    At(2024, c.month, c.day, 12, 0, 0);
    // The fixture's fixed clock in epoch seconds, so ages can be set exactly.
    time_t now = platform::TimespecFromDateTime(Now()).tv_sec;
    for (const auto& [name, age] : c.files) {
      MakeFile(data + "/" + name, 1, Now());
      // Raw epoch seconds are used so the local clock change cannot shift the stamped times.
      timespec times[2] = {{now - age, 0}, {now - age, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (data + "/" + name).c_str(), times, 0), 0);
    }
    log.clear();
    StartWith(data + "=0\n", "1=log\n", "daysold=7\n");
    EXPECT_EQ(Sorted(Collect(data, false)), Sorted(c.expected));
  }
}

TEST_F(CleanupTest, SubtreeIsCollectedInPreOrderSkippingHiddenLinksAndSpecialFiles) {
  for (const char* f : {"R/f.log", "R/A/a.log", "R/A/A1/a1.log", "R/B/b.log", "R/.h/h.log",
                        "R/.hidden.log", "R/A/.x.log"})
    MakeFile(data + "/" + f, 1, Old());
  // A FIFO with a matching extension is a special file and must not be collected.
  ASSERT_EQ(mkfifo((data + "/R/fifo.log").c_str(), 0644), 0);
  // Directories are visited in the order the system lists them.
  std::vector<std::string> subdirs;
  // The expected list follows readdir's order of A and B; the top file comes before either
  // subtree.
  DIR* d = opendir((data + "/R").c_str());
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) == "A" || std::string(e->d_name) == "B")
      subdirs.push_back(e->d_name);
  closedir(d);
  // .h, .hidden.log and A/.x.log are hidden and must not appear.
  std::vector<std::string> expected = {"f.log"};
  for (const std::string& s : subdirs) {
    if (s == "A") expected.insert(expected.end(), {"A/a.log", "A/A1/a1.log"});
    if (s == "B") expected.push_back("B/b.log");
  }
  StartWith(data + "/R=1\n", "1=log\n");
  EXPECT_EQ(Collect(data + "/R", true), expected);
  EXPECT_EQ(Collect(data + "/R", false), std::vector<std::string>{"f.log"});
}

TEST_F(CleanupTest, MissingDaysoldIsWarnedOncePerDirectoryOfASubtree) {
  for (const char* d : {"R/A/A1", "R/B", "R/.hidden"}) fs::create_directories(data + "/" + d);
  // An empty schedule leaves daysold unset, so every folder the walk visits warns.
  StartWith(data + "/R=1\n", "1=log\n", "");
  log.clear();
  Collect(data + "/R", true);
  // R, R/A, R/A/A1 and R/B; the hidden folder is not visited.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const TCaptured& m) {
                            return m.level == nxLogging::NXLL_WARN &&
                                   m.message == "Days old not set. default set to 100 days";
                          }),
            4);
}

TEST_F(CleanupTest, RunDeletesCountsAndLogsPerEntryValue) {
  for (const char* f : {"top/a.log", "top/sub/b.log", "flat/c.log", "flat/sub/d.log", "odd/e.log",
                        "odd/sub/f.log", "top/keep.txt"})
    MakeFile(data + "/" + f, 1000, Old());
  // top=1 descends, flat=0 does not, odd=yes is taken as not descending, and missing does not
  // exist; each entry is still logged as processed.
  StartWith(data + "/top=1\n" + data + "/flat=0\n" + data + "/odd=yes\n" + data + "/missing=1\n",
            "1=log\n");
  service->deletefiles();
  EXPECT_FALSE(Exists(data + "/top/a.log"));
  EXPECT_FALSE(Exists(data + "/top/sub/b.log"));
  EXPECT_FALSE(Exists(data + "/flat/c.log"));
  EXPECT_TRUE(Exists(data + "/flat/sub/d.log"));
  EXPECT_FALSE(Exists(data + "/odd/e.log"));
  EXPECT_TRUE(Exists(data + "/odd/sub/f.log"));
  EXPECT_TRUE(Exists(data + "/top/keep.txt"));
  EXPECT_TRUE(Exists(data + "/top/sub"));  // directories stay, even empty ones
  EXPECT_EQ(Messages("deletefiles"),
            (std::vector<std::string>{
                "Processing Directory: " + data + "/top", "Deleted:" + data + "/top/a.log",
                "Deleted:" + data + "/top/sub/b.log", "Processing Directory: " + data + "/flat",
                "Deleted:" + data + "/flat/c.log", "Processing Directory: " + data + "/odd",
                "Deleted:" + data + "/odd/e.log", "Processing Directory: " + data + "/missing"}));
  EXPECT_EQ(Messages("Getfiles"),
            (std::vector<std::string>{"Reading:" + data + "/top", "Reading:" + data + "/top/sub",
                                      "Reading:" + data + "/flat", "Reading:" + data + "/odd",
                                      "Reading:" + data + "/missing"}));
  // Four files of 1000 bytes make 4000 bytes, reported as 4K.
  EXPECT_EQ(Totals(), (std::vector<std::string>{
                          "4 Files deleted", "0 Files that could not be deleted", "4K recovered"}));
}

// A configured directory that is not there, or is something else than a
// folder, is said in the run that meets it (an error, so on stderr too),
// each in its own words; the run goes on with the other entries.
TEST_F(CleanupTest, AMissingOrNonFolderDirectoryIsSaidAndTheRunGoesOn) {
  MakeFile(data + "/plain.log", 1000, Old());
  MakeFile(data + "/top/a.log", 1000, Old());
  ASSERT_EQ(mkfifo((data + "/fifo").c_str(), 0644), 0);
  // A missing folder, a plain file, a FIFO, a path through a file and a path through a missing
  // folder precede the one real folder, which alone yields a deletion.
  StartWith(data + "/gone=1\n" + data + "/plain.log=0\n" + data + "/fifo=1\n" + data +
                "/plain.log/below=0\n" + data + "/none/deeper=0\n" + data + "/top=0\n",
            "1=log\n", "daysold=7\n", false);
  log.clear();
  service->deletefiles();
  EXPECT_FALSE(Exists(data + "/top/a.log"));
  EXPECT_TRUE(Exists(data + "/plain.log"));
  std::vector<std::string> lines;
  for (const TCaptured& c : log)
    lines.push_back((c.level == nxLogging::NXLL_ERROR ? "error: " : "") + c.message);
  // Full logging is off, so no "Deleted:" lines appear, but each error still follows its
  // "Processing Directory:" line.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Processing Directory: " + data + "/gone",
                                      "error: Directory not found: " + data + "/gone",
                                      "Processing Directory: " + data + "/plain.log",
                                      "error: Not a directory: " + data + "/plain.log",
                                      "Processing Directory: " + data + "/fifo",
                                      "error: Not a directory: " + data + "/fifo",
                                      "Processing Directory: " + data + "/plain.log/below",
                                      "error: Not a directory: " + data + "/plain.log/below",
                                      "Processing Directory: " + data + "/none/deeper",
                                      "error: Directory not found: " + data + "/none/deeper",
                                      "Processing Directory: " + data + "/top", "1 Files deleted",
                                      "0 Files that could not be deleted", "1K recovered"}));
}

TEST_F(CleanupTest, EmptyDirectoryNameCollectsNothingNeitherRootNorCurrentFolder) {
  // "=1", "=0" and a line without "=" all name no directory. An extension
  // nobody uses keeps a faulty walk of "/" from touching real files.
  MakeFile(data + "/a.pwyempty", 10, Old());
  std::string cwd = fs::current_path();
  fs::current_path(data);
  // Two entries with an empty name and one bare line without "="; the current folder is data, so a
  // walk of "." would find the file.
  StartWith("=1\n=0\n" + data + "\n", "1=pwyempty\n");
  service->deletefiles();
  fs::current_path(cwd);
  EXPECT_TRUE(Exists(data + "/a.pwyempty"));
  EXPECT_EQ(Messages("deletefiles"),
            (std::vector<std::string>{
                "Processing Directory: ", "Processing Directory: ", "Processing Directory: "}));
  // One "Reading:" per entry and none below: nothing was walked.
  EXPECT_EQ(Messages("Getfiles"), (std::vector<std::string>{"Reading:", "Reading:", "Reading:"}));
  EXPECT_EQ(Totals(), (std::vector<std::string>{
                          "0 Files deleted", "0 Files that could not be deleted", "0K recovered"}));
}

TEST_F(CleanupTest, WithoutFullLoggingOnlyDirectoriesAndTotalsAreLogged) {
  MakeFile(data + "/a.log", 10, Old());
  StartWith(data + "=0\n", "1=log\n", "daysold=7\n", false);
  log.clear();
  service->deletefiles();
  // The 10-byte file is deleted, yet 10 / 1000 truncates to 0K.
  EXPECT_EQ(AllMessages(),
            (std::vector<std::string>{"Processing Directory: " + data, "1 Files deleted",
                                      "0 Files that could not be deleted", "0K recovered"}));
}

TEST_F(CleanupTest, KilobytesRecoveredAreBytesDividedBy1000) {
  const int64_t kGiB = int64_t{1} << 30;
  struct {
    std::vector<int64_t> sizes;
    const char* expected;
  } cases[] = {
      {{}, "0K recovered"},
      {{999}, "0K recovered"},
      {{1000}, "1K recovered"},
      {{999, 1000}, "1K recovered"},
      {{5 * kGiB}, "5368709K recovered"},  // sparse: more than 4 GiB needs the 64-bit size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    fs::remove_all(data);
    fs::create_directories(data);
    for (size_t i = 0; i < c.sizes.size(); ++i)
      MakeFile(data + "/f" + std::to_string(i) + ".log", c.sizes[i], Old());
    log.clear();
    StartWith(data + "=0\n", "1=log\n");
    // For the 5 GiB case, each candidate entry must hold the full 64-bit size after "=";
    // 5368709120 bytes divided by 1000 truncates to 5368709K.
    if (c.sizes.size() == 1 && c.sizes[0] > 4 * kGiB) {
      TCandidateList list;
      service->Getfiles(data, *service->extensionlist, list);
      ASSERT_EQ(list.Count(), 1);
      EXPECT_EQ(list.Strings(0), data + "/f0.log=" + std::to_string(5 * kGiB));
    }
    service->deletefiles();
    EXPECT_EQ(Totals().back(), c.expected);
    // Every file made is old and matches, so the deleted count equals the number of sizes, 0 for
    // the empty case.
    EXPECT_EQ(Totals().front(), std::to_string(c.sizes.size()) + " Files deleted");
  }
}

TEST_F(CleanupTest, ReadOnlyAndVanishedFilesCountAsFailed) {
  MakeFile(data + "/ro.log", 10, Old());
  MakeFile(data + "/gone.log", 10, Old());
  MakeFile(data + "/ok.log", 2000, Old());
  // Mode 0444 on ro.log; the run is expected to leave it in place and count it as failed.
  chmod((data + "/ro.log").c_str(), 0444);
  StartWith(data + "=0\n", "1=log\n");
  // AfterCollection runs between collection and deletion; removing gone.log there makes its later
  // delete fail.
  service->AfterCollection = [&](TCandidateList&) { fs::remove(data + "/gone.log"); };
  service->deletefiles();
  EXPECT_TRUE(Exists(data + "/ro.log"));
  EXPECT_FALSE(Exists(data + "/ok.log"));
  auto lines = Messages("deletefiles");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "failed to Delete:" + data + "/ro.log"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "failed to Delete:" + data + "/gone.log"),
            lines.end());
  // Only ok.log goes, so its 2000 bytes give 2K.
  EXPECT_EQ(Totals(), (std::vector<std::string>{
                          "1 Files deleted", "2 Files that could not be deleted", "2K recovered"}));
}

// What was true at collection is looked at again just before each unlink:
// a file changed or put in its place since is kept and counted as not
// deleted, as one that vanished is, while the files left as they were go.
// Whether the clock moved on in between or not: the age limit is the one
// the folder was collected with.
TEST_F(CleanupTest, AFileChangedSinceCollectionIsKeptAndCountedAsNotDeleted) {
  // 1000 bytes match the originals' size, so only the fresh time and the file's identity can tell
  // the change.
  auto rewrite = [&](const std::string& path) {
    testsupport::WriteFileBytes(path, std::string(1000, 'y'));
    SetTime(path, Now());
  };
  struct TCase {
    const char* what;
    std::vector<std::string> files;  // old ones below data, collected
    bool links;                      // links of 10 bytes ("target.txt"), else files of 1,000
    std::function<void()> change;    // after collection; null: left as they are
  };
  const TCase cases[] = {
      {"left as they were", {"same.log", "sub/same.log"}, false, nullptr},
      {"a link left as it was", {"link.log"}, true, nullptr},
      // Made again at once, the folder tends to get its old inode back, and
      // its files theirs (changed first, before other inodes are freed): then
      // only their age tells them apart.
      {"their folder removed and made again with fresh files of the same names",
       {"again/a.log", "again/b.log"},
       false,
       [&] {
         fs::remove(data + "/again/a.log");
         fs::remove(data + "/again/b.log");
         ASSERT_EQ(rmdir((data + "/again").c_str()), 0);
         ASSERT_EQ(mkdir((data + "/again").c_str(), 0755), 0);
         rewrite(data + "/again/a.log");
         rewrite(data + "/again/b.log");
       }},
      {"saved anew: written beside and renamed over",
       {"saved.log"},
       false,
       [&] {
         rewrite(data + "/saved.log.new");
         fs::rename(data + "/saved.log.new", data + "/saved.log");
       }},
      {"another old file renamed over it",
       {"swapped.log"},
       false,
       [&] {
         MakeFile(data + "/other.txt", 1000, Old());
         fs::rename(data + "/other.txt", data + "/swapped.log");
       }},
      {"rewritten in place", {"rewritten.log"}, false, [&] { rewrite(data + "/rewritten.log"); }},
      {"made read-only",
       {"readonly.log"},
       false,
       [&] { ASSERT_EQ(chmod((data + "/readonly.log").c_str(), 0444), 0); }},
      {"a link replaced by an old file",
       {"relinked.log"},
       true,
       [&] {
         fs::remove(data + "/relinked.log");
         MakeFile(data + "/relinked.log", 1000, Old());
       }},
  };
  const struct {
    const char* title;
    int month, day;  // the clock at deletion; 5 March at collection
  } clocks[] = {{"the clock as at collection", 3, 5},
                {"the clock moved on by 30 days: fresh files are old by now", 4, 4}};
  // Each clock setting repeats every case on a fresh tree, always collected at the same earlier
  // moment.
  for (const auto& clock : clocks) {
    SCOPED_TRACE(clock.title);
    fs::remove_all(data);
    fs::create_directories(data);
    At(2024, 3, 5, 9, 0, 0);
    int kept = 0, gone = 0;
    int64_t bytes = 0;
    for (const TCase& c : cases)
      for (const std::string& file : c.files) {
        if (c.links) {
          fs::create_symlink("target.txt", data + "/" + file);
          SetTime(data + "/" + file, Old());
        } else {
          MakeFile(data + "/" + file, 1000, Old());
        }
        // Files whose case has a change are expected to stay and the others to go; only those that
        // go add bytes, 10 for a link and 1000 for a file.
        ++(c.change ? kept : gone);
        if (!c.change) bytes += c.links ? 10 : 1000;
      }
    log.clear();
    StartWith(data + "=1\n", "1=log\n");
    // Between collection and deletion: check that all were collected, apply every change, then set
    // the clock for deletion.
    service->AfterCollection = [&](TCandidateList& list) {
      EXPECT_EQ(list.Count(), kept + gone);
      for (const TCase& c : cases)
        if (c.change) c.change();
      // In the second setting the clock jumps 30 days, so the rewritten files would pass a freshly
      // taken age check; they must still be kept.
      At(2024, clock.month, clock.day, 9, 0, 0);
    };
    service->deletefiles();
    const std::vector<std::string> lines = Messages("deletefiles");
    for (const TCase& c : cases)
      for (const std::string& file : c.files) {
        SCOPED_TRACE(std::string(c.what) + ": " + file);
        const std::string line = (c.change ? "failed to Delete:" : "Deleted:") + data + "/" + file;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
        EXPECT_EQ(Exists(data + "/" + file), c.change != nullptr);
      }
    // Three go here (2000 + 10 = 2010 bytes, so 2K) and seven are kept.
    EXPECT_EQ(Totals(),
              (std::vector<std::string>{std::to_string(gone) + " Files deleted",
                                        std::to_string(kept) + " Files that could not be deleted",
                                        std::to_string(bytes / 1000) + "K recovered"}));
  }
}

TEST_F(CleanupTest, AFailureThatEndsTheRunIsLoggedOnItsWayOut) {
  // Such a failure goes on to the event log (syslog and stderr); the log
  // file must learn why the run stopped too.
  MakeFile(data + "/a.log", 10, Old());
  StartWith(data + "=0\n" + data + "/second=0\n", "1=log\n");
  // The throw comes after the first folder is collected and before anything is deleted.
  service->AfterCollection = [](TCandidateList&) { throw platform::EInOutError("disk gone"); };
  EXPECT_THROW(service->deletefiles(), platform::EInOutError);
  EXPECT_TRUE(Exists(data + "/a.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().level, nxLogging::NXLL_ERROR);
  // The last entry names the folder being processed and the exception's text.
  EXPECT_EQ(log.back().message, "Run stopped at " + data + ": disk gone");
  EXPECT_EQ(Messages("deletefiles"), std::vector<std::string>{"Processing Directory: " + data});
  // The second folder is never reached, and no totals are logged when the run ends by an
  // exception.
  EXPECT_EQ(Totals(), std::vector<std::string>{});
}

TEST_F(CleanupTest, LinksAreNeverFollowedAndOnlyTheLinkItselfIsDeleted) {
  std::string outside = temp.file("outside");
  MakeFile(outside + "/victim.log", 10, Old());
  MakeFile(outside + "/target.log", 10, Old());
  fs::create_directories(data + "/R");
  fs::create_directory_symlink(outside, data + "/R/linkdir");
  // A folder link and a file link, both pointing outside the configured tree.
  fs::create_symlink(outside + "/target.log", data + "/R/link.log");
  timespec old[2] = {platform::TimespecFromDateTime(Old()), platform::TimespecFromDateTime(Old())};
  // AT_SYMLINK_NOFOLLOW ages the link itself rather than its target, so the link qualifies on its
  // own time.
  ASSERT_EQ(utimensat(AT_FDCWD, (data + "/R/link.log").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  StartWith(data + "/R=1\n", "1=log\n");
  service->deletefiles();
  EXPECT_TRUE(Exists(outside + "/victim.log"));
  EXPECT_TRUE(Exists(outside + "/target.log"));
  EXPECT_FALSE(Exists(data + "/R/link.log"));
  // linkdir is neither descended into nor deleted.
  EXPECT_TRUE(Exists(data + "/R/linkdir"));
  EXPECT_EQ(Totals().front(), "1 Files deleted");
}

TEST_F(CleanupTest, TreeChangedBetweenCollectionAndDeletionNeverLeadsOutside) {
  struct {
    const char* title;
    std::function<void(const std::string& root, const std::string& outside)> change;
    bool movedFileSurvives;  // the collected file, wherever it now lies
  } cases[] = {
      {"subdirectory swapped for a link",
       [](const std::string& root, const std::string& outside) {
         // The collected folder moves aside and a link to outside takes its path, so the old path
         // now leads outside.
         fs::rename(root + "/A", root + "/A.moved");
         fs::create_directory_symlink(outside, root + "/A");
       },
       true},
      {"subdirectory swapped for another directory",
       [](const std::string& root, const std::string& outside) {
         fs::rename(root + "/A", root + "/A.moved");
         // A fresh real folder at the old path holds a copy of the outside file under the
         // collected name.
         fs::create_directory(root + "/A");
         fs::copy_file(outside + "/a.log", root + "/A/a.log");
       },
       true},
      {"configured root swapped for a link: the walked directory is cleaned",
       [](const std::string& root, const std::string& outside) {
         // The whole root becomes a link; the folder already being walked, now at R.moved, is
         // still cleaned.
         fs::rename(root, root + ".moved");
         fs::create_directory_symlink(outside, root);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove_all(data);
    fs::remove_all(temp.file("outside"));
    std::string root = data + "/R", outside = temp.file("outside");
    MakeFile(root + "/A/a.log", 10, Old());
    MakeFile(outside + "/a.log", 10, Old());
    MakeFile(outside + "/A/a.log", 10, Old());
    log.clear();
    StartWith(root + "=1\n", "1=log\n");
    service->AfterCollection = [&](TCandidateList& list) {
      ASSERT_EQ(list.Count(), 1);
      c.change(root, outside);
    };
    service->deletefiles();
    // Files outside must survive in every case.
    EXPECT_TRUE(Exists(outside + "/a.log"));
    EXPECT_TRUE(Exists(outside + "/A/a.log"));
    // Where the collected file now lies depends on which folder was moved aside.
    std::string moved =
        fs::exists(root + ".moved") ? root + ".moved/A/a.log" : root + "/A.moved/a.log";
    EXPECT_EQ(Exists(moved), c.movedFileSurvives);
    EXPECT_EQ(Totals().front(), c.movedFileSurvives ? "0 Files deleted" : "1 Files deleted");
  }
}

TEST_F(CleanupTest, PathsWithEqualsSignsAndControlCharactersAreHandledWhole) {
  // An "=" in folder and file names must not split the path as if it were a name=value entry; "a"
  // has no .log extension and stays.
  MakeFile(data + "/x=y/a=b.log", 10, Old());
  MakeFile(data + "/x=y/a", 10, Old());
  MakeFile(data + "/bad\nname.log", 10, Old());
  // Spelt like the escaped name above: it must not read the same.
  MakeFile(data + "/bad\\nname.log", 10, Old());
  StartWith(data + "=1\n", "1=log\n");
  service->deletefiles();
  EXPECT_FALSE(Exists(data + "/x=y/a=b.log"));
  EXPECT_TRUE(Exists(data + "/x=y/a"));
  EXPECT_FALSE(Exists(data + "/bad\nname.log"));
  auto lines = Messages("deletefiles");
  // The newline is logged as backslash-n, and the name that really holds a backslash has it
  // doubled, so the two lines differ.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Deleted:" + data + "/bad\\nname.log"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Deleted:" + data + "/bad\\\\nname.log"),
            lines.end());
  for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

}  // namespace
}  // namespace servicetest
