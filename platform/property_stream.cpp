/*
 * Reads and writes the binary property format: each value is a one-byte TValueType tag followed by
 * its payload, with lengths and 16-bit units stored little-endian. TWriter collects bytes in a
 * buffer and hands them to the stream in whole blocks, writing the rest when FlushBuffer runs or
 * the writer is destroyed. TReader reads the stream ahead in blocks and serves values from its
 * buffer. On destruction it seeks back over bytes it fetched but did not consume, so the stream
 * sits just after the last value read. The UTF-8/UTF-16 converters replace malformed input with
 * U+FFFD instead of failing.
 */
#include "platform/property_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"

namespace platform {

namespace {

[[noreturn]] void PropValueError() { throw EReadError("Invalid property value"); }

// Encodes one code point as 1 to 4 bytes; U+00E9 gives 0xC3 0xA9 (0xC0|0x03, 0x80|0x29).
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    char32_t cp;
    size_t len;
    // The lead byte fixes the sequence length and supplies its payload bits. A stray continuation
    // byte or a byte of 0xF8 and above becomes one U+FFFD and is skipped.
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // A truncated sequence, or a non-continuation byte inside one, fails the whole sequence. Only
    // the lead byte is consumed, so the following bytes are decoded afresh.
    bool ok = i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Smallest code point each length may encode; anything below is an overlong form. C0 80
    // decodes to 0 but needs at least 0x80, so it becomes U+FFFD, and the 80 then gives a second
    // U+FFFD.
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // Code points above the BMP become a surrogate pair. For U+1F600, 0xF600 remains after the
    // subtraction, giving a high unit of 0xD800+0x3D = 0xD83D and a low unit of 0xDC00+0x200 =
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t u = text[i];
    // A high surrogate followed by a low one combines into one code point; a lone surrogate of
    // either kind becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// --- TWriter ---------------------------------------------------------------

TWriter::TWriter(TStream& stream, size_t bufSize) : fStream(stream) {
  // The buffer's capacity, at least bufSize, is the block size that Write fills before flushing.
  fBuffer.reserve(bufSize);
}

TWriter::~TWriter() {
  // Errors from this last flush are swallowed because a destructor must not throw; call
  // FlushBuffer directly to see them.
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
  // The swap moved the capacity into pending; it is restored because Write uses it as the block
  // size.
  fBuffer.reserve(pending.capacity());
  fStream.WriteBuffer(pending.data(), static_cast<int64_t>(pending.size()));
}

void TWriter::Write(const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    if (fBuffer.size() == fBuffer.capacity()) FlushBuffer();
    // Copies as much as fits in the current block; larger writes span several flushes.
    size_t n = std::min(count, fBuffer.capacity() - fBuffer.size());
    fBuffer.insert(fBuffer.end(), p, p + n);
    p += n;
    count -= n;
  }
}

void TWriter::WriteInt32(uint32_t value) {
  // Low byte first.
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Write(b, 4);
}

void TWriter::WriteValue(TValueType type) {
  uint8_t b = static_cast<uint8_t>(type);
  Write(&b, 1);
}

void TWriter::WriteListBegin() { WriteValue(TValueType::vaList); }
// A list ends with a vaNull tag, which EndOfList looks for.
void TWriter::WriteListEnd() { WriteValue(TValueType::vaNull); }
void TWriter::WriteBoolean(bool value) {
  WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteIdent(const std::string& ident) {
  // The length is stored in one byte, so 255 bytes is the longest identifier.
  if (ident.size() > 255) throw EWriteError("Identifier too long");
  WriteValue(TValueType::vaIdent);
  uint8_t len = static_cast<uint8_t>(ident.size());
  Write(&len, 1);
  Write(ident.data(), ident.size());
}

void TWriter::WriteString(const std::string& text) {
  std::u16string wide = Utf8ToUtf16(text);
  // UTF-8 is kept only when it is shorter than the UTF-16 form at two bytes per unit. "héllo" is 6
  // bytes against 10, so it goes as UTF-8; "é" is 2 against 2, and the empty string is 0 against
  // 0, so both go as vaWString.
  if (text.size() < wide.size() * 2) {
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
  WriteInt32(static_cast<uint32_t>(wide.size()));
  // Each UTF-16 unit is written low byte first.
  for (char16_t u : wide) {
    uint8_t b[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
    Write(b, 2);
  }
}

// --- TReader ---------------------------------------------------------------

TReader::TReader(TStream& stream, size_t bufSize) : fStream(stream), fBuffer(bufSize) {}

TReader::~TReader() {
  // Give back what was read ahead but not consumed.
  if (fBufEnd > fBufPos) {
    try {
      // If the stream cannot seek, its position stays past the read-ahead; the error is ignored.
      fStream.Seek(-static_cast<int64_t>(fBufEnd - fBufPos), TSeekOrigin::soCurrent);
    } catch (...) {
    }
  }
}

void TReader::Read(void* data, size_t count) {
  auto* out = static_cast<uint8_t*>(data);
  while (count > 0) {
    if (fBufPos == fBufEnd) {
      // Refills only when the buffer is used up, reading up to its whole size ahead.
      int64_t n = fStream.Read(fBuffer.data(), static_cast<int64_t>(fBuffer.size()));
      // The end of the stream, or a read error, before count bytes arrive raises EReadError.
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
  // ReadValue has just taken the tag from the buffer, even after a refill, so stepping back one
  // byte un-reads it.
  --fBufPos;
  return v;
}

// Peeks without consuming, so the next read still sees the tag.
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
      PropValueError();
  }
}

std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case TValueType::vaIdent: {
      uint8_t len;
      Read(&len, 1);
      return ReadBytes(len);
    }
    // Boolean, nil and null tags are also accepted as identifiers and yield their fixed names.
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
      // Both long forms carry a 32-bit byte count, and their bytes are returned unchanged.
      return ReadBytes(ReadInt32());
    case TValueType::vaWString: {
      // A count of 16-bit units, each read low byte first and converted back to UTF-8.
      uint32_t units = ReadInt32();
      std::u16string wide;
      uint8_t b[2];
      for (uint32_t i = 0; i < units; ++i) {
        Read(b, 2);
        wide += static_cast<char16_t>(b[0] | b[1] << 8);
      }
      return Utf16ToUtf8(wide);
    }
    default:
      PropValueError();
  }
}

}  // namespace platform
