#include "platform/service/service_app.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/files/files.h"
#include "platform/files/path_walk.h"
#include "platform/files/posix_error.h"
#include "platform/rtl/exceptions.h"
#include "platform/service/event_log.h"
#include "platform/service/message_loop.h"
#include "platform/service/version.h"

namespace platform {
namespace {

std::string ErrorMessage(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return e.what();
}

void Signal(int fd) {
  char c = 1;
  while (write(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

// Waits until one of `fds` is readable or `timeoutMs` (-1: no limit) passed.
void PollReadable(pollfd* fds, nfds_t count, int timeoutMs) {
  while (poll(fds, count, timeoutMs) < 0 && errno == EINTR) {
  }
}

// Whether the process has a controlling terminal: "tty" in /dev opens only
// then. /dev is walked like any folder root opens a name in (root's, no
// link followed), and the open neither takes a terminal nor waits for one.
// Any failure but ENXIO (no controlling terminal) or ENOENT (not even a
// /dev/tty) leaves SIGHUP a stop, as a terminal's hang-up is.
bool OpensControllingTerminal() {
  TPathWalkPolicy policy;
  policy.above = policy.reached = TFolderRule::TrustedStrict;
  policy.followLinks = false;
  const TPathWalk dev = WalkPath("/dev", policy);
  if (dev.stop != TWalkStop::None) return true;
  const TFdHandle tty(
      openat(dev.folder.Fd(), "tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (tty.Valid()) return true;
  return errno != ENXIO && errno != ENOENT;
}

}  // namespace

TServiceApplication::TServiceApplication(int argc, char** argv, TServiceInstallOptions options,
                                         std::ostream& out, std::ostream& err)
    : fOptions(CompleteInstallOptions(std::move(options))), fOut(out), fErr(err) {
  fProgram = argc > 0 && argv[0] ? ExtractFileName(argv[0]) : ProgramFileName();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  fCommand = ParseServiceCommandLine(args);
  ExitNow = [](int status) { _exit(status); };
  HasControllingTerminal = OpensControllingTerminal;
}

TServiceApplication::~TServiceApplication() {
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
  for (int fd : {fWakeFd[0], fWakeFd[1], fStartedFd[0], fStartedFd[1]})
    if (fd >= 0) close(fd);
}

int TServiceApplication::Run() {
  const std::string usage =
      ServiceUsageText(fProgram, fServices.empty() ? "<service>" : fServices.front()->Name);
  switch (fCommand.action) {
    case TServiceCommandLine::Error:
      fErr << fProgram << ": " << fCommand.error << "\n" << usage << std::flush;
      return 2;
    case TServiceCommandLine::Help:
      fOut << usage << std::flush;
      return 0;
    case TServiceCommandLine::Version:
      fOut << fProgram << " " << GetVersionInfo() << std::endl;
      return 0;
    case TServiceCommandLine::Install:
    case TServiceCommandLine::Uninstall:
      return InstallServices(fCommand.action == TServiceCommandLine::Install);
    case TServiceCommandLine::Serve:
      break;
  }
  return Serve();
}

int TServiceApplication::InstallServices(bool install) {
  int status = 0;
  for (auto& service : fServices) {
    std::vector<std::string> links;
    std::string error = install ? InstallServiceUnit(*service, fOptions)
                                : UninstallServiceUnit(*service, fOptions, &links);
    if (!fCommand.silent)
      for (const std::string& link : links)
        fOut << "Removed " << link << " (a link to the unit)" << std::endl;
    if (!error.empty()) {
      fErr << "Service \"" << service->Name << "\" failed to "
           << (install ? "install" : "uninstall") << " with error: \"" << error << "\""
           << std::endl;
      if (install && error == kServiceExists)
        fErr << "The unit runs the installed program by its path, so an upgrade needs no new "
                "unit: install the new build (cmake --install build --strip) and restart the "
                "service (systemctl restart "
             << service->Name << "). To write the unit anew, run " << fProgram
             << " -uninstall, then " << fProgram << " -install." << std::endl;
      status = 1;
    } else if (!fCommand.silent) {
      fOut << (install ? "Service installed successfully" : "Service uninstalled successfully")
           << std::endl;
    }
  }
  return status;
}

void TServiceApplication::Terminate() {
  if (fWakeFd[1] >= 0) Signal(fWakeFd[1]);
  TMessageLoop::Main().Quit();
}

void TServiceApplication::Reload() {
  for (auto& service : fServices)
    if (service->OnReload) service->OnReload(*service);
}

void TServiceApplication::ServiceThread(int signalFd, int reloadFd) {
  if (DelayInitialize) Initialize();
  bool running = true;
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
  if (!running) fExitCode = 1;
  Signal(fStartedFd[1]);
  if (!running) return;
  // Wait for a stop request: a signal, or Terminate through the wake pipe.
  // Neither is drained, so the main thread sees the same request. poll skips
  // a negative descriptor, so a missing signalfd leaves the pipe. A reload
  // request is taken here and handed to the main thread.
  std::weak_ptr<int> serving = fServing;
  for (;;) {
    pollfd fds[3] = {{signalFd, POLLIN, 0}, {fWakeFd[0], POLLIN, 0}, {reloadFd, POLLIN, 0}};
    PollReadable(fds, 3, -1);
    if ((fds[0].revents | fds[1].revents) & POLLIN) break;
    if (!(fds[2].revents & POLLIN)) continue;
    signalfd_siginfo info;
    while (read(reloadFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    // Signals that come while a reload waits (behind a long run) ask for what
    // it will do anyway: one read after the run, not one per signal. One that
    // comes once the reload has begun asks for another.
    if (fReloadPosted.exchange(true)) continue;
    TMessageLoop::Main().Post([this, serving] {
      if (!serving.lock()) return;
      fReloadPosted = false;
      Reload();
    });
  }
  TMessageLoop::Main().Quit();
}

bool TServiceApplication::WaitForStart(int signalFd) {
  pollfd fds[3] = {{fStartedFd[0], POLLIN, 0}, {signalFd, POLLIN, 0}, {fWakeFd[0], POLLIN, 0}};
  PollReadable(fds, 3, -1);
  if (!(fds[1].revents & POLLIN) && !(fds[2].revents & POLLIN)) return false;
  if (fds[0].revents & POLLIN) return true;
  // Stopped while a start handler runs: give it a moment to return, but a
  // start that hangs (a blocking file, a dead mount) must not hold the stop.
  pollfd started{fStartedFd[0], POLLIN, 0};
  PollReadable(&started, 1, StartStopWaitMs);
  if (!(started.revents & POLLIN)) {
    LogEvent(TEventType::Error, "Stop requested during start-up; the start did not finish within " +
                                    std::to_string(StartStopWaitMs) +
                                    " ms, so the service ends now");
    fExitCode = 1;
    ExitNow(1);
  }
  return true;
}

int TServiceApplication::Serve() {
  if (pipe2(fWakeFd, O_CLOEXEC) != 0 || pipe2(fStartedFd, O_CLOEXEC) != 0) {
    LogEvent(TEventType::Error, std::string("Cannot start the service: ") + SystemReason(errno));
    return 1;
  }
  // Block the signals here, before any thread exists, so every thread
  // inherits the mask and only the signalfds see them. SIGHUP is a closed
  // terminal where there is one, and stops the service like SIGTERM; a
  // daemon without a terminal takes it as "read your settings again".
  sigset_t stopSignals, hangUp, oldMask;
  sigemptyset(&stopSignals);
  sigemptyset(&hangUp);
  sigaddset(&hangUp, SIGHUP);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stopSignals, sig);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &oldMask);
  int reloadFd = -1;
  if (!HasControllingTerminal || !HasControllingTerminal()) {
    reloadFd = signalfd(-1, &hangUp, SFD_CLOEXEC | SFD_NONBLOCK);
    // Without its own signalfd SIGHUP stays a stop request.
    if (reloadFd >= 0) sigdelset(&stopSignals, SIGHUP);
  }
  int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  // Without a signalfd nobody would ever see the blocked signals: give them
  // back their default action, so the service can at least still be killed.
  if (signalFd < 0) {
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    if (reloadFd >= 0) close(reloadFd);
    reloadFd = -1;
  }
  fServing = std::make_shared<int>(0);

  TMessageLoop& loop = TMessageLoop::Main();
  // A tick that fails the same way as the one before (a refused settings
  // file, every 30 s) is reported once, and again when the failure changes
  // or after a delivery that did not fail.
  // The loop calls a copy of the handler: what it remembers is shared.
  struct TLastFailure {
    std::string message;
    uint64_t at = 0;
  };
  loop.SetExceptionHandler(
      [&loop, last = std::make_shared<TLastFailure>()](const std::exception& e) {
        std::string message = ErrorMessage(e);
        const uint64_t at = loop.Deliveries();
        const bool repeated = last->at != 0 && at == last->at + 1 && message == last->message;
        *last = {message, at};
        if (!repeated) LogEvent(TEventType::Error, message);
      });
  loop.ClearQuit();
  std::thread serviceThread([this, signalFd, reloadFd] { ServiceThread(signalFd, reloadFd); });
  bool stopped = WaitForStart(signalFd);
  if (!stopped && fExitCode == 0) loop.Run();
  // The loop ends on a stop request; wake the service thread in case it
  // still waits.
  Signal(fWakeFd[1]);
  serviceThread.join();
  fServing.reset();
  loop.SetExceptionHandler(nullptr);
  // Take the signals that came; they stay blocked, so one more during the
  // module's destruction cannot cut the stop line off.
  for (int fd : {signalFd, reloadFd}) {
    if (fd < 0) continue;
    signalfd_siginfo info;
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    close(fd);
  }
  return fExitCode;
}

}  // namespace platform
