#pragma once
// The real Purgewaysvr program (PURGEWAYSVR_PATH) as a child process of a
// test, its first tick brought forward with PURGEWAY_TICK_MS.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/log_wait.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace servicetest {

// The terminal the program runs with.
enum class TTerminal {
  Inherit,  // the test's own, if it has one
  None,     // none: a session of its own (setsid), as under systemd
  Own,      // a new pseudo-terminal, its controlling terminal and stdin
};

// The real program with PROGRAMDATA at `programData` (and `extraEnv` added
// to its environment, each replacing an inherited variable of its name; a
// PURGEWAY_TICK_MS there replaces the 100 ms), its standard output and error
// in files of `outDir`; with `errFd` set, its standard error is a copy of that
// descriptor instead. With `uid` set it runs as that user and group, without
// supplementary groups (through setpriv, which kSetpriv names).
struct TServiceProcess {
  static constexpr const char* kSetpriv = "/usr/bin/setpriv";

  TServiceProcess(const std::string& programData, const std::string& outDir,
                  std::vector<std::string> args = {}, std::vector<std::string> extraEnv = {},
                  int errFd = -1, TTerminal terminal = TTerminal::Inherit, uid_t uid = 0)
      : outFile(outDir + "/stdout"), errFile(outDir + "/stderr") {
    auto replaced = [&extraEnv](const char* entry) {
      for (const std::string& extra : extraEnv)
        if (strncmp(entry, extra.c_str(), extra.find('=') + 1) == 0) return true;
      return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (strncmp(*e, "PROGRAMDATA=", 12) != 0 && strncmp(*e, "PURGEWAY_TICK_MS=", 17) != 0 &&
          strncmp(*e, "JOURNAL_STREAM=", 15) != 0 && !replaced(*e))
        env.push_back(*e);
    env.push_back("PROGRAMDATA=" + programData);
    bool tickSet = false;
    for (const std::string& e : extraEnv) tickSet |= e.rfind("PURGEWAY_TICK_MS=", 0) == 0;
    if (!tickSet) env.push_back("PURGEWAY_TICK_MS=100");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = PURGEWAYSVR_PATH;
    if (uid != 0) {
      const std::string id = std::to_string(uid);
      args.insert(args.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", program});
      program = kSetpriv;
    }
    std::vector<char*> argv{program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (terminal != TTerminal::Inherit) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::string tty;
    if (terminal == TTerminal::Own) {
      // The session leader's first terminal opened without O_NOCTTY becomes
      // its controlling terminal; setsid comes before the file actions.
      terminalFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (terminalFd >= 0 && grantpt(terminalFd) == 0 && unlockpt(terminalFd) == 0)
        tty = ptsname(terminalFd);
      if (tty.empty() && terminalFd >= 0) {
        close(terminalFd);
        terminalFd = -1;  // no terminal: the test can tell
      }
      posix_spawn_file_actions_addopen(&actions, 0, tty.empty() ? "/nonexistent" : tty.c_str(),
                                       O_RDWR, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (errFd >= 0)
      posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    else
      posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    spawned = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  ~TServiceProcess() {
    if (spawned && !ended) {
      kill(pid, SIGKILL);
      Wait();
    }
    // Closed last: a terminal that goes away hangs up on the program.
    if (terminalFd >= 0) close(terminalFd);
  }
  // The exit status, or -1 when a signal ended the program. A program still
  // running after 20 s is killed (a failure, never a hung test).
  int Wait() {
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
      pollfd p{pidFd, POLLIN, 0};
      if (poll(&p, 1, 20000) == 0) kill(pid, SIGKILL);
      close(pidFd);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ended = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return testsupport::ReadFileBytes(errFile); }
  std::string Out() const { return testsupport::ReadFileBytes(outFile); }
  // Waits, without sleeping, until stderr holds `needle`.
  bool WaitForErr(const std::string& needle) {
    int fd = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(fd, errFile.c_str(), IN_MODIFY);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool found;
    while (!(found = Err().find(needle) != std::string::npos)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
        char buf[4096];
        (void)!read(fd, buf, sizeof buf);
      }
    }
    close(fd);
    return found;
  }

  std::string outFile, errFile;
  pid_t pid = 0;
  int terminalFd = -1;  // TTerminal::Own: the terminal's master side, -1 if none was made
  bool spawned = false;
  bool ended = false;
};

// The program's reads of one settings file, seen through inotify: each read
// ends with the file closed unwritten.
class TSettingsReads {
 public:
  explicit TSettingsReads(const std::string& file) : fFd(inotify_init1(IN_CLOEXEC)) {
    if (fFd >= 0) inotify_add_watch(fFd, file.c_str(), IN_CLOSE_NOWRITE);
  }
  ~TSettingsReads() {
    if (fFd >= 0) close(fFd);
  }
  TSettingsReads(const TSettingsReads&) = delete;
  TSettingsReads& operator=(const TSettingsReads&) = delete;

  // Waits, without sleeping, for the next read to end (reads that ended
  // since the last call count); false when none does within 20 s.
  bool Next() {
    pollfd p{fFd, POLLIN, 0};
    if (fFd < 0 || poll(&p, 1, 20000) <= 0) return false;
    char buf[4096];
    return read(fFd, buf, sizeof buf) > 0;
  }

 private:
  int fFd;
};

// A daily time twelve hours away, as the settings write it: no scheduled run
// comes during a test, only an initial one.
inline std::string FarTime() {
  const time_t later = time(nullptr) + 12 * 3600;
  tm local{};
  localtime_r(&later, &local);
  char text[8];
  strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

// A settings folder only root can change, below `temp` (the PROGRAMDATA to
// run with), holding `settings` and an empty log folder "logs".
inline std::string MakeSettingsFolder(const testsupport::TempDir& temp,
                                      const std::string& settings) {
  std::string folder = temp.file("Purgeway");
  std::filesystem::create_directories(folder + "/logs");
  chmod(temp.path().c_str(), 0755);
  chmod(folder.c_str(), 0755);
  testsupport::WriteFileBytes(folder + "/settings.ini", settings);
  chmod((folder + "/settings.ini").c_str(), 0644);
  return folder;
}

// Runs the program on the settings folder below `programData` (with `extra`
// added to its environment) until its first run completes or 20 s pass, then
// stops it with SIGTERM. True when the run completed; `status` is the exit
// status (-1 when a signal ended it). `peakKb`, when given, receives the
// program's peak resident memory in KiB up to the end of the run (its own
// VmHWM: getrusage's figure for a child also counts the test process's
// memory, which a spawned child shares until it runs the program).
inline bool RunService(const std::string& programData, const std::string& logs,
                       const std::vector<std::string>& extra, int& status, long* peakKb = nullptr) {
  int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotifyFd < 0) return false;
  inotify_add_watch(inotifyFd, logs.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
  TServiceProcess service(programData, programData, {}, extra);
  bool ran = service.spawned &&
             testsupport::WaitForLog(inotifyFd, logs, "|Run Complete. Reverting to schedule|");
  if (ran && peakKb) {
    std::string st = testsupport::ReadFileBytes("/proc/" + std::to_string(service.pid) + "/status");
    size_t at = st.find("VmHWM:");
    *peakKb = at == std::string::npos ? -1 : std::atol(st.c_str() + at + 6);
  }
  if (service.spawned) {
    kill(service.pid, SIGTERM);
    status = service.Wait();
  }
  close(inotifyFd);
  return ran;
}

}  // namespace servicetest
