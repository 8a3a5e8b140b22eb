#include "platform/text/ini_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "platform/files/files.h"
#include "platform/text/codepage.h"
#include "tests/support/temp_dir.h"

using namespace platform;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

const std::string kUtf8Bom = "\xEF\xBB\xBF";

// What a file without a mark is rewritten with: the ANSI code set's preamble.
std::string AnsiPreamble() { return AnsiIsUtf8() ? kUtf8Bom : ""; }

class IniFile : public ::testing::Test {
 protected:
  std::string Path() const { return tmp.file("settings.ini"); }
  std::string Rewritten() {
    TMemIniFile ini(Path());
    ini.UpdateFile();
    return ReadFileBytes(Path());
  }
  // Entries other than the settings file, e.g. a temporary file left behind.
  int OtherEntries() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
      if (e.path().filename() != "settings.ini") ++n;
    return n;
  }

  testsupport::TempDir tmp;
};

const char kHandWritten[] =
    "; written by hand\r\n"
    "orphan=before any header\n"
    "[ SCHEDULE ]\r\n"
    "  Hourly = 1  \r\n"
    "\tTime\t=\t10:30\r"
    "\r\n"
    "; a comment inside\n"
    "Formula = a=b=c\n"
    "no equals here\n"
    "Hourly=second\n"
    "[Directories]\n"
    "/var/log/app=1\n"
    "[schedule]\n"
    "Daily=1\n";

}  // namespace

