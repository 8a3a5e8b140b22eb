#pragma once
// TMemIniFile: the settings file held whole in memory.
//
// Reading (constructor): a missing file is an empty copy. The byte-order
// marks UTF-8, UTF-16 LE and UTF-16 BE are detected in this order and the
// encoding is remembered; text without a mark is in the locale's ANSI code
// set. Lines split at CR LF, LF or CR and are stripped of leading and trailing
// codes up to 32; empty lines and ";" comments are skipped; "[name]" starts a
// section (a repeated header starts a second one; lookups find the first);
// other lines before the first header are dropped; "name = value" is stored
// as "name=value"; a line without "=" is kept as it is.
//
// Section and key names match without regard to case (SameText). Nothing
// reads the file again after construction: the copy changes only through
// its own operations, the file only through UpdateFile.
//
// Not thread-safe: one owner uses a copy at a time.
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/text/string_list.h"

namespace platform {

// Raised by WriteString for a section, key or value holding a line break,
// which would otherwise come back as extra lines of the file.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EIniFileException"; }
};

enum class TIniEncoding {
  Ansi,     // no byte-order mark (or no file): the locale's ANSI code set
  Utf8,     // EF BB BF
  Utf16LE,  // FF FE
  Utf16BE,  // FE FF
};

class TMemIniFile {
 public:
  // Raises EFOpenError "Cannot open file "<path>". <reason>" when the file
  // exists but cannot be read, or is not a regular file (a FIFO or device
  // is refused, never waited on).
  explicit TMemIniFile(const std::string& fileName);
  // Reads the copy from `fd`, a descriptor of `fileName` that the caller
  // opened and checked; -1 stands for a missing file (an empty copy). The
  // descriptor stays the caller's. Raises EFOpenError when a read fails.
  TMemIniFile(const std::string& fileName, int fd);
  virtual ~TMemIniFile() = default;
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;

  const std::string& FileName() const { return fFileName; }
  TIniEncoding Encoding() const { return fEncoding; }

  // The value of the first line named `ident` in the first section named
  // `section`, or `defaultValue` when either is missing.
  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) const;
  // Empties `list` and fills it with the section's lines in order.
  void ReadSectionValues(const std::string& section, TStringList& list) const;
  // Empties `list` and fills it with the section names in order.
  void ReadSections(TStringList& list) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& ident) const;

  // Replaces the line named `ident` where it stands (its name then as written
  // here) or appends it to the section; a missing section is appended to the
  // file. Raises EIniFileException for a line break in any argument.
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  // Removes the first line named `ident`; the section stays, even empty.
  void DeleteKey(const std::string& section, const std::string& ident);
  // Removes the first section named `section` with all its lines.
  void EraseSection(const std::string& section);

  // Writes the whole copy: "[name]", its lines and one empty line per
  // section, CR LF after every line, in the remembered encoding (ANSI gets
  // the UTF-8 mark when the code set is UTF-8). The file is replaced in one
  // step (ReplaceFileContent, platform/files/file_replace.h): a reader sees the
  // old or the new file, a writer killed half-way leaves no file behind,
  // the old file's mode is kept (0644 for a new one), and a file the caller
  // may not write is not replaced. On failure the old file is left as it
  // was, the copy keeps the change, and EFCreateError "Cannot create file
  // "<path>". <reason>" is raised.
  void UpdateFile();

  // The bytes UpdateFile writes (mark included).
  std::string FileBytes() const;

 protected:
  // Writes `bytes` to the open temporary file. Returns 0, or the errno of
  // the failure. A seam for tests that need a write failing half-way.
  virtual int WriteContent(int fd, const std::string& bytes);

 private:
  struct Section {
    std::string name;
    TStringList lines;
  };

  void ReadFrom(int fd);
  void Load(const std::string& bytes);
  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;

  std::string fFileName;
  TIniEncoding fEncoding = TIniEncoding::Ansi;
  std::vector<Section> fSections;
};

}  // namespace platform
