/*
 * Tests the logging message filters: how each text filter matches a message, the machine filter's
 * handler, the level filter's set operations, `Assign` between filter kinds, and the stream form
 * each filter saves and loads. Small helpers build messages, raw byte strings and memory streams
 * rewound to their start. The stream tests save one or more filters, rewind, load into fresh
 * filters, and check three things: the exact bytes, where the stream position ends, and what a
 * filter still holds after a failed load.
 */
#include "logging/message_filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace nxLogging {
namespace {

// Only module, text, application and level vary. The other fields are fixed, so the default "App"
// and info level let most cases name just module and text.
TNxLoggerMessage Message(const std::string& module, const std::string& text,
                         const std::string& app = "App", TNxLoggerLevel level = NXLL_INFO) {
  return TNxLoggerMessage(app, "1", "user", level, module, text, "none", "", nullptr);
}

// Each value is appended as one char, so a zero becomes a real byte inside the string instead of
// ending it as it would in a literal.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// The position is set back to 0 so a load reads from the first byte; without it the load would
// start at the end and fail at once.
platform::TMemoryStream StreamOf(const std::string& bytes) {
  platform::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

// Reaches every text filter through the shared base type so one loop can drive them all. An
// unknown kind yields nullptr, so every kind named in `MatchRules` must be listed here.
std::unique_ptr<TNxLoggerMessageFilterByText> TextFilter(const std::string& kind) {
  if (kind == "ModuleEquals") return std::make_unique<TNxLoggerMessageFilterModuleEquals>();
  if (kind == "ModuleStarting") return std::make_unique<TNxLoggerMessageFilterModuleStarting>();
  if (kind == "ModuleContains") return std::make_unique<TNxLoggerMessageFilterModuleContains>();
  if (kind == "MessageEquals") return std::make_unique<TNxLoggerMessageFilterMessageEquals>();
  if (kind == "MessageStarting") return std::make_unique<TNxLoggerMessageFilterMessageStarting>();
  if (kind == "MessageContains") return std::make_unique<TNxLoggerMessageFilterMessageContains>();
  if (kind == "ApplicationEquals")
    return std::make_unique<TNxLoggerMessageFilterApplicationEquals>();
  return nullptr;
}

// Equals, Starting and Contains fold only A-Z, so "Ä" and "ä" differ while "ÄPFEL" equals "Äpfel".
// An empty text never matches for Starting or Contains, but for Equals it matches exactly an empty
// field.
TEST(TextFilterTest, MatchRules) {
  struct Case {
    const char* kind;
    const char* filterText;
    const char* module;
    const char* message;
    const char* app;
    bool expected;
  } cases[] = {
      {"ModuleEquals", "abc", "ABC", "", "App", true},
      {"ModuleEquals", "abc", "abcd", "", "App", false},
      {"ModuleEquals", "\xC3\x84pfel", "\xC3\xA4pfel", "", "App", false},  // Ä vs ä
      {"ModuleEquals", "\xC3\x84PFEL", "\xC3\x84pfel", "", "App", true},   // only A-Z folds
      {"ModuleEquals", "", "", "x", "App", true},
      {"ModuleEquals", "", "m", "x", "App", false},
      {"ModuleStarting", "Run", "runtoday", "", "App", true},
      {"ModuleStarting", "today", "runtoday", "", "App", false},
      {"ModuleStarting", "", "runtoday", "", "App", false},
      {"ModuleStarting", "", "", "", "App", false},
      {"ModuleContains", "TOD", "runtoday", "", "App", true},
      {"ModuleContains", "", "runtoday", "", "App", false},
      {"MessageEquals", "Run Complete", "m", "run complete", "App", true},
      {"MessageEquals", "", "m", "", "App", true},
      {"MessageStarting", "processing", "m", "Processing Directory: /tmp", "App", true},
      {"MessageStarting", "", "m", "x", "App", false},
      {"MessageContains", "directory", "m", "Processing Directory: /tmp", "App", true},
      {"MessageContains", "files", "m", "Processing Directory: /tmp", "App", false},
      {"ApplicationEquals", "purgeway service", "m", "x", "Purgeway Service", true},
      {"ApplicationEquals", "Purgeway", "m", "x", "Purgeway Service", false},
      {"ApplicationEquals", "", "m", "x", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " '" + c.filterText + "' module '" + c.module +
                 "' message '" + c.message + "' app '" + c.app + "'");
    // The kind comes from the case, so `setText` and `match` are the base type's, reached through
    // the pointer.
    auto filter = TextFilter(c.kind);
    filter->setText(c.filterText);
    EXPECT_EQ(filter->match(Message(c.module, c.message, c.app)), c.expected);
  }
}

// Without a handler the machine filter never matches. With one, each `match` call asks it again,
// nothing is cached, and the answer is compared ignoring case: "HOST-A" matches "host-a".
TEST(TextFilterTest, MachineFilterAsksItsHandlerOnEveryMatch) {
  TNxLoggerMessageFilterMachineEquals filter;
  filter.setText("host-a");
  auto msg = Message("m", "x");
  EXPECT_FALSE(filter.match(msg));  // no handler

  int calls = 0;
  std::string answer = "HOST-A";
  filter.setOnMachineIdentRequired(
      [&](TNxLoggerMessageFilterMachineEquals& sender, const TNxLoggerMessage& m, std::string& id) {
        EXPECT_EQ(&sender, &filter);
        EXPECT_EQ(&m, &msg);
        EXPECT_EQ(id, "");  // starts empty every time
        ++calls;
        id = answer;
      });
  EXPECT_TRUE(filter.match(msg));
  answer = "host-b";
  EXPECT_FALSE(filter.match(msg));
  EXPECT_EQ(calls, 2);

  // `reset` clears the text but keeps the handler, so an empty answer now equals the empty text
  // and matches.
  filter.reset();  // text goes, handler stays
  EXPECT_EQ(filter.getText(), "");
  answer = "";
  EXPECT_TRUE(filter.match(msg));
}

// A new level filter holds every level, so it matches each one.
TEST(LevelFilterTest, SetOperations) {
  TNxLoggerMessageFilterLevelSet filter;
  for (int l = NXLL_TRACE; l <= NXLL_FATAL; ++l)
    EXPECT_TRUE(filter.match(Message("", "", "", static_cast<TNxLoggerLevel>(l))));

  filter.setLevelAndAbove(NXLL_WARN);
  // `expected` is indexed by the level's value, so this loop relies on the six levels running from
  // 0 to 5. Only warn and above match, so `setLevelAndAbove` replaced the full set rather than
  // adding to it.
  bool expected[] = {false, false, false, true, true, true};
  for (int l = NXLL_TRACE; l <= NXLL_FATAL; ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(filter.match(Message("", "", "", static_cast<TNxLoggerLevel>(l))), expected[l]);
  }
  // {WARN, ERROR, FATAL} minus ERROR gives {WARN, FATAL}; adding TRACE gives {TRACE, WARN, FATAL},
  // the set checked next.
  filter.unsetLevel(NXLL_ERROR);
  filter.setLevel(NXLL_TRACE);
  EXPECT_EQ(filter.LevelSet(), (TNxLoggerLevelSet{NXLL_TRACE, NXLL_WARN, NXLL_FATAL}));
  filter.reset();
  EXPECT_EQ(filter.LevelSet(), TNxLoggerLevelSet::All());
}

// Text moves between any two text filters: machine to module, then module to message. The handler
// moves only between machine filters, and levels only between level filters.
TEST(FilterAssignTest, CopiesOnlyBetweenMatchingKinds) {
  auto handler = [](TNxLoggerMessageFilterMachineEquals&, const TNxLoggerMessage&,
                    std::string& id) { id = "m1"; };
  TNxLoggerMessageFilterMachineEquals machine;
  machine.setText("m1");
  machine.setOnMachineIdentRequired(handler);

  TNxLoggerMessageFilterMachineEquals otherMachine;
  otherMachine.Assign(&machine);
  EXPECT_EQ(otherMachine.getText(), "m1");
  EXPECT_TRUE(otherMachine.match(Message("", "")));  // the handler came along

  TNxLoggerMessageFilterModuleEquals module;
  module.Assign(&machine);
  EXPECT_EQ(module.getText(), "m1");

  TNxLoggerMessageFilterMessageContains message;
  message.setText("old");
  module.setText("from module");
  message.Assign(&module);
  EXPECT_EQ(message.getText(), "from module");

  TNxLoggerMessageFilterLevelSet levels, otherLevels;
  levels.setLevelSet({NXLL_DEBUG});
  otherLevels.Assign(&levels);
  EXPECT_EQ(otherLevels.LevelSet(), TNxLoggerLevelSet{NXLL_DEBUG});

  // Across the two kinds nothing is copied and nothing raises.
  EXPECT_NO_THROW(message.Assign(&levels));
  EXPECT_EQ(message.getText(), "from module");
  EXPECT_NO_THROW(otherLevels.Assign(&message));
  EXPECT_EQ(otherLevels.LevelSet(), TNxLoggerLevelSet{NXLL_DEBUG});
}

// The saved form of {WARN, ERROR, FATAL}, 78 bytes long. `LevelFilterLoadErrors` also uses it cut
// short.
const std::string kWarnAndAbove = Bytes({1, 7, 10}) + "NXLL_TRACE" + Bytes({8, 7, 10}) +
                                  "NXLL_DEBUG" + Bytes({8, 7, 9}) + "NXLL_INFO" + Bytes({8, 7, 9}) +
                                  "NXLL_WARN" + Bytes({9, 7, 10}) + "NXLL_ERROR" +
                                  Bytes({9, 7, 10}) + "NXLL_FATAL" + Bytes({9, 0});

TEST(FilterStreamTest, LevelFilterSavesTheFixed78ByteForm) {
  TNxLoggerMessageFilterLevelSet filter;
  filter.setLevelSet({NXLL_WARN, NXLL_ERROR, NXLL_FATAL});
  platform::TMemoryStream stream;
  filter.saveToStream(stream);
  EXPECT_EQ(stream.Bytes(), kWarnAndAbove);
  // The size is fixed whatever the set holds, since each of the six levels is written with its
  // name and a boolean.
  EXPECT_EQ(stream.Size(), 78);

  TNxLoggerMessageFilterLevelSet loaded;
  stream.SetPosition(0);
  loaded.loadFromStream(stream);
  EXPECT_EQ(loaded.LevelSet(), filter.LevelSet());
  // The load stops exactly at byte 78, which is what lets a later filter be read straight after it
  // in the same stream.
  EXPECT_EQ(stream.Position(), 78);
}

TEST(FilterStreamTest, LevelFilterTakesBooleansByPosition) {
  // Names in reverse order, and one slot holding the true marker instead of
  // a name: only the position of each boolean counts.
  std::string bytes = Bytes({1, 7, 10}) + "NXLL_FATAL" + Bytes({9, 7, 10}) + "NXLL_ERROR" +
                      Bytes({8, 9, 8, 7, 9}) + "NXLL_INFO" + Bytes({9, 7, 10}) + "NXLL_DEBUG" +
                      Bytes({8, 7, 10}) + "NXLL_TRACE" + Bytes({8, 0});
  auto stream = StreamOf(bytes);
  TNxLoggerMessageFilterLevelSet filter;
  filter.loadFromStream(stream);
  EXPECT_EQ(filter.LevelSet(), (TNxLoggerLevelSet{NXLL_TRACE, NXLL_WARN}));
}

// Each case loads into a filter holding all levels, and `left` shows what remains after the error.
// "no list" and "cut short" leave it empty, so the set is cleared before reading. "text for a
// boolean" keeps {TRACE}, and "no end of list" keeps all three levels, so each boolean read before
// the failure stays applied.
TEST(FilterStreamTest, LevelFilterLoadErrors) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
    TNxLoggerLevelSet left;
  } cases[] = {
      {"no list", Bytes({9}), "Invalid property value", {}},
      {"text for a boolean",
       Bytes({1, 7, 1}) + "a" + Bytes({9, 7, 1}) + "b" + Bytes({6, 1}) + "x",
       "Invalid property value",
       {NXLL_TRACE}},
      {"cut short", kWarnAndAbove.substr(0, 50), "Stream read error", {}},
      {"no end of list",
       kWarnAndAbove.substr(0, 77) + Bytes({9}),
       "Invalid property value",
       {NXLL_WARN, NXLL_ERROR, NXLL_FATAL}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNxLoggerMessageFilterLevelSet filter;  // all levels before the load
    auto stream = StreamOf(c.bytes);
    try {
      filter.loadFromStream(stream);
      ADD_FAILURE() << "no error";
    } catch (const platform::EReadError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(filter.LevelSet(), c.left);
  }
}

// The text is saved under the name "FilterText". Loading into a different kind that already holds
// "old" shows the form does not depend on the kind and that a load replaces the text. Bytes that
// are not valid UTF-8 must come back unchanged.
TEST(FilterStreamTest, TextFilterRoundTrips) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", Bytes({6, 10}) + "FilterText" + Bytes({18, 0, 0, 0, 0})},
      {"abc", Bytes({6, 10}) + "FilterText" + Bytes({6, 3}) + "abc"},
      {"gr\xC3\xBC\xC3\x9F",
       Bytes({6, 10}) + "FilterText" + Bytes({20, 6, 0, 0, 0}) + "gr\xC3\xBC\xC3\x9F"},
      // Not UTF-8 (a lone Latin-1 byte after two CJK characters): kept byte
      // for byte rather than turned into U+FFFD.
      {"\xE6\x97\xA5\xE6\x97\xA5\xE4",
       Bytes({6, 10}) + "FilterText" + Bytes({20, 7, 0, 0, 0}) + "\xE6\x97\xA5\xE6\x97\xA5\xE4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TNxLoggerMessageFilterModuleContains filter;
    filter.setText(c.text);
    platform::TMemoryStream stream;
    filter.saveToStream(stream);
    EXPECT_EQ(stream.Bytes(), c.bytes);

    TNxLoggerMessageFilterMessageEquals loaded;
    loaded.setText("old");
    stream.SetPosition(0);
    loaded.loadFromStream(stream);
    EXPECT_EQ(loaded.getText(), c.text);
  }
}

// Any failed load must leave "old" in place. The name is matched ignoring case, and a wide first
// text is accepted too. The base exception is caught because failures range from parse errors to
// read errors.
TEST(FilterStreamTest, TextFilterLoadErrorsKeepTheOldText) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* loaded;  // null when the load must fail
    const char* error;
  } cases[] = {
      {"capitals load", Bytes({6, 10}) + "FILTERTEXT" + Bytes({6, 1}) + "x", "x", nullptr},
      {"wide first text loads", Bytes({18, 10,  0, 0,   0, 'f', 0, 'i', 0, 'l', 0, 't', 0, 'e',
                                       0,  'r', 0, 't', 0, 'e', 0, 'x', 0, 't', 0, 6,   1, 'y'}),
       "y", nullptr},
      {"wrong first text", Bytes({6, 6}) + "Filter" + Bytes({6, 1}) + "x", nullptr,
       "parse error: \"FilterText\" expected!"},
      {"no text", Bytes({9}), nullptr, "Invalid property value"},
      {"second value not a text", Bytes({6, 10}) + "FilterText" + Bytes({9}), nullptr,
       "Invalid property value"},
      {"empty stream", "", nullptr, "Stream read error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNxLoggerMessageFilterModuleEquals filter;
    filter.setText("old");
    auto stream = StreamOf(c.bytes);
    try {
      filter.loadFromStream(stream);
      // Fails when the load succeeded in a case that must fail.
      EXPECT_TRUE(c.loaded) << "loaded where it must fail";
      if (c.loaded) {
        EXPECT_EQ(filter.getText(), c.loaded);
      }
    } catch (const platform::Exception& e) {
      EXPECT_FALSE(c.loaded) << e.Message();
      // Cases without an expected message still check that the old text survives.
      if (c.error) {
        EXPECT_EQ(e.Message(), c.error);
      }
      EXPECT_EQ(filter.getText(), "old");
    }
  }
}

