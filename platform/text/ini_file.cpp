/*
 * Holds a settings file in memory as a list of named sections, each a TStringList of "name=value"
 * or bare lines. Load detects a byte-order mark, converts the rest to UTF-8 and parses it line by
 * line. The read and edit methods reach sections through FindSection, which matches names without
 * regard to case and returns the first match. FileBytes rebuilds the text and encodes it back to
 * the remembered encoding. UpdateFile hands those bytes to ReplaceFileContent, which writes them
 * through the virtual WriteContent.
 */
#include "platform/text/ini_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/files/file_read.h"
#include "platform/files/file_replace.h"
#include "platform/files/files.h"
#include "platform/files/posix_error.h"
#include "platform/text/codepage.h"
#include "platform/text/strings.h"

namespace platform {
namespace {

const char kUtf8Bom[] = "\xEF\xBB\xBF";
const char kUtf16LEBom[] = "\xFF\xFE";
const char kUtf16BEBom[] = "\xFE\xFF";

bool StartsWith(const std::string& s, const char* prefix, size_t n) {
  return s.size() >= n && std::memcmp(s.data(), prefix, n) == 0;
}

// Opens the file for reading without blocking on a FIFO or device. Returns
// an invalid handle for a missing file, raises for one that exists but
// cannot be read as a regular file.
TFileHandle OpenForReading(const std::string& path) {
  // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO; the fstat check below
  // then refuses anything that is not a regular file.
  TFileHandle file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.Valid()) {
    // A path component that is a regular file (ENOTDIR) means the file cannot exist, so it is
    // treated like a missing one: an invalid handle and an empty copy.
    if (errno == ENOENT || errno == ENOTDIR) return file;
    throw FileOpenError(path, errno);
  }
  struct stat st {};
  if (fstat(file.Fd(), &st) != 0) throw FileOpenError(path, errno);
  if (const std::string reason = NotRegularFileReason(st); !reason.empty())
    throw FileOpenError(path, reason);
  return file;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Index of the first line named `ident`; lines without "=" never match.
int FindKey(const TStringList& lines, const std::string& ident) { return lines.IndexOfName(ident); }

}  // namespace

TMemIniFile::TMemIniFile(const std::string& fileName) : fFileName(fileName) {
  if (fileName.empty()) return;
  const TFileHandle file = OpenForReading(fileName);
  if (file.Valid()) ReadFrom(file.Fd());
}

TMemIniFile::TMemIniFile(const std::string& fileName, int fd) : fFileName(fileName) {
  if (fd >= 0) ReadFrom(fd);
}

void TMemIniFile::ReadFrom(int fd) {
  std::string bytes;
  // ReadToEnd returns 0 or the errno of the failure; a failed read raises instead of loading a
  // partial copy.
  if (const int err = ReadToEnd(fd, bytes)) throw FileOpenError(fFileName, err);
  Load(bytes);
}

void TMemIniFile::Load(const std::string& bytes) {
  std::string text;
  // The UTF-8 mark is removed and the rest kept as it is; a UTF-16 mark is removed before
  // conversion; anything else goes through the locale's code set and sets fEncoding to Ansi, which
  // FileBytes writes back.
  if (StartsWith(bytes, kUtf8Bom, 3)) {
    fEncoding = TIniEncoding::Utf8;
    text = bytes.substr(3);
  } else if (StartsWith(bytes, kUtf16LEBom, 2)) {
    fEncoding = TIniEncoding::Utf16LE;
    text = Utf16LEToUtf8(bytes.substr(2));
  } else if (StartsWith(bytes, kUtf16BEBom, 2)) {
    fEncoding = TIniEncoding::Utf16BE;
    text = Utf16BEToUtf8(bytes.substr(2));
  } else {
    fEncoding = TIniEncoding::Ansi;
    text = AnsiToUtf8(bytes);
  }

  Section* current = nullptr;
  size_t pos = 0;
  // The "<=" also reads a last line that has no line break. For "a\n", pos reaches 2 (the size),
  // one more empty line is read and skipped, and pos becomes 3. An empty text gives one empty
  // line.
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    // CR LF is taken as one break; a lone CR or LF advances by one, so "a\r\rb" gives "a", an
    // empty line and "b".
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      pos = end + 2;
    else
      pos = end + 1;

    if (line.empty() || line[0] == ';') continue;
    // A repeated header pushes another Section; `current` is set again after every push_back, so
    // it never points at a moved element.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      fSections.push_back({Trim(line.substr(1, line.size() - 2)), {}});
      current = &fSections.back();
      continue;
    }
    // With no header read yet, the line is dropped.
    if (!current) continue;  // outside any section
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      current->lines.Add(line);
    else
      current->lines.Add(Trim(line.substr(0, eq)) + "=" + Trim(line.substr(eq + 1)));
  }
}