TEST_F(IniFile, ReadingRules) {
  WriteFileBytes(Path(), kHandWritten);
  TMemIniFile ini(Path());
  struct Case {
    const char* section;
    const char* key;
    const char* expected;  // "<default>" when not found
  } cases[] = {
      {"schedule", "hourly", "1"},         // trimmed, case-insensitive, first of two
      {"Schedule", "TIME", "10:30"},       // tabs stripped, lone CR ends a line
      {"schedule", "formula", "a=b=c"},    // value keeps later "="
      {"schedule", "Daily", "<default>"},  // only in the repeated section
      {"directories", "/VAR/LOG/APP", "1"},
      {"schedule", "orphan", "<default>"},
      {"schedule", "no equals here", "<default>"},
      {"nosuch", "Hourly", "<default>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected);
    EXPECT_EQ(ini.ValueExists(c.section, c.key), std::string(c.expected) != "<default>");
  }
  TStringList lines;
  ini.ReadSectionValues("SCHEDULE", lines);
  EXPECT_EQ(lines.Text(), "Hourly=1\nTime=10:30\nFormula=a=b=c\nno equals here\nHourly=second\n");
  ini.ReadSectionValues("missing", lines);
  EXPECT_EQ(lines.Count(), 0);
  ini.ReadSections(lines);
  EXPECT_EQ(lines.Text(), "SCHEDULE\nDirectories\nschedule\n");
}

TEST_F(IniFile, RewriteDropsCommentsSpacesAndOrphans) {
  WriteFileBytes(Path(), kHandWritten);
  EXPECT_EQ(Rewritten(), AnsiPreamble() +
                             "[SCHEDULE]\r\nHourly=1\r\nTime=10:30\r\nFormula=a=b=c\r\n"
                             "no equals here\r\nHourly=second\r\n\r\n"
                             "[Directories]\r\n/var/log/app=1\r\n\r\n"
                             "[schedule]\r\nDaily=1\r\n\r\n");
}

TEST_F(IniFile, ByteOrderMarksAreKept) {
  const std::string text =
      "[Logging]\r\ndir=/srv/gr\xC3\xBC\xC3\x9F"
      "e\r\n\r\n";
  struct Case {
    const char* name;
    std::string onDisk;
    TIniEncoding encoding;
  } cases[] = {
      {"utf-8", kUtf8Bom + text, TIniEncoding::Utf8},
      {"utf-16 le", "\xFF\xFE" + Utf8ToUtf16LE(text), TIniEncoding::Utf16LE},
      {"utf-16 be", "\xFE\xFF" + Utf8ToUtf16BE(text), TIniEncoding::Utf16BE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Path(), c.onDisk);
    TMemIniFile ini(Path());
    EXPECT_EQ(ini.Encoding(), c.encoding);
    EXPECT_EQ(ini.ReadString("logging", "DIR", ""),
              "/srv/gr\xC3\xBC\xC3\x9F"
              "e");
    ini.UpdateFile();
    EXPECT_EQ(ReadFileBytes(Path()), c.onDisk);
  }
}

TEST_F(IniFile, EmptyCopyIsWrittenAsJustThePreamble) {
  struct Case {
    const char* name;
    std::string onDisk;
    std::string rewritten;
  } cases[] = {
      {"utf-16 comments only", "\xFF\xFE" + Utf8ToUtf16LE("; nothing\r\n"), "\xFF\xFE"},
      {"utf-8 mark only", kUtf8Bom, kUtf8Bom},
      {"no mark, orphans only", "a=b\r\n", AnsiPreamble()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Path(), c.onDisk);
    EXPECT_EQ(Rewritten(), c.rewritten);
  }
}

TEST_F(IniFile, MissingFileIsAnEmptyCopyAndNothingIsCreated) {
  TMemIniFile ini(Path());
  EXPECT_FALSE(FileExists(Path()));
  EXPECT_EQ(ini.Encoding(), TIniEncoding::Ansi);
  EXPECT_EQ(ini.ReadString("schedule", "Hourly", "x"), "x");
  ini.UpdateFile();
  EXPECT_EQ(ReadFileBytes(Path()), AnsiPreamble());
  struct stat st;
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(IniFile, WriteStringReplacesInPlaceUnderTheNewCase) {
  WriteFileBytes(Path(), "[schedule]\r\nhourly=1\r\nDaily=0\r\n");
  TMemIniFile ini(Path());
  ini.WriteString("Schedule", "Hourly", "0");
  ini.WriteString("schedule", "Date", "03/07/24");
  ini.WriteString("Logging", "dir", "/var/lib/Purgeway/logs");
  ini.UpdateFile();
  EXPECT_EQ(ReadFileBytes(Path()), AnsiPreamble() +
                                       "[schedule]\r\nHourly=0\r\nDaily=0\r\nDate=03/07/24\r\n\r\n"
                                       "[Logging]\r\ndir=/var/lib/Purgeway/logs\r\n\r\n");
}

TEST_F(IniFile, DeleteKeyAndEraseSection) {
  WriteFileBytes(Path(), "[a]\r\nk=1\r\n[Logging]\r\ndir=/x\r\nloggingon=1\r\n[c]\r\nz=9\r\n");
  TMemIniFile ini(Path());
  ini.DeleteKey("A", "K");        // last key: the section stays
  ini.DeleteKey("a", "missing");  // nothing happens
  ini.DeleteKey("nosuch", "k");
  ini.DeleteKey("logging", "DIR");  // deleted and written again: moves to the end
  ini.WriteString("Logging", "dir", "/y");
  ini.EraseSection("C");
  ini.EraseSection("nosuch");
  ini.WriteString("c", "z", "10");  // erased and written again: moves to the end
  EXPECT_TRUE(ini.SectionExists("a"));
  EXPECT_FALSE(ini.ValueExists("a", "k"));
  ini.UpdateFile();
  EXPECT_EQ(ReadFileBytes(Path()), AnsiPreamble() +
                                       "[a]\r\n\r\n"
                                       "[Logging]\r\nloggingon=1\r\ndir=/y\r\n\r\n"
                                       "[c]\r\nz=10\r\n\r\n");
}

TEST_F(IniFile, LineBreaksCannotPlantEntries) {
  TMemIniFile ini(Path());
  ini.WriteString("Directories", "/ok", "0");
  EXPECT_THROW(ini.WriteString("Directories", "/evil\n[Directories]\n/", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("Logging", "dir", "/x\r/y"), EIniFileException);
  EXPECT_THROW(ini.WriteString("a]\n[b", "k", "v"), EIniFileException);
  TStringList lines;
  ini.ReadSectionValues("Directories", lines);
  EXPECT_EQ(lines.Text(), "/ok=0\n");
  EXPECT_FALSE(ini.SectionExists("Logging"));
}

TEST_F(IniFile, UnreadableFileRaisesOpenError) {
  ASSERT_EQ(mkdir(Path().c_str(), 0755), 0);  // a folder in the file's place
  try {
    TMemIniFile ini(Path());
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + Path() + "\". Is a directory");
  }
}

// A FIFO or device would block the reader for good or never end: refused.
TEST_F(IniFile, OnlyARegularFileIsRead) {
  struct {
    const char* title;
    std::function<bool(const std::string&)> plant;
    const char* reason;
  } cases[] = {
      {"FIFO", [](auto& p) { return mkfifo(p.c_str(), 0644) == 0; }, "Not a regular file"},
      {"device", [](auto& p) { return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; },
       "Not a regular file"},
      {"link to a device", [](auto& p) { return symlink("/dev/zero", p.c_str()) == 0; },
       "Not a regular file"},
  };
  alarm(30);  // a reader that blocks ends the test instead of hanging it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove(Path());
    if (!c.plant(Path())) {
      std::cout << "skipped: cannot make a " << c.title << " here\n";
      continue;
    }
    // A writer on the FIFO, so that a blocking open would succeed and wait.
    const int writer = open(Path().c_str(), O_RDWR | O_NONBLOCK);
    try {
      TMemIniFile ini(Path());
      ADD_FAILURE() << "read";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + Path() + "\". " + c.reason);
    }
    if (writer >= 0) close(writer);
  }
  alarm(0);
}

