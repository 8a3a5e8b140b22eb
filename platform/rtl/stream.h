#pragma once
// Byte streams with a current position: the abstract TStream, an in-memory
// stream and a file stream. ReadBuffer/WriteBuffer raise when the stream
// cannot supply or take the whole count; Read/Write return what they moved.
// A stream object is used by one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Moves up to `count` bytes; returns how many were moved (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position. Seeking past the end is allowed; before the
  // start raises EStreamError.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t value) { Seek(value, TSeekOrigin::soBeginning); }

  // Raise EReadError "Stream read error" / EWriteError "Stream write error"
  // when fewer than `count` bytes could be moved (the bytes that could are
  // consumed).
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);

  // Copies `count` bytes from `source`'s position (all of `source` from its
  // start when count is 0); returns the number copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(fData.size()); }

  void SetSize(int64_t size);
  void Clear();
  const uint8_t* Memory() const { return fData.data(); }
  // The whole content as a byte string, whatever the position.
  std::string Bytes() const { return std::string(fData.begin(), fData.end()); }

  // Raise EFOpenError / EFCreateError as TFileStream does.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);

 private:
  std::vector<uint8_t> fData;
  int64_t fPosition = 0;
};

// Open modes as the file stream knows them.
enum : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,  // create or truncate, then read and write
};

class TFileStream : public TStream {
 public:
  // Raises EFCreateError "Cannot create file "%s". %s" or EFOpenError
  // "Cannot open file "%s". %s" with the system's reason.
  TFileStream(const std::string& fileName, unsigned mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  const std::string& FileName() const { return fFileName; }

 private:
  std::string fFileName;
  int fHandle = -1;
};

}  // namespace platform
