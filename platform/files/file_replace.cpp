#include "platform/files/file_replace.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <random>

#include "platform/files/file_read.h"
#include "platform/files/files.h"

namespace platform {
namespace {

constexpr int kNameTries = 16;
constexpr size_t kRandomChars = 6;

std::string TempPrefix(const std::string& name) { return "." + name + "."; }

std::string RandomChars() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string text;
  for (size_t i = 0; i < kRandomChars; ++i) text += kChars[pick(generator)];
  return text;
}

std::string TempName(const std::string& name) {
  return TempPrefix(name) + std::to_string(getpid()) + "." + RandomChars();
}

bool IsRandomPart(const std::string& text) {
  if (text.size() != kRandomChars) return false;
  for (unsigned char c : text)
    if (!std::isalnum(c)) return false;
  return true;
}

// True for a temporary name of ours whose writer cannot still be at work:
// its process is gone, or it is the pid-less form of earlier versions.
bool IsStaleTemp(const std::string& entry, const std::string& name) {
  const std::string prefix = TempPrefix(name);
  if (entry.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = entry.substr(prefix.size());
  if (IsRandomPart(rest)) return true;
  const size_t dot = rest.find('.');
  if (dot == 0 || dot == std::string::npos || !IsRandomPart(rest.substr(dot + 1))) return false;
  pid_t pid = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(rest[i])) || pid > 10000000) return false;
    pid = pid * 10 + (rest[i] - '0');
  }
  return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveStaleTemps(int dirFd, const std::string& name) {
  const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (!dir) {
    if (listFd >= 0) close(listFd);
    return;  // nothing to tidy is no reason to fail the write
  }
  while (const dirent* entry = readdir(dir)) {
    struct stat st {};
    if (!IsStaleTemp(entry->d_name, name)) continue;
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == geteuid()) unlinkat(dirFd, entry->d_name, 0);
  }
  closedir(dir);
}

// Root may write any file, so for root a file without any write bit counts
// as read-only; everybody else gets the system's answer.
int CheckWritable(int dirFd, const std::string& name, const struct stat& old) {
  if (geteuid() == 0) return (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? 0 : EACCES;
  return faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// An unnamed file in the folder; a named one (`tempName`) where the file
// system has no unnamed files.
int OpenTemp(int dirFd, const std::string& name, TFileHandle& file, std::string& tempName) {
  file = TFileHandle(openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (file.Valid()) return 0;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  for (int i = 0; i < kNameTries; ++i) {
    tempName = TempName(name);
    file = TFileHandle(openat(dirFd, tempName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Valid()) return 0;
    if (errno != EEXIST) break;
  }
  tempName.clear();
  return errno;
}

// Gives the unnamed file a fresh name in the folder; linkat cannot replace.
int NameTemp(int fd, int dirFd, const std::string& name, std::string& tempName) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int i = 0; i < kNameTries; ++i) {
    tempName = TempName(name);
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; /proc serves everybody else.
    if (linkat(fd, "", dirFd, tempName.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == ENOENT &&
        linkat(AT_FDCWD, self.c_str(), dirFd, tempName.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return 0;
    if (errno != EEXIST) break;
  }
  tempName.clear();
  return errno;
}

int FillTemp(int fd, const struct stat* old, const std::string& bytes,
             const TContentWriter& write) {
  if (fchmod(fd, old ? (old->st_mode & 07777) : 0644) != 0) return errno;
  if (old && (old->st_uid != geteuid() || old->st_gid != getegid())) {
    // Only root may give the file away; a plain user keeps its own file.
    if (fchown(fd, old->st_uid, old->st_gid) != 0 && errno != EPERM) return errno;
  }
  if (const int err = write(fd, bytes)) return err;
  return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int ReplaceFileContent(const std::string& path, const std::string& bytes,
                       const TContentWriter& write) {
  const std::string folder = ExtractFilePath(path);
  const std::string name = ExtractFileName(path);
  if (name.empty()) return ENOENT;
  const TFileHandle dir(
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return errno;

  struct stat old {};
  const bool hadFile = fstatat(dir.Fd(), name.c_str(), &old, 0) == 0;
  if (!hadFile && errno != ENOENT) return errno;
  if (hadFile)
    if (const int err = CheckWritable(dir.Fd(), name, old)) return err;
  RemoveStaleTemps(dir.Fd(), name);

  TFileHandle file;
  std::string tempName;
  if (const int err = OpenTemp(dir.Fd(), name, file, tempName)) return err;
  const bool unnamed = tempName.empty();
  int err = FillTemp(file.Fd(), hadFile ? &old : nullptr, bytes, write);
  if (!err && unnamed) err = NameTemp(file.Fd(), dir.Fd(), name, tempName);
  if (!err && renameat(dir.Fd(), tempName.c_str(), dir.Fd(), name.c_str()) != 0) err = errno;
  if (err) {
    if (!tempName.empty()) unlinkat(dir.Fd(), tempName.c_str(), 0);
    return err;
  }
  // Make the rename itself durable; a failure here loses nothing written.
  fsync(dir.Fd());
  return 0;
}

}  // namespace platform