TEST_F(IniFile, UnwritableFolderRaisesCreateError) {
  TMemIniFile ini(tmp.file("gone/settings.ini"));
  ini.WriteString("schedule", "Hourly", "1");
  try {
    ini.UpdateFile();
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + tmp.file("gone/settings.ini") +
                               "\". No such file or directory");
  }
}

namespace {

// Writes half of the bytes, then reports a full disk.
class HalfWritingIni : public TMemIniFile {
 public:
  using TMemIniFile::TMemIniFile;
  bool fail = true;

 protected:
  int WriteContent(int fd, const std::string& bytes) override {
    if (!fail) return TMemIniFile::WriteContent(fd, bytes);
    TMemIniFile::WriteContent(fd, bytes.substr(0, bytes.size() / 2));
    return ENOSPC;
  }
};

}  // namespace

TEST_F(IniFile, FailedWriteKeepsTheOldFileAndTheChange) {
  const std::string before = "[schedule]\r\nHourly=1\r\nDaily=0\r\n\r\n";
  WriteFileBytes(Path(), before);
  ASSERT_EQ(chmod(Path().c_str(), 0600), 0);
  HalfWritingIni ini(Path());
  ini.WriteString("schedule", "Daily", "1");
  try {
    ini.UpdateFile();
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + Path() + "\". No space left on device");
  }
  EXPECT_EQ(ReadFileBytes(Path()), before);
  EXPECT_EQ(OtherEntries(), 0) << "temporary file left behind";
  EXPECT_EQ(ini.ReadString("schedule", "Daily", ""), "1");

  ini.fail = false;
  ini.UpdateFile();
  EXPECT_EQ(ReadFileBytes(Path()), AnsiPreamble() + "[schedule]\r\nHourly=1\r\nDaily=1\r\n\r\n");
  EXPECT_EQ(OtherEntries(), 0);
  struct stat st;
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "mode of the old file kept";
}

TEST_F(IniFile, ReadersNeverSeeAnotherCopyChange) {
  WriteFileBytes(Path(), "[schedule]\r\nHourly=1\r\n");
  TMemIniFile reader(Path());
  TMemIniFile writer(Path());
  writer.WriteString("schedule", "Hourly", "0");
  writer.UpdateFile();
  EXPECT_EQ(reader.ReadString("schedule", "Hourly", ""), "1");
  EXPECT_EQ(TMemIniFile(Path()).ReadString("schedule", "Hourly", ""), "0");
}

namespace {

// Runs `body` in a child process and returns its exit code; a child that
// is still running after 20 s is killed and counts as -1.
int InChild(const std::function<int()>& body) {
  int done[2];
  if (pipe(done) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(done[0]);
    _exit(body());
  }
  close(done[1]);
  pollfd wait{done[0], POLLIN, 0};
  const bool ended = poll(&wait, 1, 20000) == 1;  // the pipe closes as the child ends
  close(done[0]);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tells the parent (through `ready`) that the new content is half written,
// then waits to be killed.
class StallingIni : public TMemIniFile {
 public:
  StallingIni(const std::string& path, int ready) : TMemIniFile(path), fReady(ready) {}

 protected:
  int WriteContent(int fd, const std::string& bytes) override {
    TMemIniFile::WriteContent(fd, bytes.substr(0, bytes.size() / 2));
    if (write(fReady, "w", 1) != 1) return EIO;
    pause();
    return 0;
  }

 private:
  int fReady;
};

// Starts a child that runs `body` and SIGKILLs it once it has written
// `signals` bytes into the pipe it is given.
void KillChildAfter(int signals, const std::function<void(int pipeOut)>& body) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    body(ready[1]);
    _exit(0);
  }
  close(ready[1]);
  char c;
  for (int i = 0; i < signals && read(ready[0], &c, 1) == 1; ++i) {
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(ready[0]);
}

}  // namespace

