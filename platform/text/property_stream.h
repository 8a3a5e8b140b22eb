#pragma once
// The property-stream encoding of values (lists, identifiers, booleans and
// texts), as filters and other persistent objects store their settings.
// Every value is one type byte followed by its data, little-endian.
//
// TWriter and TReader each buffer up to 1024 bytes of the stream they work
// on. The writer's buffer reaches the stream on FlushBuffer and when the
// writer is destroyed; the reader, when destroyed (also after an error),
// puts the stream's position back just behind the last byte it consumed, so
// values of several objects can follow each other in one stream.
// Text in memory is UTF-8; the wide form on the stream is UTF-16 LE.
// Neither class is thread-safe; the stream must outlive them.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"

namespace platform {

enum class TValueType : uint8_t {
  vaNull = 0,  // also the end-of-list marker
  vaList = 1,
  vaString = 6,  // one length byte, then the bytes
  vaIdent = 7,   // one length byte, then UTF-8 bytes
  vaFalse = 8,
  vaTrue = 9,
  vaLString = 12,  // 32-bit byte count, then the bytes
  vaNil = 13,
  vaWString = 18,     // 32-bit count of UTF-16 code units, then the units
  vaUTF8String = 20,  // 32-bit byte count, then the UTF-8 bytes
};

class TWriter {
 public:
  explicit TWriter(TStream& stream, size_t bufSize = 1024);
  // Flushes what is still buffered; a write error here is swallowed, so call
  // FlushBuffer first where it must be seen.
  ~TWriter();
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  void WriteListBegin();
  void WriteListEnd();
  void WriteBoolean(bool value);
  // Raises EWriteError for an identifier longer than 255 bytes.
  void WriteIdent(const std::string& ident);
  // The shortest of the forms: UTF-8 (type 20 with any byte above 127, else
  // type 6 up to 255 bytes, type 12 above) when it is shorter than the
  // UTF-16 form, otherwise the wide form (type 18), the empty text included.
  // A text that is not valid UTF-8 always takes type 20, so it reads back
  // byte for byte.
  void WriteString(const std::string& text);
  void WriteValue(TValueType type);
  // Raises EWriteError "Stream write error" when the stream refuses bytes.
  void FlushBuffer();

 private:
  void Write(const void* data, size_t count);
  void WriteInt32(uint32_t value);

  TStream& fStream;
  std::vector<uint8_t> fBuffer;
};

class TReader {
 public:
  explicit TReader(TStream& stream, size_t bufSize = 1024);
  ~TReader();
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  // Each of these raises EReadError "Invalid property value" when the next
  // value has another type (the type byte is then consumed) and EReadError
  // "Stream read error" when the stream ends inside a value.
  void ReadListBegin();
  void ReadListEnd();
  bool ReadBoolean();
  // Also takes true, false, nil and null, as "True", "False", "nil", "Null".
  std::string ReadIdent();
  // Takes any of the text forms 6, 12, 18 and 20.
  std::string ReadString();
  TValueType ReadValue();
  TValueType NextValue();  // looks without consuming
  bool EndOfList();        // the next value is the end-of-list marker

 private:
  void Read(void* data, size_t count);
  uint32_t ReadInt32();
  std::string ReadBytes(size_t count);

  TStream& fStream;
  std::vector<uint8_t> fBuffer;
  size_t fBufPos = 0;
  size_t fBufEnd = 0;
};

}  // namespace platform
