/*
 * Tests TNxLogFormaterTCP, whose line has thirteen fields in this order: application, time, level,
 * module, text, category, language, exception class, stack trace, instance, user, thread id and
 * machine ident, optionally followed by a decimal id and a hex byte string. In the plain form each
 * "|" becomes "-", and CR and LF become "~#13~" and "~#10~". The Base64 form encodes the free text
 * fields instead. The parsers return null for lines they reject and hand back the machine ident
 * and the extras through output parameters. The fixture's single formater keeps the machine ident
 * set by setMachineIdent for every later call in the same test.
 */
#include "logging/formater_tcp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "logging/log_helpers.h"
#include "platform/dates/datetime.h"

namespace nxLogging {
namespace {

using platform::EncodeDateTime;

// Puts a "|" in the application, text, language, exception class and stack trace, and a CR LF in
// the stack trace, so that every kind of escape shows up in one message.
TNxLoggerMessage Sample() {
  TNxLoggerMessage m("Purgeway|Svc", "42", "root", NXLL_WARN, "runtoday", "Do|daily run", "running",
                     "de|DE", "7", nullptr);
  m.setTimestamp(EncodeDateTime(2017, 5, 2, 14, 30, 5, 250));
  m.setExceptionClassName("EInOut|Error");
  m.setStackTrace("a|b\r\nc");
  return m;
}

class FormaterTCPTest : public ::testing::Test {
 protected:
  TNxLogFormaterTCP formater;
};

// The stack trace shows the order of the steps: its "|" becomes "-" and its CR and LF become
// "~#13~" and "~#10~". A "|" in the machine ident is replaced too.
TEST_F(FormaterTCPTest, PlainLineHasThirteenFieldsWithPipesReplaced) {
  formater.setMachineIdent("host|1");
  EXPECT_EQ(formater.formatMessage(Sample()),
            "Purgeway-Svc|2017.05.02 14:30:05.250|warn|runtoday|Do-daily run|running|de-DE|"
            "EInOut-Error|a-b~#13~~#10~c|42|root|7|host-1");
}

// Field 8 is the Base64 of the already escaped stack trace, so escaping happens before encoding.
// Time, level and language stay plain text.
TEST_F(FormaterTCPTest, Base64LineEncodesTheFreeTextFields) {
  formater.setMachineIdent("host");
  auto f = TNxLogFormaterTCP::splitFields(formater.formatMessageBase64(Sample()));
  ASSERT_EQ(f.size(), 13u);
  EXPECT_EQ(f[0], encodeBase64("Purgeway|Svc"));
  EXPECT_EQ(f[1], "2017.05.02 14:30:05.250");
  EXPECT_EQ(f[2], "warn");
  EXPECT_EQ(f[4], encodeBase64("Do|daily run"));
  EXPECT_EQ(f[6], "de-DE");  // never encoded, so kept free of "|"
  EXPECT_EQ(f[8], encodeBase64("a-b~#13~~#10~c"));
  EXPECT_EQ(f[12], encodeBase64("host"));
}

// The exception object overrides the stored class name: its type name is written and the level
// reads "exception". The machine ident is empty, so the line ends in "|", and splitFields drops
// that last empty field, leaving 12.
TEST_F(FormaterTCPTest, ExceptionObjectGivesLevelAndClassName) {
  std::runtime_error boom("boom");
  TNxLoggerMessage m("App", "1", "u", NXLL_ERROR, "mod", "msg", "none", "", &boom);
  m.setExceptionClassName("Stored");
  auto f = TNxLogFormaterTCP::splitFields(formater.formatMessage(m));
  ASSERT_EQ(f.size(), 12u);  // empty machine ident: the line ends in "|"
  EXPECT_EQ(f[2], "exception");
  EXPECT_EQ(f[7], "std::runtime_error");
}

// Non-ASCII bytes in every kind of field and line breaks in the text and the stack trace must
// survive both forms. The machine variants of the parser also return the ident, and no exception
// object comes back.
TEST_F(FormaterTCPTest, BothFormsRoundTrip) {
  formater.setMachineIdent(
      "m\xC3\xA4"
      "chine");
  TNxLoggerMessage m("Purgew\xC3\xA4y", "42", "r\xC3\xB6ot", NXLL_FATAL, "mod\xE2\x82\xAC",
                     "line one\nline two", "plugin", "de", "99", nullptr);
  m.setTimestamp(EncodeDateTime(2020, 2, 29, 23, 59, 59, 999));
  m.setExceptionClassName("EFoo");
  m.setStackTrace("at x\r\nat y\n");
  for (bool base64 : {false, true}) {
    SCOPED_TRACE(base64 ? "base64" : "plain");
    std::string line = base64 ? formater.formatMessageBase64(m) : formater.formatMessage(m);
    std::string machine;
    auto back = base64 ? formater.parseMessageMachineBase64(line, machine)
                       : formater.parseMessageMachine(line, machine);
    ASSERT_TRUE(back);
    EXPECT_EQ(machine,
              "m\xC3\xA4"
              "chine");
    EXPECT_EQ(back->ApplicationId(), m.ApplicationId());
    EXPECT_EQ(platform::DateTimeToMSecs(back->LogTimestamp()),
              platform::DateTimeToMSecs(m.LogTimestamp()));
    EXPECT_EQ(back->LogLevel(), NXLL_FATAL);
    EXPECT_EQ(back->LogModule(), m.LogModule());
    EXPECT_EQ(back->LogMessage(), m.LogMessage());
    EXPECT_EQ(back->LogCategory(), "plugin");
    EXPECT_EQ(back->Language(), "de");
    EXPECT_EQ(back->LogExceptionClassName(), "EFoo");
    EXPECT_EQ(back->StackTrace(), "at x\r\nat y\n");
    EXPECT_EQ(back->InstanceId(), "42");
    EXPECT_EQ(back->LogUser(), "r\xC3\xB6ot");
    EXPECT_EQ(back->ThreadId(), "99");
    EXPECT_EQ(back->LogException(), nullptr);
  }
}

// A line break anywhere in a field would end the line on the wire; the plain
// form escapes it like the stack trace and the parser restores it.
TEST_F(FormaterTCPTest, PlainLineNeverHoldsALineBreak) {
  // Every free field, including the language and the machine ident, carries a CR, a LF or both.
  // They must all be escaped in the plain form and restored by the parser, as the stack trace's
  // are.
  TNxLoggerMessage m("App\n", "1", "u", NXLL_ERROR, "mod\r", "first\r\nsecond", "cat\n", "de\r\n",
                     "7", nullptr);
  formater.setMachineIdent("host\n");
  std::string line = formater.formatMessage(m);
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  auto f = TNxLogFormaterTCP::splitFields(line);
  ASSERT_EQ(f.size(), 13u);
  EXPECT_EQ(f[4], "first~#13~~#10~second");
  EXPECT_EQ(f[6], "de~#13~~#10~");
  auto back = formater.parseMessage(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ApplicationId(), "App\n");
  EXPECT_EQ(back->LogModule(), "mod\r");
  EXPECT_EQ(back->LogMessage(), "first\r\nsecond");
  EXPECT_EQ(back->LogCategory(), "cat\n");
  EXPECT_EQ(back->Language(), "de\r\n");
}

// The plain round trip gives "a-b\r\nc": the line breaks are restored but the lost "|" isn't. The
// Base64 form gives the same text because it encoded the already escaped stack trace.
TEST_F(FormaterTCPTest, StackTraceExampleInBothForms) {
  auto plain = formater.parseMessage(formater.formatMessage(Sample()));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->StackTrace(), "a-b\r\nc");
  auto base64 = formater.parseMessageBase64(formater.formatMessageBase64(Sample()));
  ASSERT_TRUE(base64);
  EXPECT_EQ(base64->StackTrace(), "a-b\r\nc");
}

// At exactly midnight field 1 is the date alone, and the parser must still read it back as that
// midnight.
TEST_F(FormaterTCPTest, MidnightIsTheDateAlone) {
  TNxLoggerMessage m = Sample();
  m.setTimestamp(EncodeDateTime(2017, 5, 3, 0, 0, 0, 0));
  auto f = TNxLogFormaterTCP::splitFields(formater.formatMessage(m));
  EXPECT_EQ(f[1], "2017.05.03");
  auto back = formater.parseMessage(formater.formatMessage(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->LogTimestamp(), EncodeDateTime(2017, 5, 3, 0, 0, 0, 0));
}

// A line needs at least nine fields; a date alone is accepted as the time. A missing or empty
// thread id becomes the reading thread's id, and a date that can't exist or doesn't parse rejects
// the line. The plain and Base64 parsers must agree on whether each line is accepted.
TEST_F(FormaterTCPTest, ParseOfShortOrBrokenLines) {
  const std::string thisThread = CurrentThreadIdText();
  struct Case {
    const char* name;
    std::string line;
    bool parses;
    std::string threadId;
  } cases[] = {
      {"empty", "", false, ""},
      {"8 fields", "App|2017.05.02 14:30:05.250|info|m|msg|none|de|E", false, ""},
      {"9 fields", "App|2017.05.02 14:30:05.250|info|m|msg|none|de|E|st", true, thisThread},
      {"12 fields, empty thread id", "App|2017.05.02|info|m|msg|none|de|E|st|1|u|", true,
       thisThread},
      {"12 fields", "App|2017.05.02|info|m|msg|none|de|E|st|1|u|55", true, "55"},
      {"bad date", "App|2017.02.30 14:30:05|info|m|msg|none|de|E|st|1|u|5|h", false, ""},
      {"no date", "App|yesterday|info|m|msg|none|de|E|st|1|u|5|h", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool base64 : {false, true}) {
      auto m = base64 ? formater.parseMessageBase64(c.line) : formater.parseMessage(c.line);
      ASSERT_EQ(m != nullptr, c.parses);
      if (m && !base64) {  // the Base64 form would decode the id field
        EXPECT_EQ(m->ThreadId(), c.threadId);
      }
    }
  }
}

// "WARNING" in upper case reads as NXLL_WARN. With only nine fields, the instance and the user
// come back empty.
TEST_F(FormaterTCPTest, NineFieldLineLeavesTheRestEmpty) {
  auto m = formater.parseMessage("App|2017.05.02 14:30:05.250|WARNING|m|msg|cat|de|E|st");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->LogLevel(), NXLL_WARN);
  EXPECT_EQ(m->InstanceId(), "");
  EXPECT_EQ(m->LogUser(), "");
  EXPECT_EQ(m->LogCategory(), "cat");
  EXPECT_EQ(m->LogExceptionClassName(), "E");
}

// The empty ident is written as an empty last field, and parsing overwrites the caller's "before"
// with "".
TEST_F(FormaterTCPTest, EmptyMachineIdentEndsTheLineAndReadsBackEmpty) {
  std::string line = formater.formatMessage(Sample());
  EXPECT_EQ(line.back(), '|');
  std::string machine = "before";
  ASSERT_TRUE(formater.parseMessageMachine(line, machine));
  EXPECT_EQ(machine, "");
}

// The id is checked beyond 32 bits and at both int64 limits. The output bytes start as {0xEE}, so
// the test can tell whether the parser wrote to them.
TEST_F(FormaterTCPTest, ExtraIdAndBytesRoundTrip) {
  formater.setMachineIdent("host");
  struct Case {
    const char* name;
    int64_t id;
    TBytes bytes;
  } cases[] = {
      {"2^32", int64_t{1} << 32, {0x00, 0xAB, 0xFF}},
      {"negative", -5, {0x10}},
      {"smallest", std::numeric_limits<int64_t>::min(), {}},
      {"largest", std::numeric_limits<int64_t>::max(), {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool base64 : {false, true}) {
      std::string line = base64 ? formater.formatMessageExtraBase64(Sample(), c.id, c.bytes)
                                : formater.formatMessageExtra(Sample(), c.id, c.bytes);
      std::string machine;
      int64_t id = 0;
      TBytes bytes = {0xEE};
      auto m = base64 ? formater.parseMessageMachineExtraBase64(line, machine, id, bytes)
                      : formater.parseMessageMachineExtra(line, machine, id, bytes);
      ASSERT_TRUE(m);
      EXPECT_EQ(machine, "host");
      EXPECT_EQ(id, c.id);
      // No bytes: the line ends in "|" and the caller's bytes stay.
      EXPECT_EQ(bytes, c.bytes.empty() ? TBytes{0xEE} : c.bytes);
    }
  }
}

// "x1" isn't a number, so the id becomes 0, and lower-case hex "0a0b" is read as two bytes.
// Odd-length hex throws ENxLoggingConvertError, and the machine ident and the id keep the caller's
// values.
TEST_F(FormaterTCPTest, ExtraFieldsThatAreNotNumbersOrHex) {
  const std::string base = "App|2017.05.02|info|m|msg|none|de|E|st|1|u|5|host";
  std::string machine;
  int64_t id = 77;
  TBytes bytes;
  ASSERT_TRUE(formater.parseMessageMachineExtra(base + "|x1|0a0b", machine, id, bytes));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(bytes, (TBytes{0x0A, 0x0B}));

  id = 77;
  bytes = {0x01};
  ASSERT_TRUE(formater.parseMessageMachineExtra(base, machine, id, bytes));
  EXPECT_EQ(id, 77);  // absent fields keep the caller's values
  EXPECT_EQ(bytes, TBytes{0x01});

  machine = "kept";
  id = 77;
  try {
    formater.parseMessageMachineExtra(base + "|3|abc", machine, id, bytes);
    ADD_FAILURE() << "odd-length hex accepted";
  } catch (const ENxLoggingConvertError& e) {
    EXPECT_EQ(e.Message(), "the string to convert is of wrong length, should be even.");
  }
  EXPECT_EQ(machine, "kept");
  EXPECT_EQ(id, 77);
}

// Only a plain signed decimal that fits in int64 is taken. A "$" or "0x" prefix, a value one past
// the maximum, spaces on either side or an exponent all give 0. The Base64 parser reads the id
// field the same way, as plain text.
TEST_F(FormaterTCPTest, ExtraIdIsASignedDecimalOrZero) {
  const std::string base = "App|2017.05.02|info|m|msg|none|de|E|st|1|u|5|host|";
  struct Case {
    const char* field;
    int64_t id;
  } cases[] = {
      {"16", 16}, {"-16", -16}, {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"$10", 0}, {"0x10", 0},  {"9223372036854775808", 0},
      {" 16", 0}, {"16 ", 0},   {"1e3", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    for (bool base64 : {false, true}) {
      std::string machine;
      int64_t id = 77;
      TBytes bytes;
      const std::string line = base + c.field + "|00";
      auto m = base64 ? formater.parseMessageMachineExtraBase64(line, machine, id, bytes)
                      : formater.parseMessageMachineExtra(line, machine, id, bytes);
      ASSERT_TRUE(m);
      EXPECT_EQ(id, c.id);
    }
  }
}

// What the plain form escapes in the machine ident, its parser restores, as
// for every other field; the "|" that became "-" stays.
TEST_F(FormaterTCPTest, MachineIdentRoundTripsItsLineBreaks) {
  // The plain parser can't tell a literal "~#10~" from an escaped LF, so "x~#10~y" comes back as
  // "x\ny". The Base64 form returns every ident unchanged.
  struct Case {
    const char* ident;
    const char* plainBack;
  } cases[] = {
      {"web\r\n01", "web\r\n01"},
      {"web\n", "web\n"},
      {"a|b", "a-b"},
      // The escape itself cannot be told from an escaped line break.
      {"x~#10~y", "x\ny"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ident);
    formater.setMachineIdent(c.ident);
    std::string machine;
    const std::string plain = formater.formatMessage(Sample());
    EXPECT_EQ(plain.find_first_of("\r\n"), std::string::npos);
    ASSERT_TRUE(formater.parseMessageMachine(plain, machine));
    EXPECT_EQ(machine, c.plainBack);
    // Base64 carries the ident unchanged.
    ASSERT_TRUE(
        formater.parseMessageMachineBase64(formater.formatMessageBase64(Sample()), machine));
    EXPECT_EQ(machine, c.ident);
  }
}

// A final separator adds no field, inner empty fields count, and "|" alone is one empty field.
TEST_F(FormaterTCPTest, FieldSplitting) {
  struct Case {
    std::string text;
    size_t count;
  } cases[] = {{"", 0}, {"a", 1}, {"a|", 1}, {"a||b", 3}, {"|", 1}, {"a|b|", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TNxLogFormaterTCP::splitFields(c.text).size(), c.count);
  }
}

}  // namespace
}  // namespace nxLogging
