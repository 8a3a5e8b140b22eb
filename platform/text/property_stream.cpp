/*
 * Implements the buffered writer and reader of the property stream. TWriter collects bytes in a
 * vector of fixed capacity and passes them to the stream in whole blocks; each typed Write method
 * emits a type byte, then its payload. TReader refills its buffer from the stream when it runs
 * empty. NextValue peeks by stepping back one byte, and the destructor seeks the stream back over
 * bytes read ahead but not consumed. A type byte of the wrong kind ends in EReadError through
 * PropValueError.
 */
#include "platform/text/property_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/exceptions.h"
#include "platform/text/codepage.h"
#include "platform/text/strings.h"

namespace platform {

namespace {

[[noreturn]] void PropValueError() { throw EReadError("Invalid property value"); }

}  // namespace

// --- TWriter ---------------------------------------------------------------

TWriter::TWriter(TStream& stream, size_t bufSize) : fStream(stream) { fBuffer.reserve(bufSize); }

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
  }
}

void TWriter::FlushBuffer() {
  if (fBuffer.empty()) return;
  // Cleared first so a failed flush is not written again by the destructor.
  std::vector<uint8_t> pending;
  pending.swap(fBuffer);
  // The reserve restores the capacity the swap took away. Write depends on a nonzero capacity:
  // with capacity 0 it would copy nothing and loop without end.
  fBuffer.reserve(pending.capacity());
  fStream.WriteBuffer(pending.data(), static_cast<int64_t>(pending.size()));
}

void TWriter::Write(const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    if (fBuffer.size() == fBuffer.capacity()) FlushBuffer();
    // Never more than the free capacity, so insert does not reallocate and the stream receives
    // blocks of bufSize bytes.
    size_t n = std::min(count, fBuffer.capacity() - fBuffer.size());
    fBuffer.insert(fBuffer.end(), p, p + n);
    p += n;
    count -= n;
  }
}

void TWriter::WriteInt32(uint32_t value) {
  // Least significant byte first: 0x01020304 is written as 04 03 02 01.
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Write(b, 4);
}

void TWriter::WriteValue(TValueType type) {
  uint8_t b = static_cast<uint8_t>(type);
  Write(&b, 1);
}

void TWriter::WriteListBegin() { WriteValue(TValueType::vaList); }
void TWriter::WriteListEnd() { WriteValue(TValueType::vaNull); }
void TWriter::WriteBoolean(bool value) {
  WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteIdent(const std::string& ident) {
  if (ident.size() > 255) throw EWriteError("Identifier too long");
  WriteValue(TValueType::vaIdent);
  uint8_t len = static_cast<uint8_t>(ident.size());
  Write(&len, 1);
  Write(ident.data(), ident.size());
}

void TWriter::WriteString(const std::string& text) {
  const std::string wide = Utf8ToUtf16LE(text);  // two bytes per code unit
  // Bytes that are no UTF-8 have no UTF-16 form: only the UTF-8 form (which
  // they make type 20, as each is above 127) keeps them as they are.
  if (text.size() < wide.size() || !IsValidUtf8(text)) {
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
      WriteValue(TValueType::vaUTF8String);
      WriteInt32(static_cast<uint32_t>(text.size()));
    } else if (text.size() <= 255) {
      WriteValue(TValueType::vaString);
      uint8_t len = static_cast<uint8_t>(text.size());
      Write(&len, 1);
    } else {
      WriteValue(TValueType::vaLString);
      WriteInt32(static_cast<uint32_t>(text.size()));
    }
    Write(text.data(), text.size());
    return;
  }
  WriteValue(TValueType::vaWString);
  // The count is in code units, half the byte length.
  WriteInt32(static_cast<uint32_t>(wide.size() / 2));
  Write(wide.data(), wide.size());
}

// --- TReader ---------------------------------------------------------------

TReader::TReader(TStream& stream, size_t bufSize) : fStream(stream), fBuffer(bufSize) {}

TReader::~TReader() {
  // Give back what was read ahead but not consumed.
  if (fBufEnd > fBufPos) {
    try {
      // Moving back by fBufEnd - fBufPos leaves the stream just after the last byte that was
      // consumed.
      fStream.Seek(-static_cast<int64_t>(fBufEnd - fBufPos), TSeekOrigin::soCurrent);
    } catch (...) {
    }
  }
}

void TReader::Read(void* data, size_t count) {
  auto* out = static_cast<uint8_t*>(data);
  while (count > 0) {
    if (fBufPos == fBufEnd) {
      int64_t n = fStream.Read(fBuffer.data(), static_cast<int64_t>(fBuffer.size()));
      // A result of zero or less, the end of the stream included, fails the whole value.
      if (n <= 0) throw EReadError("Stream read error");
      fBufPos = 0;
      fBufEnd = static_cast<size_t>(n);
    }
    size_t n = std::min(count, fBufEnd - fBufPos);
    std::memcpy(out, fBuffer.data() + fBufPos, n);
    fBufPos += n;
    out += n;
    count -= n;
  }
}

uint32_t TReader::ReadInt32() {
  uint8_t b[4];
  Read(b, 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

std::string TReader::ReadBytes(size_t count) {
  std::string out;
  // Grown as bytes arrive, so a corrupt length cannot demand a huge block.
  char chunk[1024];
  while (count > 0) {
    size_t n = std::min(count, sizeof chunk);
    Read(chunk, n);
    out.append(chunk, n);
    count -= n;
  }
  return out;
}

TValueType TReader::ReadValue() {
  uint8_t b;
  Read(&b, 1);
  return static_cast<TValueType>(b);
}

TValueType TReader::NextValue() {
  TValueType v = ReadValue();
  // This works because ReadValue has just taken a byte from the buffer, so fBufPos is at least 1,
  // even right after a refill.
  --fBufPos;
  return v;
}

bool TReader::EndOfList() { return NextValue() == TValueType::vaNull; }

void TReader::ReadListBegin() {
  if (ReadValue() != TValueType::vaList) PropValueError();
}

void TReader::ReadListEnd() {
  if (ReadValue() != TValueType::vaNull) PropValueError();
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
    case TValueType::vaTrue:
      return true;
    case TValueType::vaFalse:
      return false;
    default:
      // PropValueError never returns, so no value is needed after the switch.
      PropValueError();
  }
}

std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case TValueType::vaIdent: {
      uint8_t len;
      Read(&len, 1);
      // The length is one byte, so an identifier holds at most 255 bytes, the same limit
      // WriteIdent enforces.
      return ReadBytes(len);
    }
    case TValueType::vaFalse:
      return "False";
    case TValueType::vaTrue:
      return "True";
    case TValueType::vaNil:
      return "nil";
    case TValueType::vaNull:
      return "Null";
    default:
      PropValueError();
  }
}

std::string TReader::ReadString() {
  switch (ReadValue()) {
    case TValueType::vaString: {
      uint8_t len;
      Read(&len, 1);
      return ReadBytes(len);
    }
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
      // Types 12 and 20 share a 32-bit byte count, and their bytes are returned unchanged.
      return ReadBytes(ReadInt32());
    case TValueType::vaWString:
      // The unit count is converted to size_t before it is doubled into a byte count; the bytes
      // are then converted back to UTF-8.
      return Utf16LEToUtf8(ReadBytes(static_cast<size_t>(ReadInt32()) * 2));
    default:
      PropValueError();
  }
}

}  // namespace platform
