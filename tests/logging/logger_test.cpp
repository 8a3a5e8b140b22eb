// The logger: level step, events, message building, the appender list,
// failures inside appenders, file logging set-up and logging from threads.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "logging/nxLogging.h"
#include "platform/service/system_info.h"
#include "support/temp_dir.h"

using namespace nxLogging;

namespace {

// Keeps a copy of every message it is given, and can be told to raise.
class CaptureAppender : public TNxLogAppender {
 public:
  // When freed is given, the destructor sets it to true, so a test can see whether the logger
  // deleted an appender it owned. AOwner is handed to TNxLogAppender as the owner.
  explicit CaptureAppender(platform::TComponent* AOwner = nullptr, bool* freed = nullptr)
      : TNxLogAppender(AOwner), fFreed(freed) {}
  ~CaptureAppender() override {
    if (fFreed) *fFreed = true;
  }
  // Whole copies let tests check every field later. With raise set, the method throws before
  // storing, so the failing call leaves messages as they were.
  void append(const TNxLoggerMessage& aEvent) override {
    if (raise) throw std::runtime_error("appender down");
    messages.push_back(aEvent);
  }
  std::vector<TNxLoggerMessage> messages;
  bool raise = false;

 private:
  bool* fFreed;
};

// Every test starts with capture as the only appender and with handlers that record "append
// <text>" and "log <text>" in events. The OnAppend handler also checks that the logger passes
// itself as sender.
class Logger : public ::testing::Test {
 protected:
  Logger() {
    logger.setOnAppend([this](platform::TPersistent* sender, const TNxLoggerMessage& m) {
      EXPECT_EQ(sender, &logger);
      events.push_back("append " + m.LogMessage());
    });
    logger.setOnLog([this](platform::TPersistent*, const TNxLoggerMessage& m) {
      events.push_back("log " + m.LogMessage());
    });
    logger.addAppender(&capture);
  }
  TNxLogger logger;
  CaptureAppender capture;
  std::vector<std::string> events;
};

// The current level is a threshold: only messages at or above it reach appenders and OnAppend,
// while OnLog fires for every message. A message's append event always comes before its log event.
TEST_F(Logger, LevelStepDecidesAppendingButOnLogSeesEveryMessage) {
  struct Case {
    TNxLoggerLevel current;
    std::vector<std::string> appended;
  } cases[] = {
      {NXLL_INFO, {"info", "warn", "error", "fatal"}},
      {NXLL_FATAL, {"fatal"}},
      {NXLL_TRACE, {"trace", "debug", "info", "warn", "error", "fatal"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(TNxLogFormater::convertLevelToString(c.current, false));
    capture.messages.clear();
    events.clear();
    logger.setCurrentLevel(c.current);
    logger.trace("trace");
    logger.debug("debug");
    logger.info("info");
    logger.warn("warn");
    logger.error("error");
    logger.fatal("fatal");
    std::vector<std::string> appended, expectedEvents;
    for (auto& m : capture.messages) appended.push_back(m.LogMessage());
    EXPECT_EQ(appended, c.appended);
    // Builds the expected event order: for each level, "append" only if that level was appended,
    // then "log" in every case.
    for (const char* level : {"trace", "debug", "info", "warn", "error", "fatal"}) {
      if (std::find(c.appended.begin(), c.appended.end(), level) != c.appended.end())
        expectedEvents.push_back(std::string("append ") + level);
      expectedEvents.push_back(std::string("log ") + level);
    }
    EXPECT_EQ(events, expectedEvents);
  }
}

TEST_F(Logger, QueriesMatchTheLevelStep) {
  struct Case {
    TNxLoggerLevel current;
    bool trace, debug, info, warn, error, fatal;
  } cases[] = {
      {NXLL_TRACE, true, true, true, true, true, true},
      {NXLL_INFO, false, false, true, true, true, true},
      {NXLL_FATAL, false, false, false, false, false, true},
  };
  EXPECT_EQ(logger.CurrentLevel(), NXLL_INFO);  // a new logger's level
  for (const auto& c : cases) {
    SCOPED_TRACE(TNxLogFormater::convertLevelToString(c.current, false));
    logger.setCurrentLevel(c.current);
    // The queries are made through the INxLogger interface, so the interface's answers must follow
    // the level set on the class.
    INxLogger& i = logger;
    EXPECT_EQ(i.isTrace(), c.trace);
    EXPECT_EQ(i.isDebug(), c.debug);
    EXPECT_EQ(i.isInfo(), c.info);
    EXPECT_EQ(i.isWarn(), c.warn);
    EXPECT_EQ(i.isError(), c.error);
    EXPECT_EQ(i.isFatal(), c.fatal);
  }
}

// Each overload fills the message differently. A bare text leaves module, category and language
// empty, and module with text gets category "none". NXLCAT_STARTUP is written as "startup", a
// category given as text is kept as is, and the six-argument log adds a language. In every form
// the application, instance, user and thread come from the running process.
TEST_F(Logger, FormsBuildTheirMessages) {
  std::runtime_error boom("boom");
  logger.setCurrentLevel(NXLL_TRACE);
  logger.error("Directories not set");
  logger.info("Runtoday", "Run Complete");
  // The message keeps a pointer to boom, so boom must outlive the captured messages.
  logger.warn("mod", "w", NXLCAT_STARTUP, &boom);
  logger.log(NXLL_DEBUG, "mod", "cat text", "my category", nullptr);
  logger.log(NXLL_TRACE, "mod", "lang", "c", "de", nullptr);
  logger.log(NXLL_FATAL, "mod", "three");

  struct Want {
    TNxLoggerLevel level;
    const char* module;
    const char* category;
    const char* language;
    const std::exception* exception;
  } want[] = {
      {NXLL_ERROR, "", "", "", nullptr},        {NXLL_INFO, "Runtoday", "none", "", nullptr},
      {NXLL_WARN, "mod", "startup", "", &boom}, {NXLL_DEBUG, "mod", "my category", "", nullptr},
      {NXLL_TRACE, "mod", "c", "de", nullptr},  {NXLL_FATAL, "mod", "none", "", nullptr},
  };
  // ASSERT comes first, so indexing want and messages together below cannot run past either of
  // them.
  ASSERT_EQ(capture.messages.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(capture.messages[i].LogMessage());
    const auto& m = capture.messages[i];
    EXPECT_EQ(m.LogLevel(), want[i].level);
    EXPECT_EQ(m.LogModule(), want[i].module);
    EXPECT_EQ(m.LogCategory(), want[i].category);
    EXPECT_EQ(m.Language(), want[i].language);
    EXPECT_EQ(m.LogException(), want[i].exception);
    EXPECT_EQ(m.ApplicationId(), platform::GetModuleBaseName());
    EXPECT_EQ(m.InstanceId(), std::to_string(platform::GetCurrentProcessId()));
    EXPECT_EQ(m.LogUser(), platform::GetProcessUserName());
    EXPECT_EQ(m.ThreadId(), CurrentThreadIdText());
  }
}

// The list keeps null entries and duplicates in the order added, and counts them. A bad index to
// Appenders or deleteAppender gives nullptr and leaves the count unchanged.
TEST_F(Logger, AppenderListOperations) {
  CaptureAppender second;
  logger.addAppender(&second);
  logger.addAppender(nullptr);
  logger.addAppender(&capture);  // the same appender twice gets each message twice
  EXPECT_EQ(logger.AppenderCount(), 4);
  EXPECT_EQ(logger.Appenders(0), &capture);
  EXPECT_EQ(logger.Appenders(1), &second);
  EXPECT_EQ(logger.Appenders(2), nullptr);
  for (int bad : {-1, 4}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(logger.Appenders(bad), nullptr);
    EXPECT_EQ(logger.deleteAppender(bad), nullptr);
    EXPECT_EQ(logger.AppenderCount(), 4);
  }

  // capture sits at 0 and 3, so it gets this message twice; the null entry at 2 does not stop the
  // walk before the second capture entry.
  logger.info("one");
  EXPECT_EQ(capture.messages.size(), 2u);
  EXPECT_EQ(second.messages.size(), 1u);

  // deleteAppender returns the removed entry and shifts the rest down. Only the first capture
  // entry goes, so one entry for it stays.
  EXPECT_EQ(logger.deleteAppender(0), &capture);
  EXPECT_EQ(logger.Appenders(0), &second);
  EXPECT_EQ(logger.AppenderCount(), 3);

  logger.clearAppenders();
  EXPECT_EQ(logger.AppenderCount(), 0);
  logger.info("two");  // nothing appended, events still fire
  EXPECT_EQ(second.messages.size(), 1u);
  // Even with an empty list, OnAppend still fires before OnLog.
  EXPECT_EQ(events.back(), "log two");
  EXPECT_EQ(events[events.size() - 2], "append two");
}

// An appender that throws ends the walk: appenders after it get nothing, neither event fires, and
// the exception reaches the caller. The next message is logged from another thread, which would
// block if the failing call had left the log lock held.
TEST_F(Logger, RaisingAppenderStopsTheWalkAndTheNextMessageWorks) {
  CaptureAppender behind;
  logger.addAppender(&behind);
  capture.raise = true;
  EXPECT_THROW(logger.error("lost"), std::runtime_error);
  EXPECT_TRUE(behind.messages.empty());
  EXPECT_TRUE(events.empty());  // neither OnAppend nor OnLog

  capture.raise = false;
  std::thread([this] { logger.error("next"); }).join();  // the log lock is free again
  // capture stored nothing for the lost message, so a single entry means only "next" arrived.
  ASSERT_EQ(capture.messages.size(), 1u);
  ASSERT_EQ(behind.messages.size(), 1u);
  EXPECT_EQ(behind.messages[0].LogMessage(), "next");
}

// When OnAppend throws, the appenders have already run, so capture holds the message. OnLog is
// skipped and the exception reaches the caller.
TEST_F(Logger, RaisingOnAppendSkipsOnLog) {
  logger.setOnAppend(
      [](platform::TPersistent*, const TNxLoggerMessage&) { throw std::runtime_error("handler"); });
  EXPECT_THROW(logger.info("x"), std::runtime_error);
  EXPECT_EQ(capture.messages.size(), 1u);
  EXPECT_TRUE(events.empty());
}

TEST_F(Logger, OnAppendRunsAfterTheLogLockIsReleased) {
  // Another thread logs from inside OnAppend; it can only get through while
  // the log lock is free.
  std::future<void> other;
  bool otherDone = false;
  // Only the outer message starts the other thread, and the inner message's own OnAppend returns
  // at once, so the handler does not recurse.
  logger.setOnAppend([&](platform::TPersistent*, const TNxLoggerMessage& m) {
    if (m.LogMessage() != "outer") return;
    other = std::async(std::launch::async, [this] { logger.warn("inner"); });
    // The wait is bounded at five seconds, so a held lock makes otherDone false instead of hanging
    // the test.
    otherDone = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  });
  logger.info("outer");
  // get waits for the other thread to end and rethrows anything it raised before the checks run.
  other.get();
  EXPECT_TRUE(otherDone);
  ASSERT_EQ(capture.messages.size(), 2u);
  // inner is the second captured message because outer was appended before its OnAppend ran.
  EXPECT_EQ(capture.messages[1].LogMessage(), "inner");
}

// Appenders with the logger as owner are deleted with the logger, even after clearAppenders has
// taken them off the list. An appender with no owner outlives the logger and is deleted here.
TEST(LoggerOwnership, OwnedAppendersAreFreedWithTheLoggerOthersAreNot) {
  bool ownedFreed = false, foreignFreed = false;
  CaptureAppender* foreign = new CaptureAppender(nullptr, &foreignFreed);
  {
    TNxLogger logger;
    logger.addAppender(new CaptureAppender(&logger, &ownedFreed));
    logger.addAppender(foreign);
    logger.clearAppenders();  // frees none of them
    EXPECT_FALSE(ownedFreed);
  }
  EXPECT_TRUE(ownedFreed);
  EXPECT_FALSE(foreignFreed);
  delete foreign;
}

// initializeFileLogging adds a file appender owned by the logger only when the list holds none.
// Otherwise it sets directory, file name base, retry count and strategy on every file appender
// present, including one added from outside, and replaces the application ID in either case.
TEST(LoggerFileLogging, ReconfiguresExistingFileAppendersOrAddsOne) {
  testsupport::TempDir dir;
  TNxLogger logger;
  logger.initializeFileLogging("Purgeway Service", dir.slash(), "purgeway", 10, NXLFS_NEWFILES);
  ASSERT_EQ(logger.AppenderCount(), 1);
  auto* first = dynamic_cast<TNxLogAppenderFile*>(logger.Appenders(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Owner(), &logger);
  EXPECT_EQ(logger.ApplicationID(), "Purgeway Service");

  TNxLogAppenderFile second(nullptr);
  logger.addAppender(&second);
  logger.initializeFileLogging("Other", dir.slash() + "x/", "base", 3, NXLFS_SINGLEFILE);
  EXPECT_EQ(logger.AppenderCount(), 2);  // none created
  for (auto* a : {first, &second}) {
    EXPECT_EQ(a->Directory(), dir.slash() + "x/");
    EXPECT_EQ(a->FilenameBase(), "base");
    EXPECT_EQ(a->RetryCount(), 3);
    EXPECT_EQ(a->Strategy(), NXLFS_SINGLEFILE);
  }
  EXPECT_EQ(logger.ApplicationID(), "Other");
  // Once the list is cleared, the logger no longer lists second when second is destroyed before
  // it.
  logger.clearAppenders();
}

// Four threads each log numbered lines through one single-file appender. The file must then hold
// every line whole, ended by CR LF and readable by the default formatter, and each module's
// numbers must appear in the order its thread sent them.
TEST(LoggerThreads, FourThreadsThroughOneFileAppenderKeepLinesWholeAndInCallOrder) {
  testsupport::TempDir dir;
  TNxLogger logger;
  logger.initializeFileLogging("Purgeway Service", dir.slash(), "purgeway", 10, NXLFS_SINGLEFILE);
  constexpr int kLines = 5000;
  const std::vector<std::string> names = {"alpha", "beta", "gamma", "delta"};
  std::vector<std::thread> threads;
  for (const std::string& name : names)
    threads.emplace_back([&logger, name] {
      for (int i = 0; i < kLines; ++i) logger.info(name, std::to_string(i));
    });
  for (auto& t : threads) t.join();

  // The single-file strategy writes to the base name with "_all" and the .nxlog extension.
  const std::string content = testsupport::ReadFileBytes(dir.file("purgeway_all.nxlog"));
  TNxLogFormaterDefault formater;
  std::map<std::string, int> next;  // per thread: the number its next line must carry
  size_t start = 0, lines = 0;
  while (start < content.size()) {
    size_t end = content.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "last line not ended";
    auto m = formater.parseMessage(content.substr(start, end - start));
    ASSERT_TRUE(m) << content.substr(start, end - start);
    // next[...]++ both checks and advances the module's count, so a lost, repeated or swapped line
    // of one thread breaks the sequence at once.
    ASSERT_EQ(m->LogMessage(), std::to_string(next[m->LogModule()]++)) << m->LogModule();
    ++lines;
    start = end + 2;
  }
  EXPECT_EQ(lines, names.size() * kLines);
  for (const std::string& name : names) EXPECT_EQ(next[name], kLines) << name;
}

// The line a file appender writes is made before the log lock; these cases
// must still write each message's own line.
class LoggerMadeLine : public ::testing::Test {
 protected:
  // Builds the line the default formatter makes for an info message with the logger's own
  // application, instance and user. Tests compare against the real format, with the stamp removed
  // since the times differ.
  std::string Expected(const std::string& module, const std::string& text) {
    TNxLoggerMessage m(logger.ApplicationID(), logger.InstanceID(), logger.UserIdent(), NXLL_INFO,
                       module, text, "none", "", nullptr);
    return TNxLogFormaterDefault().formatMessage(m);
  }
  // The lines of the file without their time stamps (field 2).
  std::vector<std::string> Lines() {
    const std::string content = testsupport::ReadFileBytes(dir.file("purgeway_all.nxlog"));
    std::vector<std::string> lines;
    // Only text ended by CR LF counts as a line; any unterminated rest is left out.
    for (size_t start = 0, end; (end = content.find("\r\n", start)) != std::string::npos;
         start = end + 2)
      lines.push_back(WithoutStamp(content.substr(start, end - start)));
    return lines;
  }
  // Cuts from the first "|" up to the second, keeping the second: "x|stamp|y" becomes "x|y".
  static std::string WithoutStamp(const std::string& line) {
    const size_t a = line.find('|'), b = line.find('|', a + 1);
    return line.substr(0, a) + line.substr(b);
  }
  testsupport::TempDir dir;
  TNxLogger logger;
};

// Logs a message of its own, through the same logger, while it appends.
class NestingAppender : public TNxLogAppender {
 public:
  explicit NestingAppender(TNxLogger& aLogger) : TNxLogAppender(nullptr), fLogger(aLogger) {}
  void append(const TNxLoggerMessage& aEvent) override {
    // Only module "outer" triggers the nested log, so the inner message does not start another.
    if (aEvent.LogModule() == "outer") fLogger.info("inner", "from inside " + aEvent.LogMessage());
  }

 private:
  TNxLogger& fLogger;
};

// A file appender whose daily strategy writes every line twice.
class TwiceAppender : public TNxLogAppenderFile {
 public:
  TwiceAppender() : TNxLogAppenderFile(nullptr) {}

 protected:
  // Both lines go through appendSingleFile. The second message differs only in its text, so a line
  // made earlier for aEvent must not be written for it.
  void appendNewFiles(const TNxLoggerMessage& aEvent) override {
    appendSingleFile(aEvent);
    TNxLoggerMessage changed(aEvent.ApplicationId(), aEvent.InstanceId(), aEvent.LogUser(),
                             aEvent.LogLevel(), aEvent.LogModule(), "changed", aEvent.LogCategory(),
                             aEvent.Language(), nullptr);
    appendSingleFile(changed);
  }
};

// The nesting appender is listed before the file appender, so each inner message is logged and
// written while its outer message is still being appended. The file therefore shows each inner
// line before its outer line, each with its own text.
TEST_F(LoggerMadeLine, AMessageLoggedFromInsideAnAppenderKeepsItsOwnLine) {
  NestingAppender nesting(logger);
  logger.addAppender(&nesting);
  logger.initializeFileLogging("Purgeway Service", dir.slash(), "purgeway", 0, NXLFS_SINGLEFILE);
  logger.info("outer", "first");
  logger.info("outer", "second");
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         WithoutStamp(Expected("inner", "from inside first")),
                         WithoutStamp(Expected("outer", "first")),
                         WithoutStamp(Expected("inner", "from inside second")),
                         WithoutStamp(Expected("outer", "second")),
                     }));
  logger.clearAppenders();
}

// With the new-files strategy the override does the writing. Both lines land in the single file
// because the override calls appendSingleFile, and the second must carry "changed" rather than the
// first message's line.
TEST_F(LoggerMadeLine, AStrategyOverrideStillDecidesAndAnotherMessageGetsItsOwnLine) {
  TwiceAppender twice;
  logger.addAppender(&twice);
  logger.initializeFileLogging("Purgeway Service", dir.slash(), "purgeway", 0, NXLFS_NEWFILES);
  logger.info("mod", "text");
  EXPECT_EQ(Lines(), (std::vector<std::string>{WithoutStamp(Expected("mod", "text")),
                                               WithoutStamp(Expected("mod", "changed"))}));
  logger.clearAppenders();
}

// The first message is logged while no file appender exists, so no line is made for it. The file
// appender added afterwards must still write its own first message.
TEST_F(LoggerMadeLine, AFileAppenderAddedLaterWritesFromItsFirstMessage) {
  CaptureAppender capture;
  logger.addAppender(&capture);
  logger.info("mod", "before");  // no appender wanted the line
  logger.initializeFileLogging("Purgeway Service", dir.slash(), "purgeway", 0, NXLFS_SINGLEFILE);
  logger.info("mod", "after");
  EXPECT_EQ(Lines(), std::vector<std::string>{WithoutStamp(Expected("mod", "after"))});
  EXPECT_EQ(capture.messages.size(), 2u);
  logger.clearAppenders();
}

}  // namespace
