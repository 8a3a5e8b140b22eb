/*
 * Provides the handle-relative steps of a walk under other users' folders: opening a subdirectory
 * without following links, listing a directory straight from getdents64, stat of an entry or of a
 * handle, and unlinking an entry. Each call takes a directory handle and fails before any system
 * call when that handle is invalid. Both stat calls go through FillInfo, so kind and read-only are
 * judged one way.
 */
#include "platform/files/safe_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

TEntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return TEntryKind::File;
  if (S_ISLNK(mode)) return TEntryKind::Link;
  if (S_ISDIR(mode)) return TEntryKind::Directory;
  return TEntryKind::Other;
}

void FillInfo(const struct stat& st, TEntryInfo& info) {
  info.kind = KindOfMode(st.st_mode);
  info.size = static_cast<int64_t>(st.st_size);
  info.mtime = st.st_mtim;
  // Only regular files are marked read-only; 0222 is the owner, group and other write bits, so a
  // file with any one of them is writable here.
  info.readOnly = S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
  info.dev = st.st_dev;
  info.ino = st.st_ino;
  info.uid = st.st_uid;
}

}  // namespace

TDirHandle OpenSubdirectory(const TDirHandle& parent, const std::string& name) {
  if (!parent.Valid()) {
    errno = EBADF;
    return TDirHandle();
  }
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(parent.Fd(), name.c_str(), flags | O_NOATIME);
  // O_NOATIME is only for the owner or a caller with CAP_FOWNER.
  if (fd < 0 && errno == EPERM) fd = openat(parent.Fd(), name.c_str(), flags);
  return TDirHandle(fd);
}

bool ReadDirectory(const TDirHandle& dir, std::vector<TDirEntry>& entries) {
  if (!dir.Valid()) {
    errno = EBADF;
    return false;
  }
  // Straight from the kernel on the handle itself, as much as readdir would
  // fetch at once: no copy of the descriptor, no seek, no stream to set up.
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    // Each call fills the buffer with whole records and returns 0 at the end of the listing; on an
    // error the entries already pushed stay in `entries`.
    const ssize_t got = getdents64(dir.Fd(), buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return false;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      // The offset moves on before the skip checks, so skipping "." or ".." or a vanished entry
      // never stalls the loop.
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      TEntryKind kind;
      switch (e->d_type) {
        case DT_REG:
          kind = TEntryKind::File;
          break;
        case DT_LNK:
          kind = TEntryKind::Link;
          break;
        case DT_DIR:
          kind = TEntryKind::Directory;
          break;
        case DT_UNKNOWN: {
          // Some file systems leave the type out; ask for it without following links.
          struct stat st {};
          // An entry removed between listing and fstatat is dropped, not counted as a failure of
          // the whole read.
          if (fstatat(dir.Fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          kind = KindOfMode(st.st_mode);
          break;
        }
        default:
          kind = TEntryKind::Other;
          break;
      }
      entries.push_back({name, kind, static_cast<ino_t>(e->d_ino)});
    }
  }
}

bool StatEntry(const TDirHandle& dir, const std::string& name, TEntryInfo& info) {
  struct stat st {};
  if (!dir.Valid() || fstatat(dir.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  FillInfo(st, info);
  return true;
}

bool StatHandle(const TDirHandle& dir, TEntryInfo& info) {
  struct stat st {};
  if (!dir.Valid() || fstat(dir.Fd(), &st) != 0) return false;
  FillInfo(st, info);
  return true;
}

bool LinkLeadsToDirectory(const TDirHandle& dir, const std::string& name) {
  struct stat st {};
  // Unlike StatEntry this follows the link (flags 0), so a dangling link or a link to a file gives
  // false.
  return dir.Valid() && fstatat(dir.Fd(), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool UnlinkEntryAt(const TDirHandle& dir, const std::string& name) {
  if (!dir.Valid()) {
    errno = EBADF;
    return false;
  }
  // Flags 0, without AT_REMOVEDIR, make unlinkat refuse a directory instead of removing it.
  return unlinkat(dir.Fd(), name.c_str(), 0) == 0;
}

}  // namespace platform
