/*
 * Implements the generic stream helpers on top of the virtual Read, Write and Seek, plus a
 * vector-backed memory stream and a POSIX descriptor file stream. ReadBuffer and WriteBuffer loop
 * over the descendant's Read or Write until the full count has moved, and treat a zero or negative
 * return as failure. CopyFrom moves data in fixed chunks through those two helpers. The memory
 * stream loads and saves files by going through a TFileStream.
 */
#include "platform/rtl/stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/files/posix_error.h"
#include "platform/rtl/exceptions.h"

namespace platform {

// The current position is saved first and restored afterwards, so asking for the size leaves the
// stream where it was.
int64_t TStream::Size() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t n = Read(out + done, count - done);
    if (n <= 0) throw EReadError("Stream read error");
    done += n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t n = Write(in + done, count - done);
    if (n <= 0) throw EWriteError("Stream write error");
    done += n;
  }
}

// Count 0 rewinds the source and takes its whole size. For example, 20000 bytes go over as 8192,
// 8192 and 3616. A source that runs short raises from ReadBuffer partway through, after the
// earlier chunks have already been written.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  uint8_t chunk[8192];
  int64_t done = 0;
  while (done < count) {
    int64_t n = std::min<int64_t>(sizeof chunk, count - done);
    source.ReadBuffer(chunk, n);
    WriteBuffer(chunk, n);
    done += n;
  }
  return done;
}

// --- TMemoryStream ---------------------------------------------------------

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // A position at or past the end, which Seek allows, reads nothing.
  if (count <= 0 || fPosition >= Size()) return 0;
  int64_t n = std::min(count, Size() - fPosition);
  std::memcpy(buffer, fData.data() + fPosition, static_cast<size_t>(n));
  fPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end grows the vector, and resize zero-fills any gap left by an earlier seek
  // beyond the old size.
  if (fPosition + count > Size()) fData.resize(static_cast<size_t>(fPosition + count));
  std::memcpy(fData.data() + fPosition, buffer, static_cast<size_t>(count));
  fPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? fPosition
                                                    : Size();
  if (base + offset < 0) throw EStreamError("Stream seek error");
  fPosition = base + offset;
  return fPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  // A negative size is clamped to 0. The position is pulled back so that it never points beyond
  // the new end.
  fData.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  fPosition = std::min(fPosition, Size());
}

void TMemoryStream::Clear() {
  fData.clear();
  fPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead);
  // The file is opened before Clear, so a file that cannot be opened raises and leaves the current
  // contents untouched.
  Clear();
  CopyFrom(file, 0);
  // CopyFrom left the position at the end, so it is rewound here for reading.
  fPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(fData.data(), Size());
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : fFileName(fileName) {
  // fmCreate has to be tested first, because 0xFF00 & 3 is 0 and would otherwise be taken for
  // fmOpenRead.
  if (mode == fmCreate) {
    fHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fHandle < 0) throw FileCreateError(fileName, errno);
    return;
  }
  int flags = (mode & 3) == fmOpenWrite       ? O_WRONLY
              : (mode & 3) == fmOpenReadWrite ? O_RDWR
                                              : O_RDONLY;
  fHandle = ::open(fileName.c_str(), flags | O_CLOEXEC);
  if (fHandle < 0) throw FileOpenError(fileName, errno);
}

TFileStream::~TFileStream() {
  if (fHandle >= 0) ::close(fHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  for (;;) {
    ssize_t n = ::read(fHandle, buffer, static_cast<size_t>(std::max<int64_t>(count, 0)));
    if (n >= 0) return n;
    // An interrupted call is retried. Any other error comes back as 0 bytes, which ReadBuffer
    // turns into EReadError.
    if (errno != EINTR) return 0;
  }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  for (;;) {
    ssize_t n = ::write(fHandle, buffer, static_cast<size_t>(std::max<int64_t>(count, 0)));
    if (n >= 0) return n;
    if (errno != EINTR) return 0;
  }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
               : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                  : SEEK_END;
  off_t pos = ::lseek(fHandle, offset, whence);
  if (pos < 0) throw EStreamError("Stream seek error");
  return pos;
}

}  // namespace platform
