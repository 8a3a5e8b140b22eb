/*
 * Exercises the binary property stream: TWriter encodes each value as a type byte followed by its
 * payload into a TMemoryStream, and TReader decodes it back, raising EReadError with fixed
 * messages when the type byte is wrong or the stream runs short. Most tests write through Written,
 * compare the exact bytes, then load those bytes into a fresh stream rewound to 0 and read them
 * again. Further tests pin where the reader leaves the stream position although it reads ahead,
 * that buffered writes come out in order, and the read and open errors of TMemoryStream and
 * TFileStream.
 */
#include "platform/text/property_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::TMemoryStream;
using platform::TReader;
using platform::TWriter;

// Each integer becomes one raw byte, so values such as 0xE4 or 255 can be placed in the expected
// output.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// The inner scope ends the writer before stream.Bytes() is taken, so the result holds everything
// written, buffered or not.
std::string Written(const std::function<void(TWriter&)>& write) {
  TMemoryStream stream;
  {
    TWriter writer(stream);
    write(writer);
  }
  return stream.Bytes();
}

TEST(PropertyStreamTest, WriterPicksTheShortestTextForm) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"empty text is wide", "", Bytes({18, 0, 0, 0, 0})},
      {"ascii is short", "abc", Bytes({6, 3}) + "abc"},
      {"255 ascii bytes still short", std::string(255, 'x'),
       Bytes({6, 255}) + std::string(255, 'x')},
      {"256 ascii bytes are long", std::string(256, 'y'),
       Bytes({12, 0, 1, 0, 0}) + std::string(256, 'y')},
      {"utf-8 shorter than utf-16", "a\xC3\xA4", Bytes({20, 3, 0, 0, 0}) + "a\xC3\xA4"},
      {"one umlaut ties, so wide", "\xC3\xA4", Bytes({18, 1, 0, 0, 0, 0xE4, 0})},
      {"cjk is wide", "\xE6\x97\xA5", Bytes({18, 1, 0, 0, 0, 0xE5, 0x65})},
      {"surrogate pair", "\xF0\x9F\x98\x80", Bytes({18, 2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE})},
      // Not UTF-8: kept as bytes even where the wide form would be shorter.
      {"invalid byte among cjk", "\xE6\x97\xA5\xE6\x97\xA5\xFF",
       Bytes({20, 7, 0, 0, 0}) + "\xE6\x97\xA5\xE6\x97\xA5\xFF"},
      {"overlong form", "\xC0\xAF", Bytes({20, 2, 0, 0, 0}) + "\xC0\xAF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is checked both ways: exact bytes out, then the same text back. "a" plus an umlaut
    // is 3 bytes of UTF-8 but 4 of UTF-16, so the UTF-8 form wins; a lone umlaut is 2 bytes either
    // way, and the tie goes to the wide form as the unit E4 00. U+1F600 becomes the surrogates
    // D83D and DE00, each stored low byte first.
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteString(c.text); }), c.expected);
    TMemoryStream stream;
    stream.WriteBuffer(c.expected.data(), static_cast<int64_t>(c.expected.size()));
    stream.SetPosition(0);
    TReader reader(stream);
    EXPECT_EQ(reader.ReadString(), c.text);
  }
}

TEST(PropertyStreamTest, ListsIdentsAndBooleans) {
  std::string bytes = Written([](TWriter& w) {
    w.WriteListBegin();
    w.WriteIdent("NXLL_INFO");
    w.WriteBoolean(true);
    w.WriteBoolean(false);
    w.WriteListEnd();
  });
  // The ident carries a one-byte length; the two booleans are bare type bytes with no payload, and
  // the list end follows.
  EXPECT_EQ(bytes, Bytes({1, 7, 9}) + "NXLL_INFO" + Bytes({9, 8, 0}));

  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TReader reader(stream);
  reader.ReadListBegin();
  EXPECT_EQ(reader.ReadIdent(), "NXLL_INFO");
  EXPECT_TRUE(reader.ReadBoolean());
  EXPECT_FALSE(reader.ReadBoolean());
  // EndOfList only looks at the end marker; ReadListEnd must still consume it afterwards.
  EXPECT_TRUE(reader.EndOfList());
  reader.ReadListEnd();
}

