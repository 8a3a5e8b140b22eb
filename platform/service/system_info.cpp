/*
 * Answers questions about the host, the effective user, the process and thread ids and the
 * executable's path, mostly by one system call each. The only state is a per-thread cached thread
 * id, which a pthread_atfork handler clears in a forked child.
 */
#include "platform/service/system_info.h"

#include <pthread.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/files/files.h"

namespace platform {

std::string GetLocalComputerName() {
  char buf[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the zeroed buffer keeps a terminating NUL even when the name is
  // cut; "alpha.beta" becomes "alpha".
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  name = name.substr(0, name.find('.'));
  if (name.size() > 15) name.resize(15);
  return name;
}

std::string GetProcessUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it sets no limit, so the buffer falls back to 16384 bytes.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  // A user with no entry makes getpwuid_r return 0 with result null, which also yields the empty
  // name.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result) return {};
  return result->pw_name ? std::string(result->pw_name) : std::string();
}

uint32_t GetProcessUserId() { return static_cast<uint32_t>(geteuid()); }

bool IsSuperUser() { return GetProcessUserId() == 0; }

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(getpid()); }

namespace {
// The id never changes for a thread, and asking the kernel on every log line
// costs a system call. A forked child's thread gets a new id: forget it there.
thread_local uint32_t tThreadId = 0;
void ForgetThreadId() { tThreadId = 0; }
}  // namespace

uint32_t GetCurrentThreadId() {
  // The static initializer registers the fork handler once, on the first call from any thread.
  static const int registered = pthread_atfork(nullptr, nullptr, ForgetThreadId);
  (void)registered;
  if (tThreadId == 0) tThreadId = static_cast<uint32_t>(gettid());
  return tThreadId;
}

std::string GetModuleBaseName() {
  std::string path = ExecutablePath();
  std::string name = path.substr(path.find_last_of('/') + 1);
  auto dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string GetModuleDirectory() {
  std::string path = ExecutablePath();
  auto slash = path.find_last_of('/');
  // "/usr/bin/purgeway" gives "/usr/bin/"; a path without "/" gives "./".
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace platform