// Three filters of two forms are written back to back and read in the same order. Ending at the
// stream's size shows each load took exactly its own bytes. `secondBack` starts with "not empty"
// so the test can see the empty text actually loaded.
TEST(FilterStreamTest, FiltersFollowEachOtherInOneStream) {
  TNxLoggerMessageFilterLevelSet levels;
  levels.setLevelSet({NXLL_ERROR});
  TNxLoggerMessageFilterModuleStarting first;
  first.setText("run");
  TNxLoggerMessageFilterMachineEquals second;
  second.setText("");

  platform::TMemoryStream stream;
  first.saveToStream(stream);
  levels.saveToStream(stream);
  second.saveToStream(stream);
  stream.SetPosition(0);

  TNxLoggerMessageFilterModuleStarting firstBack;
  TNxLoggerMessageFilterLevelSet levelsBack;
  TNxLoggerMessageFilterMachineEquals secondBack;
  secondBack.setText("not empty");
  firstBack.loadFromStream(stream);
  levelsBack.loadFromStream(stream);
  secondBack.loadFromStream(stream);
  EXPECT_EQ(firstBack.getText(), "run");
  EXPECT_EQ(levelsBack.LevelSet(), TNxLoggerLevelSet{NXLL_ERROR});
  EXPECT_EQ(secondBack.getText(), "");
  EXPECT_EQ(stream.Position(), stream.Size());
}

}  // namespace
}  // namespace nxLogging
