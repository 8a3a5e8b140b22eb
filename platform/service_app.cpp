/*
 * Runs service modules as a systemd service, or writes and removes their unit files. The
 * constructor fills option defaults and reads the INSTALL, UNINSTALL and SILENT flags; Run then
 * either installs or uninstalls each module, or serves. Serving runs the main message loop on the
 * calling thread while a second thread starts every module and waits on a signalfd for SIGTERM or
 * SIGINT and on a wake pipe for Terminate. Either side ending the loop leads Serve to wake, join
 * and drain; the destructor then runs each module's OnDestroy.
 */
#include "platform/service_app.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <thread>

#include "platform/event_log.h"
#include "platform/exceptions.h"
#include "platform/message_loop.h"

extern char** environ;

namespace platform {
namespace {

// Exception gives its own Message; any other standard exception gives what().
std::string ErrorMessage(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return e.what();
}

bool DefaultSystemdRunning() {
  struct stat st {};
  return lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

// posix_spawnp returns its error number rather than setting errno; a child killed by a signal or
// exiting non-zero counts as failure.
bool DefaultReload(std::string& error) {
  pid_t pid = 0;
  const char* argv[] = {"systemctl", "daemon-reload", nullptr};
  int rc = posix_spawnp(&pid, "systemctl", nullptr, nullptr, const_cast<char**>(argv), environ);
  if (rc != 0) {
    error = std::string("systemctl: ") + strerror(rc);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "systemctl daemon-reload failed";
    return false;
  }
  return true;
}

// ExecStart= splits at blanks and expands "%" and "\"; quote what needs it.
std::string QuoteExecPath(const std::string& path) {
  std::string out;
  bool quote = false;
  for (char c : path) {
    if (c == '%') {
      out += "%%";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
      quote = true;
    } else {
      if (c == ' ' || c == '\t' || c == '\'') quote = true;
      out += c;
    }
  }
  // "/opt/my app/run%1" becomes "\"/opt/my app/run%%1\"": the space asks for quotes and "%" is
  // doubled.
  return quote ? "\"" + out + "\"" : out;
}

bool WriteWhole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// "localsystem" in any letter case, or an empty name, becomes root; only boot, system and auto
// start types get an [Install] section for enabling.
std::string ServiceUnitText(const TService& service, const std::string& programPath) {
  std::string user = strcasecmp(service.ServiceStartName.c_str(), "localsystem") == 0 ||
                             service.ServiceStartName.empty()
                         ? "root"
                         : service.ServiceStartName;
  std::string text = "[Unit]\nDescription=" + service.DisplayName + "\n\n[Service]\nType=simple\n" +
                     "ExecStart=" + QuoteExecPath(programPath) + "\nUser=" + user + "\n";
  if (service.StartType == TStartType::stAuto || service.StartType == TStartType::stBoot ||
      service.StartType == TStartType::stSystem)
    text += "\n[Install]\nWantedBy=multi-user.target\n";
  return text;
}

TServiceApplication::TServiceApplication(int argc, char** argv, TServiceInstallOptions options,
                                         std::ostream& out, std::ostream& err)
    : fOptions(std::move(options)), fOut(out), fErr(err) {
  if (!fOptions.systemdRunning) fOptions.systemdRunning = DefaultSystemdRunning;
  if (!fOptions.reloadDaemon) fOptions.reloadDaemon = DefaultReload;
  if (fOptions.programPath.empty()) fOptions.programPath = ProgramPath();
  // The trailing "/" lets InstallServices append the unit's file name directly.
  if (!fOptions.unitFolder.empty() && fOptions.unitFolder.back() != '/') fOptions.unitFolder += '/';
  // Arguments not starting with "-" or "/" are skipped; the rest are compared case-insensitively
  // after their first character, so "--install" sets nothing and unknown flags are ignored.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' && arg[0] != '/') continue;
    if (strcasecmp(arg + 1, "INSTALL") == 0) fInstall = true;
    if (strcasecmp(arg + 1, "UNINSTALL") == 0) fUninstall = true;
    if (strcasecmp(arg + 1, "SILENT") == 0) fSilent = true;
  }
}

TServiceApplication::~TServiceApplication() {
  // Each module's OnDestroy runs and is freed before the next; a thrown exception is logged so
  // later modules are still destroyed.
  for (auto& service : fServices) {
    if (service->OnDestroy) {
      try {
        service->OnDestroy(*service);
      } catch (const std::exception& e) {
        LogEvent(TEventType::Error, ErrorMessage(e));
      }
    }
    service.reset();
  }
  for (int fd : fWakeFd)
    if (fd >= 0) close(fd);
}

int TServiceApplication::Run() {
  if (Installing()) return InstallServices(fInstall);
  return Serve();
}

// Every module is tried even after one fails; status becomes 1 if any fails.
int TServiceApplication::InstallServices(bool install) {
  int status = 0;
  for (auto& service : fServices) {
    std::string unit = fOptions.unitFolder + service->Name + ".service";
    std::string error;
    bool changed = false;
    if (install) {
      if (fOptions.programPath.empty()) {
        error = "Cannot determine the program's path";
      } else {
        // O_EXCL refuses to overwrite an existing unit and O_NOFOLLOW refuses a link at the unit's
        // name.
        int fd = open(unit.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
          error = errno == EEXIST ? "The specified service already exists." : strerror(errno);
        } else {
          bool ok = WriteWhole(fd, ServiceUnitText(*service, fOptions.programPath)) &&
                    fchmod(fd, 0644) == 0 && fsync(fd) == 0;
          // errno is saved before close can change it; if it is 0, close's error is reported.
          int saved = errno;
          ok = close(fd) == 0 && ok;
          if (!ok) {
            error = strerror(saved ? saved : errno);
            // The partial file is removed so a second attempt does not stop at EEXIST.
            unlink(unit.c_str());
          } else {
            changed = true;
          }
        }
      }
    } else {
      if (unlink(unit.c_str()) == 0)
        changed = true;
      else
        error = errno == ENOENT ? "The specified service does not exist as an installed service."
                                : strerror(errno);
    }
    // The reload writes its message into error, so a failed reload is reported as this module's
    // failure even though its file was written.
    if (changed && fOptions.systemdRunning()) fOptions.reloadDaemon(error);
    if (!error.empty()) {
      fErr << "Service \"" << service->Name << "\" failed to " << (install ? "install" : "uninstall")
           << " with error: \"" << error << "\"" << std::endl;
      status = 1;
    } else if (!fSilent) {
      fOut << (install ? "Service installed successfully" : "Service uninstalled successfully")
           << std::endl;
    }
  }
  return status;
}

void TServiceApplication::Terminate() {
  // The pipe byte wakes the poll in ServiceThread; write is retried on EINTR.
  if (fWakeFd[1] >= 0) {
    char c = 1;
    while (write(fWakeFd[1], &c, 1) < 0 && errno == EINTR) {
    }
  }
  TMessageLoop::Main().Quit();
}

void TServiceApplication::ServiceThread(int signalFd) {
  if (DelayInitialize) Initialize();
  bool running = true;
  // Start handlers run in order; the first that leaves started false or throws stops the rest and
  // sets exit code 1.
  for (auto& service : fServices) {
    bool started = true;
    try {
      if (service->OnStart) service->OnStart(*service, started);
    } catch (const std::exception& e) {
      LogEvent(TEventType::Error, "Service failed on start: " + ErrorMessage(e));
      started = false;
    }
    if (!started) {
      running = false;
      break;
    }
  }
  if (!running) {
    fExitCode = 1;
    TMessageLoop::Main().Quit();
    return;
  }
  // Wait for a stop request: a signal, or Terminate through the wake pipe.
  // poll skips a negative descriptor, so a missing signalfd leaves the pipe.
  pollfd fds[2] = {{signalFd, POLLIN, 0}, {fWakeFd[0], POLLIN, 0}};
  // Any readable descriptor, or a poll error other than EINTR, ends the wait and quits the loop.
  for (;;) {
    int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  TMessageLoop::Main().Quit();
}

int TServiceApplication::Serve() {
  // The pipe exists before any thread, so Terminate and the wake after the loop always have a
  // target.
  if (pipe2(fWakeFd, O_CLOEXEC) != 0) {
    fErr << "Cannot start the service: " << strerror(errno) << std::endl;
    return 1;
  }
  // Block the stop signals here, before any thread exists, so every thread
  // inherits the mask and only the signalfd sees them.
  sigset_t stopSignals, oldMask;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &oldMask);
  // Non-blocking so the drain loop after the join ends once no signal is pending.
  int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  // Without a signalfd nobody would ever see the blocked signals: give them
  // back their default action, so the service can at least still be killed.
  if (signalFd < 0) pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);

  TMessageLoop& loop = TMessageLoop::Main();
  loop.SetExceptionHandler(
      [](const std::exception& e) { LogEvent(TEventType::Error, ErrorMessage(e)); });
  // Cleared before the service thread starts, since that thread may call Quit any time after.
  loop.ClearQuit();
  std::thread serviceThread([this, signalFd] { ServiceThread(signalFd); });
  loop.Run();
  // The loop ends on a stop request or a failed start; wake the service
  // thread in case it still waits.
  char c = 1;
  // If the service thread has already returned, this byte is simply never read.
  while (write(fWakeFd[1], &c, 1) < 0 && errno == EINTR) {
  }
  serviceThread.join();
  loop.SetExceptionHandler(nullptr);
  if (signalFd >= 0) {
    // Take the stop signals that came; they stay blocked, so one more during
    // the module's destruction cannot cut the stop line off.
    signalfd_siginfo info;
    while (read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    close(signalFd);
  }
  // fExitCode is set here only by a failed start, to 1.
  return fExitCode;
}

}  // namespace platform