// The returned pointer points into fSections and is invalidated by a later push_back or erase.
TMemIniFile::Section* TMemIniFile::FindSection(const std::string& name) {
  for (auto& s : fSections)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

const TMemIniFile::Section* TMemIniFile::FindSection(const std::string& name) const {
  for (const auto& s : fSections)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) const {
  const Section* s = FindSection(section);
  if (!s) return defaultValue;
  const int i = FindKey(s->lines, ident);
  return i < 0 ? defaultValue : s->lines.ValueFromIndex(i);
}

void TMemIniFile::ReadSectionValues(const std::string& section, TStringList& list) const {
  list.Clear();
  if (const Section* s = FindSection(section))
    for (const auto& line : s->lines) list.Add(line);
}

void TMemIniFile::ReadSections(TStringList& list) const {
  list.Clear();
  for (const auto& s : fSections) list.Add(s.name);
}

bool TMemIniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const std::string& section, const std::string& ident) const {
  const Section* s = FindSection(section);
  return s && FindKey(s->lines, ident) >= 0;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  // A line break would split the entry into lines of its own on the next
  // read: a value could then plant sections or keys the reader acts on.
  if (HasLineBreak(section) || HasLineBreak(ident) || HasLineBreak(value))
    throw EIniFileException("Line break in settings entry [" + section + "] " + ident);
  // A new section keeps `section` exactly as given; later lookups still match it in any case.
  Section* s = FindSection(section);
  if (!s) {
    fSections.push_back({section, {}});
    s = &fSections.back();
  }
  // The line is built from `ident` as passed, so replacing a line also changes the case of its
  // stored name to this one.
  const std::string line = ident + "=" + value;
  const int i = FindKey(s->lines, ident);
  if (i >= 0)
    s->lines.Put(i, line);
  else
    s->lines.Add(line);
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  Section* s = FindSection(section);
  if (!s) return;
  const int i = FindKey(s->lines, ident);
  if (i >= 0) s->lines.Delete(i);
}

void TMemIniFile::EraseSection(const std::string& section) {
  for (auto it = fSections.begin(); it != fSections.end(); ++it) {
    if (SameText(it->name, section)) {
      fSections.erase(it);
      return;
    }
  }
}

// Every section, even an empty one, is written as its header, its lines and an empty line; lines
// without "=" come out as they were read.
std::string TMemIniFile::FileBytes() const {
  std::string text;
  for (const auto& s : fSections) {
    text += "[" + s.name + "]\r\n";
    for (const auto& line : s.lines) text += line + "\r\n";
    text += "\r\n";
  }
  switch (fEncoding) {
    case TIniEncoding::Utf8:
      return kUtf8Bom + text;
    case TIniEncoding::Utf16LE:
      return std::string(kUtf16LEBom, 2) + Utf8ToUtf16LE(text);
    case TIniEncoding::Utf16BE:
      return std::string(kUtf16BEBom, 2) + Utf8ToUtf16BE(text);
    // For a code set other than UTF-8, Utf8ToAnsi writes "?" for each character the code set
    // cannot represent, so the file may read back different from the copy.
    case TIniEncoding::Ansi:
    default:
      // The UTF-8 code page's own preamble is the byte-order mark.
      return AnsiIsUtf8() ? kUtf8Bom + text : Utf8ToAnsi(text);
  }
}

int TMemIniFile::WriteContent(int fd, const std::string& bytes) { return WriteAll(fd, bytes); }

void TMemIniFile::UpdateFile() {
  const std::string bytes = FileBytes();
  // A copy made without a file name cannot be saved: it raises FileCreateError with ENOENT and
  // leaves the copy as it is.
  if (fFileName.empty()) throw FileCreateError(fFileName, ENOENT);
  // Writing goes through the virtual WriteContent, so a subclass override controls what reaches
  // the temporary file.
  const int err = ReplaceFileContent(fFileName, bytes, [this](int fd, const std::string& content) {
    return WriteContent(fd, content);
  });
  if (err) throw FileCreateError(fFileName, err);
}

}  // namespace platform