TEST(PropertyStreamTest, IdentSlotTakesTheMarkers) {
  struct Case {
    int type;
    const char* expected;
  } cases[] = {{8, "False"}, {9, "True"}, {13, "nil"}, {0, "Null"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TMemoryStream stream;
    uint8_t b = static_cast<uint8_t>(c.type);
    stream.WriteBuffer(&b, 1);
    stream.SetPosition(0);
    TReader reader(stream);
    // A bare type byte with no payload is accepted where an ident is expected and read back as the
    // matching name.
    EXPECT_EQ(reader.ReadIdent(), c.expected);
  }
}

TEST(PropertyStreamTest, WrongTypeOrShortStreamRaises) {
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void(TReader&)> read;
    const char* message;
  } cases[] = {
      {"boolean expected, text found", Bytes({6, 1}) + "a", [](TReader& r) { r.ReadBoolean(); },
       "Invalid property value"},
      {"list expected", Bytes({9}), [](TReader& r) { r.ReadListBegin(); },
       "Invalid property value"},
      {"end of list expected", Bytes({1}), [](TReader& r) { r.ReadListEnd(); },
       "Invalid property value"},
      {"text expected, ident found", Bytes({7, 1}) + "a", [](TReader& r) { r.ReadString(); },
       "Invalid property value"},
      {"empty stream", "", [](TReader& r) { r.ReadString(); }, "Stream read error"},
      {"text cut short", Bytes({6, 5}) + "ab", [](TReader& r) { r.ReadString(); },
       "Stream read error"},
      {"wide length cut short", Bytes({18, 1, 0}), [](TReader& r) { r.ReadString(); },
       "Stream read error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    stream.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    stream.SetPosition(0);
    TReader reader(stream);
    try {
      c.read(reader);
      // ADD_FAILURE rather than FAIL keeps the loop running, so the later cases are still checked.
      ADD_FAILURE() << "no error";
    } catch (const platform::EReadError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(PropertyStreamTest, ReaderLeavesStreamBehindLastConsumedByte) {
  // More than the reader's buffer follows, so it certainly read ahead.
  std::string tail(3000, 'z');
  // The short text "ab" takes offsets 0 to 3, and the boolean byte 9 sits at offset 4, ahead of
  // the long tail.
  std::string bytes = Bytes({6, 2}) + "ab" + Bytes({9}) + tail;
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  {
    TReader reader(stream);
    EXPECT_EQ(reader.ReadString(), "ab");
  }
  // Although the reader buffered past it, the stream is left just behind the text's last byte.
  EXPECT_EQ(stream.Position(), 4);
  {
    TReader reader(stream);
    EXPECT_THROW(reader.ReadString(), platform::EReadError);  // type byte 9 consumed
  }
  // The refused type byte still counts as read, so the position moves one byte on, to 5.
  EXPECT_EQ(stream.Position(), 5);
}

TEST(PropertyStreamTest, WriterFlushesThroughItsBufferInOrder) {
  std::string big(5000, 'q');
  std::string bytes = Written([&](TWriter& w) {
    w.WriteBoolean(true);
    w.WriteString(big);
    w.WriteBoolean(false);
  });
  // 0x88 0x13 0 0 is 5000 as a little-endian length; the booleans on both sides of the long text
  // show the order survives the buffering.
  EXPECT_EQ(bytes, Bytes({9, 12, 0x88, 0x13, 0, 0}) + big + Bytes({8}));
}

TEST(StreamTest, ReadBufferPastTheEndRaises) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  stream.SetPosition(1);
  char buf[4];
  // Only 2 bytes remain after position 1, so a 3-byte read must raise rather than return short.
  EXPECT_THROW(stream.ReadBuffer(buf, 3), platform::EReadError);
}

TEST(StreamTest, FileStreamRoundTripAndOpenErrors) {
  testsupport::TempDir dir;
  {
    platform::TFileStream out(dir.file("a.bin"), platform::fmCreate);
    out.WriteBuffer("hello", 5);
  }
  TMemoryStream in;
  in.LoadFromFile(dir.file("a.bin"));
  EXPECT_EQ(in.Bytes(), "hello");

  try {
    platform::TFileStream missing(dir.file("none"), platform::fmOpenRead);
    ADD_FAILURE() << "opened a missing file";
  } catch (const platform::EFOpenError& e) {
    // The message quotes the path and appends the system's text for the failure.
    EXPECT_EQ(e.Message(),
              "Cannot open file \"" + dir.file("none") + "\". No such file or directory");
  }
  // Creating a file inside a folder that does not exist raises the create error, not the open one.
  EXPECT_THROW(platform::TFileStream(dir.file("no/such/dir"), platform::fmCreate),
               platform::EFCreateError);
}

}  // namespace