// Saving over a file the user may not write fails and leaves the file as it
// is. Root may write anything, so for root the file's write bits decide.
TEST_F(IniFile, ReadOnlyFileIsNotReplaced) {
  struct {
    const char* title;
    mode_t folderMode, fileMode;
    bool asNobody;  // in a child process running as uid 65534
    bool replaced;
  } cases[] = {
      {"root, file without write bits", 0755, 0444, false, false},
      {"root, file writable by its owner", 0755, 0644, false, true},
      {"root, file writable by others only", 0755, 0442, false, true},
      {"other user, root's file in a folder anybody may write", 0777, 0644, true, false},
      {"other user, file anybody may write", 0777, 0666, true, true},
  };
  const std::string before = "[schedule]\r\nHourly=1\r\n\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    if (c.asNobody && geteuid() != 0) {
      std::cout << "skipped: changing users needs root\n";
      continue;
    }
    ASSERT_EQ(chmod(tmp.path().c_str(), c.folderMode), 0);
    WriteFileBytes(Path(), before);
    ASSERT_EQ(chmod(Path().c_str(), c.fileMode), 0);
    const auto save = [&]() -> int {
      TMemIniFile ini(Path());
      ini.WriteString("schedule", "Hourly", "0");
      try {
        ini.UpdateFile();
        return 0;
      } catch (const EFCreateError& e) {
        return e.Message() == "Cannot create file \"" + Path() + "\". Permission denied" ? 1 : 2;
      }
    };
    const int result =
        c.asNobody ? InChild([&] { return setuid(65534) == 0 ? save() : 3; }) : save();
    EXPECT_EQ(result, c.replaced ? 0 : 1);
    if (c.replaced) continue;
    EXPECT_EQ(ReadFileBytes(Path()), before);
    struct stat st {};
    ASSERT_EQ(stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    EXPECT_EQ(OtherEntries(), 0);
  }
  chmod(tmp.path().c_str(), 0700);
}

// A writer killed while it writes the new content leaves no file behind and
// the old content in place.
TEST_F(IniFile, WriterKilledMidWriteLeavesNothingBehind) {
  const std::string before = "[schedule]\r\nHourly=1\r\n\r\n";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    WriteFileBytes(Path(), before);
    KillChildAfter(1, [&](int ready) {
      StallingIni ini(Path(), ready);
      ini.WriteString("schedule", "Padding", std::string(100000, 'x'));
      ini.UpdateFile();
    });
    EXPECT_EQ(ReadFileBytes(Path()), before);
    EXPECT_EQ(OtherEntries(), 0) << "temporary file left behind";
  }
}

// Kills at any moment of a run of writes: the file is always whole, and a
// name left between naming and renaming is gone after the next write.
TEST_F(IniFile, WritersKilledAtAnyMomentLeaveNothingAfterTheNextWrite) {
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    KillChildAfter(10 + 5 * i, [&](int ready) {
      for (int n = 0;; ++n) {
        TMemIniFile ini(Path());
        ini.WriteString("schedule", "Count", std::to_string(n));
        ini.UpdateFile();
        if (write(ready, "u", 1) != 1) return;
      }
    });
    EXPECT_TRUE(TMemIniFile(Path()).ValueExists("schedule", "Count"));
  }
  TMemIniFile ini(Path());
  ini.WriteString("schedule", "Count", "done");
  ini.UpdateFile();
  EXPECT_EQ(OtherEntries(), 0);
}

// Names of our form whose writer is gone are removed before a write; a
// running writer's name and anything else stay.
TEST_F(IniFile, StaleTemporaryFilesOfOurNamingAreRemoved) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".settings.ini." + std::to_string(gone) + ".aB3dE9", true},
      {".settings.ini.Xy12Zw", true},     // the pid-less form of earlier versions
      {".settings.ini.1.aB3dE9", false},  // pid 1 is running
      {".settings.ini." + std::to_string(getpid()) + ".aB3dE9", false},
      {".settings.ini." + std::to_string(gone) + ".toolong7", false},
      {".other.ini." + std::to_string(gone) + ".aB3dE9", false},
      {"settings.ini.bak", false},
  };
  for (const auto& c : cases) WriteFileBytes(tmp.file(c.name), "x");
  TMemIniFile ini(Path());
  ini.WriteString("schedule", "Hourly", "1");
  ini.UpdateFile();
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(tmp.file(c.name)), !c.removed) << c.name;
}
