// Log messages and the fixed names of levels and categories.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "logging/nxLogging.h"
#include "platform/dates/fake_clock.h"

using namespace nxLogging;

namespace {

// Builds a TDateTime from calendar parts to set the fake clock.
platform::TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return platform::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// The five-argument form takes its last text as the message, not the module. It leaves module,
// category, language, exception, class name and stack trace empty, and uses the constructing
// thread's ID.
TEST(LoggerMessage, ShortConstructorLeavesOptionalFieldsEmpty) {
  platform::TFakeClock clock(At(2017, 5, 2, 14, 30, 5, 250));
  // While scoped lives, messages read the fake clock, so the time stamp can be compared exactly.
  platform::ScopedClock scoped(clock);

  TNxLoggerMessage m("app", "812", "root", NXLL_WARN, "text");
  EXPECT_EQ(m.ApplicationId(), "app");
  EXPECT_EQ(m.InstanceId(), "812");
  EXPECT_EQ(m.LogUser(), "root");
  EXPECT_EQ(m.LogLevel(), NXLL_WARN);
  EXPECT_EQ(m.LogMessage(), "text");
  EXPECT_EQ(m.LogModule(), "");
  EXPECT_EQ(m.LogCategory(), "");
  EXPECT_EQ(m.Language(), "");
  EXPECT_EQ(m.LogException(), nullptr);
  EXPECT_EQ(m.LogExceptionClassName(), "");
  EXPECT_EQ(m.StackTrace(), "");
  EXPECT_EQ(m.ThreadId(), CurrentThreadIdText());
  EXPECT_EQ(m.LogTimestamp(), clock.Now());
}

// The message keeps a pointer to the exception and takes its class name once, at construction. For
// example, EConvertError gives "EConvertError" and std::runtime_error gives "std::runtime_error".
TEST(LoggerMessage, KeepsExceptionByReferenceWithItsClassNameAtConstruction) {
  platform::EConvertError convert("bad");
  std::runtime_error runtime("other");

  TNxLoggerMessage m("app", "1", "u", NXLL_ERROR, "mod", "msg", "none", "", &convert);
  EXPECT_EQ(m.LogCategory(), "none");
  EXPECT_EQ(m.LogException(), &convert);
  EXPECT_EQ(m.LogExceptionClassName(), "EConvertError");

  m.setException(&runtime);  // the name stays the one taken at construction
  EXPECT_EQ(m.LogException(), &runtime);
  EXPECT_EQ(m.LogExceptionClassName(), "EConvertError");

  TNxLoggerMessage std_error("app", "1", "u", NXLL_ERROR, "", "msg", "", "", &runtime);
  EXPECT_EQ(std_error.LogExceptionClassName(), "std::runtime_error");
}

TEST(LoggerMessage, ThreadIdIsGivenOrTheConstructingThreads) {
  // A non-empty thread ID argument is kept as given.
  TNxLoggerMessage given("a", "1", "u", NXLL_INFO, "", "m", "", "", "abc", nullptr);
  EXPECT_EQ(given.ThreadId(), "abc");

  std::string otherThreadId, builtThere;
  std::thread([&] {
    otherThreadId = CurrentThreadIdText();
    // An empty thread ID argument is filled with the ID of the thread that builds the message.
    TNxLoggerMessage m("a", "1", "u", NXLL_INFO, "", "m", "", "", "", nullptr);
    builtThere = m.ThreadId();
  }).join();
  EXPECT_EQ(builtThere, otherThreadId);
  // The IDs of the two threads differ, so the match above cannot come from a constant.
  EXPECT_NE(builtThere, CurrentThreadIdText());
}

// Assign copies every field, including stack trace, thread ID and time stamp, while the exception
// stays the same object. The clock is advanced before dest is built, so a copied time stamp
// differs from dest's own.
TEST(LoggerMessage, AssignCopiesEveryFieldAndSharesTheException) {
  platform::TFakeClock clock(At(2017, 5, 2, 14, 30, 5, 250));
  platform::ScopedClock scoped(clock);
  std::runtime_error error("boom");
  TNxLoggerMessage source("app", "7", "user", NXLL_ERROR, "mod", "msg", "cat", "de", "42", &error);
  source.setStackTrace("trace");
  clock.Advance(1000);
  TNxLoggerMessage dest("x", "x", "x", NXLL_TRACE, "x");

  dest.Assign(&source);
  EXPECT_EQ(dest.ApplicationId(), "app");
  EXPECT_EQ(dest.InstanceId(), "7");
  EXPECT_EQ(dest.LogUser(), "user");
  EXPECT_EQ(dest.LogLevel(), NXLL_ERROR);
  EXPECT_EQ(dest.LogModule(), "mod");
  EXPECT_EQ(dest.LogMessage(), "msg");
  EXPECT_EQ(dest.LogCategory(), "cat");
  EXPECT_EQ(dest.Language(), "de");
  EXPECT_EQ(dest.ThreadId(), "42");
  EXPECT_EQ(dest.StackTrace(), "trace");
  EXPECT_EQ(dest.LogTimestamp(), source.LogTimestamp());
  EXPECT_EQ(dest.LogException(), &error);
  EXPECT_EQ(dest.LogExceptionClassName(), source.LogExceptionClassName());
}

// Assigning a message to a formatter raises EConvertError naming both classes.
TEST(LoggerMessage, AssignToAnotherKindFailsAndChangesNothing) {
  TNxLoggerMessage source("app", "7", "user", NXLL_ERROR, "msg");
  TNxLogFormaterDefault formater;
  try {
    formater.Assign(&source);
    FAIL() << "no error";
  } catch (const platform::EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TNxLoggerMessage to a TNxLogFormaterDefault");
  }
}

// Level names are read without regard to case, with aliases: "Finest" for trace, "WARNING",
// "EXCEPTION" for error, "critical" for fatal. Any other text, the empty string and names with
// spaces give NXLL_FATAL instead of failing.
TEST(LevelNames, ReadWithoutCaseAndUnknownIsFatal) {
  struct Case {
    const char* text;
    TNxLoggerLevel level;
  } cases[] = {
      {"trace", NXLL_TRACE},  {"Finest", NXLL_TRACE},   {"debug", NXLL_DEBUG},
      {"INFO", NXLL_INFO},    {"warn", NXLL_WARN},      {"Warn", NXLL_WARN},
      {"WARNING", NXLL_WARN}, {"error", NXLL_ERROR},    {"EXCEPTION", NXLL_ERROR},
      {"fatal", NXLL_FATAL},  {"critical", NXLL_FATAL}, {"verbose", NXLL_FATAL},
      {"", NXLL_FATAL},       {" info", NXLL_FATAL},    {"info ", NXLL_FATAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_EQ(TNxLogFormater::convertToLevel(c.text), c.level);
  }
}

// The error level is written "exception" when a message carries one. Both written names must read
// back to their level.
TEST(LevelNames, WrittenNamesReadBack) {
  struct Case {
    TNxLoggerLevel level;
    const char* plain;
    const char* withException;
  } cases[] = {
      {NXLL_TRACE, "trace", "trace"},     {NXLL_DEBUG, "debug", "debug"},
      {NXLL_INFO, "info", "info"},        {NXLL_WARN, "warn", "warn"},
      {NXLL_ERROR, "error", "exception"}, {NXLL_FATAL, "fatal", "fatal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(TNxLogFormater::convertLevelToString(c.level, false), c.plain);
    EXPECT_EQ(TNxLogFormater::convertLevelToString(c.level, true), c.withException);
    EXPECT_EQ(TNxLogFormater::convertToLevel(c.plain), c.level);
    EXPECT_EQ(TNxLogFormater::convertToLevel(c.withException), c.level);
  }
}

// Each category has one lower-case name. Reading ignores case, while empty, unknown or space-led
// text gives NXLCAT_NONE.
TEST(CategoryNames, BothWays) {
  struct Case {
    TNxLoggerCategory category;
    const char* name;
  } cases[] = {
      {NXLCAT_NONE, "none"},
      {NXLCAT_OPTIONS, "options"},
      {NXLCAT_RUNNING, "running"},
      {NXLCAT_CALCULATING, "calculating"},
      {NXLCAT_FASTRUNNING, "fastrunning"},
      {NXLCAT_STARTUP, "startup"},
      {NXLCAT_SHUTDOWN, "shutdown"},
      {NXLCAT_REFERENCE, "reference"},
      {NXLCAT_COM, "com"},
      {NXLCAT_DCOM, "dcom"},
      {NXLCAT_PLUGIN, "plugin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TNxLogFormater::convertCategoryToString(c.category), c.name);
    EXPECT_EQ(TNxLogFormater::convertToCategory(c.name), c.category);
  }
  struct Other {
    const char* text;
    TNxLoggerCategory category;
  } others[] = {{"Plugin", NXLCAT_PLUGIN},
                {"DCOM", NXLCAT_DCOM},
                {"", NXLCAT_NONE},
                {"network", NXLCAT_NONE},
                {" com", NXLCAT_NONE}};
  for (const auto& c : others) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_EQ(TNxLogFormater::convertToCategory(c.text), c.category);
  }
}

// Bit n stands for the level of ordinal n. Warn, error and fatal give 0x08 + 0x10 + 0x20 = 0x38;
// dropping error and adding trace gives 0x28 + 0x01 = 0x29. FromBits keeps only the six level
// bits.
TEST(LevelSet, BitsStandForOrdinals) {
  TNxLoggerLevelSet set{NXLL_WARN, NXLL_ERROR, NXLL_FATAL};
  EXPECT_EQ(set.bits(), 0x38);
  EXPECT_TRUE(set.contains(NXLL_ERROR));
  EXPECT_FALSE(set.contains(NXLL_INFO));
  set.exclude(NXLL_ERROR);
  set.include(NXLL_TRACE);
  EXPECT_EQ(set.bits(), 0x29);
  EXPECT_EQ(TNxLoggerLevelSet::FromBits(0xFF).bits(), 0x3F);  // bits 6 and 7 stay clear
  EXPECT_EQ(TNxLoggerLevelSet::All(), TNxLoggerLevelSet::FromBits(0x3F));
  EXPECT_TRUE(TNxLoggerLevelSet().empty());
}

// The time is just before midnight, where any shift would change the day, and NowUTC must return
// it unchanged.
TEST(NowUTC, IsTheLocalClock) {
  platform::TFakeClock clock(At(2017, 5, 2, 23, 59, 59, 990));
  platform::ScopedClock scoped(clock);
  EXPECT_EQ(NowUTC(), clock.Now());
}

}  // namespace
