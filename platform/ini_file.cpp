/*
 * TMemIniFile keeps a settings file in memory as a list of named sections, each holding its lines
 * in a TStringList. The constructor reads the file if one exists, and Load detects the encoding
 * from a byte-order mark before parsing sections and name=value lines. Readers and writers work
 * only on those in-memory sections, finding sections with SameText and keys with IndexOfName.
 * UpdateFile turns the sections back into bytes in the encoding that was loaded, writes them to a
 * temporary file beside the target and renames it over the target.
 */
#include "platform/ini_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/strings.h"

namespace platform {
namespace {

// These marks are checked by Load and written back by FileBytes; the UTF-8 mark is three bytes
// long and the UTF-16 marks are two.
const char kUtf8Bom[] = "\xEF\xBB\xBF";
const char kUtf16LEBom[] = "\xFF\xFE";
const char kUtf16BEBom[] = "\xFE\xFF";

bool StartsWith(const std::string& s, const char* prefix, size_t n) {
  return s.size() >= n && std::memcmp(s.data(), prefix, n) == 0;
}

std::string OpenError(const std::string& path, int err) {
  return "Cannot open file \"" + path + "\". " + std::strerror(err);
}

std::string CreateError(const std::string& path, int err) {
  return "Cannot create file \"" + path + "\". " + std::strerror(err);
}

// Reads the whole file. Returns false for a missing file, raises for one
// that exists but cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  // Only ENOENT and ENOTDIR count as a missing file; any other open failure raises EFOpenError.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw EFOpenError(OpenError(path, errno));
  }
  // Reads in 64 KiB chunks until read returns 0, retrying after EINTR.
  char buf[65536];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      throw EFOpenError(OpenError(path, err));
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Index of the first line named `ident`; lines without "=" never match.
int FindKey(const TStringList& lines, const std::string& ident) { return lines.IndexOfName(ident); }

}  // namespace

// With an empty name or a missing file, Load is skipped and the object starts with no sections.
TMemIniFile::TMemIniFile(const std::string& fileName) : fFileName(fileName) {
  std::string bytes;
  if (!fileName.empty() && ReadWholeFile(fileName, bytes)) Load(bytes);
}

void TMemIniFile::Load(const std::string& bytes) {
  std::string text;
  // The UTF-8 mark is tested first, and bytes without any mark are taken as ANSI and converted to
  // UTF-8.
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
  // The test uses <= so that a last line with no line break is still handled. Example: "a\r\nb"
  // gives "a", then pos 3, then "b", after which pos 5 ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    // A CR LF pair ends one line, while a lone CR or LF each end a line, so "\n\r" yields an empty
    // line that is skipped.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      pos = end + 2;
    else
      pos = end + 1;

    // Blank and ';' comment lines are dropped, so FileBytes never writes them back.
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // A repeated section name adds a second section, but FindSection only ever returns the first
      // one.
      fSections.push_back({Trim(line.substr(1, line.size() - 2)), {}});
      current = &fSections.back();
      continue;
    }
    if (!current) continue;  // outside any section
    // Only the first '=' splits the line, and both sides are trimmed: "  Key = a=b " is stored as
    // "Key=a=b".
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      current->lines.Add(line);
    else
      current->lines.Add(Trim(line.substr(0, eq)) + "=" + Trim(line.substr(eq + 1)));
  }
}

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
  // ValueFromIndex returns the text after the line's first '='.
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
  Section* s = FindSection(section);
  if (!s) {
    // A new section is appended at the end under the name as passed.
    fSections.push_back({section, {}});
    s = &fSections.back();
  }
  const std::string line = ident + "=" + value;
  const int i = FindKey(s->lines, ident);
  // An existing key is overwritten in place, so its position in the section is kept.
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
  // Only the first section with a matching name is erased.
  for (auto it = fSections.begin(); it != fSections.end(); ++it) {
    if (SameText(it->name, section)) {
      fSections.erase(it);
      return;
    }
  }
}

// Every section is followed by a blank line, and all lines end in CR LF.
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
    case TIniEncoding::Ansi:
    default:
      // The UTF-8 code page's own preamble is the byte-order mark.
      return AnsiIsUtf8() ? kUtf8Bom + text : Utf8ToAnsi(text);
  }
}

// Returns 0 on success or the errno of the failed write, looping until partial writes have covered
// all bytes.
int TMemIniFile::WriteContent(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

void TMemIniFile::UpdateFile() {
  // Serializing first means a conversion error is raised before any file is touched.
  const std::string bytes = FileBytes();
  if (fFileName.empty()) throw EFCreateError(CreateError(fFileName, ENOENT));
  const std::string folder = ExtractFilePath(fFileName);
  // The temporary file sits in the target's folder so that rename stays within one filesystem, and
  // its name begins with a dot.
  std::string temp =
      (folder.empty() ? std::string() : folder) + "." + ExtractFileName(fFileName) + ".XXXXXX";

  // The new file takes over the old one's mode and, where allowed, owner.
  struct stat old;
  const bool hadFile = stat(fFileName.c_str(), &old) == 0;
  // 07777 keeps the permission bits along with setuid, setgid and sticky; fchmod then overrides
  // mkostemp's own mode.
  const mode_t mode = hadFile ? (old.st_mode & 07777) : 0644;

  // mkostemp rewrites the XXXXXX in temp in place, which is why temp is a mutable string.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw EFCreateError(CreateError(fFileName, errno));

  int err = 0;
  if (fchmod(fd, mode) != 0) err = errno;
  if (!err && hadFile && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    // Only root may give the file away; a plain user keeps its own file.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) err = errno;
  }
  if (!err) err = WriteContent(fd, bytes);
  if (!err && fsync(fd) != 0) err = errno;
  // A failure from close counts only when no earlier step has already failed.
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(temp.c_str(), fFileName.c_str()) != 0) err = errno;
  // On any failure the temporary file is removed and the original stays untouched.
  if (err) {
    unlink(temp.c_str());
    throw EFCreateError(CreateError(fFileName, err));
  }
  // Make the rename itself durable; a failure here loses nothing written.
  const int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
}

}  // namespace platform
