#include "platform/service/service_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/fd_handle.h"
#include "platform/files/files.h"
#include "platform/files/path_walk.h"
#include "platform/files/posix_error.h"
#include "platform/files/safe_walk.h"

extern char** environ;

namespace platform {
namespace {

bool DefaultSystemdRunning() {
  struct stat st {};
  return lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

bool DefaultReload(std::string& error) {
  pid_t pid = 0;
  const char* argv[] = {"systemctl", "daemon-reload", nullptr};
  int rc = posix_spawnp(&pid, "systemctl", nullptr, nullptr, const_cast<char**>(argv), environ);
  if (rc != 0) {
    error = std::string("systemctl: ") + SystemReason(rc);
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
  return quote ? "\"" + out + "\"" : out;
}

bool WriteWhole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The protections the service lives with: it reads and deletes wherever an
// administrator points it (so the home, /tmp and /var trees stay visible and
// writable), logs to files and syslog only, and starts nothing.
const char* const kHardening =
    "NoNewPrivileges=yes\n"
    "CapabilityBoundingSet=CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH CAP_FOWNER\n"
    "UMask=0027\n"
    "ProtectSystem=full\n"
    "PrivateDevices=yes\n"
    "PrivateNetwork=yes\n"
    "IPAddressDeny=any\n"
    "RestrictAddressFamilies=AF_UNIX\n"
    "ProtectKernelTunables=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectClock=yes\n"
    "ProtectHostname=yes\n"
    "ProtectProc=invisible\n"
    "ProcSubset=pid\n"
    "PrivateMounts=yes\n"
    "RestrictNamespaces=yes\n"
    "RestrictRealtime=yes\n"
    "RestrictSUIDSGID=yes\n"
    "LockPersonality=yes\n"
    "MemoryDenyWriteExecute=yes\n"
    "KeyringMode=private\n"
    "SystemCallArchitectures=native\n"
    "SystemCallFilter=@system-service\n"
    "SystemCallFilter=~@privileged\n"
    "SystemCallErrorNumber=EPERM\n";

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Empty when `st` (of `path`) lets nobody but root or this process's user
// change it.
std::string StatDistrust(const std::string& path, const struct stat& st, bool last) {
  if (S_ISLNK(st.st_mode)) return Quoted(path) + " is a symbolic link";
  const TTrust trust = TrustOf(st, true);
  if (trust == TTrust::OtherOwner)
    return Quoted(path) + " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
  if (last && !S_ISREG(st.st_mode)) return Quoted(path) + " is not a regular file";
  if (!last && !S_ISDIR(st.st_mode)) return Quoted(path) + " is not a folder";
  if (trust == TTrust::WritableByOthers)
    return Quoted(path) + " can be written by a user other than root (writable by group or others)";
  return {};
}

// Why the walk to the program's folder stopped.
std::string FolderRefusal(const TPathWalk& walk) {
  switch (walk.stop) {
    case TWalkStop::SystemError:
      return Quoted(walk.path) + ": " + SystemReason(walk.error);
    case TWalkStop::DotDot:
      return Quoted(walk.path) + ": \"..\" in the path";
    case TWalkStop::HoldsNul:
    case TWalkStop::NotAbsolute:
      return Quoted(walk.path) + " is not an absolute path";
    case TWalkStop::NotAFolder:
    case TWalkStop::UntrustedFolder:
    case TWalkStop::UntrustedLink:
      return StatDistrust(walk.path, walk.entry, false);
    case TWalkStop::OwnerChange:  // cannot happen: these walks do not keep a user's owner
      return Quoted(walk.path) + " is refused";
    case TWalkStop::None:
      break;
  }
  return {};
}

// `path` with "." and ".." taken out and repeated "/" made one, as systemd
// reads a link's target.
std::string Lexical(const std::string& path) {
  std::vector<std::string> parts;
  for (std::string& part : PathComponents(path)) {
    if (part != "..")
      parts.push_back(std::move(part));
    else if (!parts.empty())
      parts.pop_back();
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// A unit's folder of the links `systemctl enable` and `add-wants` make:
// the unit's name, then ".wants" or ".requires".
bool IsDependencyFolder(const std::string& name) {
  for (const std::string_view suffix : {".wants", ".requires"})
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  return false;
}

// Removes the link `name` in the folder `holder` (`holderInLinks` as systemd
// names it) when it points at `unit`; true when it did.
bool RemoveLinkTo(int holder, const std::string& holderInLinks, const std::string& name,
                  const std::string& unit, std::string& error) {
  // Anything but a link (EINVAL) or nothing at all (ENOENT) is left alone.
  std::string target;
  if (!ReadLink(holder, name, target)) return false;
  if (Lexical(target.starts_with('/') ? target : holderInLinks + target) != unit) return false;
  if (unlinkat(holder, name.c_str(), 0) == 0) return true;
  error = Quoted(holderInLinks + name) + ": " + SystemReason(errno);
  return false;
}

// The unit folder, walked as root writes in it: root's own folders all the
// way, links only where LinkMayBeFollowed allows.
TPathWalk WalkUnitFolder(const std::string& folder) {
  TPathWalkPolicy policy;
  policy.above = TFolderRule::Trusted;
  policy.reached = TFolderRule::Trusted;
  policy.followLinks = true;
  policy.dotDotGoesBack = false;
  return WalkPath(folder, policy);
}

// Why the unit folder's walk stopped, as install and uninstall say it.
std::string UnitFolderError(const TPathWalk& walk) {
  return walk.stop == TWalkStop::SystemError ? SystemReason(walk.error) : FolderRefusal(walk);
}

// The links to the unit in the unit folder's *.wants/ and *.requires/
// folders, removed; their paths appended to `removed`. "" or the reason.
std::string RemoveUnitLinks(const TDirHandle& unitFolder, const std::string& unitName,
                            const TServiceInstallOptions& options,
                            std::vector<std::string>& removed) {
  std::vector<TDirEntry> entries;
  if (!ReadDirectory(unitFolder, entries))
    return Quoted(options.unitFolder) + ": " + SystemReason(errno);
  const std::string unit = Lexical(options.unitFolderInLinks + unitName);
  std::string error;
  for (const TDirEntry& entry : entries) {
    const std::string& folder = entry.name;
    if (!IsDependencyFolder(folder)) continue;
    // A folder, not a link to one: what is removed is in the unit folder.
    const TDirHandle holder = OpenSubdirectory(unitFolder, folder);
    if (!holder.Valid()) continue;
    if (RemoveLinkTo(holder.Fd(), IncludeTrailingPathDelimiter(options.unitFolderInLinks + folder),
                     unitName, unit, error))
      removed.push_back(options.unitFolder + folder + "/" + unitName);
  }
  return error;
}

}  // namespace

TServiceInstallOptions CompleteInstallOptions(TServiceInstallOptions options) {
  if (!options.systemdRunning) options.systemdRunning = DefaultSystemdRunning;
  if (!options.reloadDaemon) options.reloadDaemon = DefaultReload;
  if (options.programPath.empty()) options.programPath = ExecutablePath();
  options.unitFolder = IncludeTrailingPathDelimiter(options.unitFolder);
  options.unitFolderInLinks = IncludeTrailingPathDelimiter(options.unitFolderInLinks);
  return options;
}

std::string ServiceUnitText(const TService& service, const std::string& programPath) {
  std::string user = strcasecmp(service.ServiceStartName.c_str(), "localsystem") == 0 ||
                             service.ServiceStartName.empty()
                         ? "root"
                         : service.ServiceStartName;
  std::string text = "[Unit]\nDescription=" + service.DisplayName + "\n\n[Service]\nType=simple\n" +
                     "ExecStart=" + QuoteExecPath(programPath) + "\nUser=" + user + "\n" +
                     // A run of many deletions finishes its tick before the stop.
                     "Restart=on-failure\nRestartSec=30s\nTimeoutStopSec=5min\n" +
                     // Without a terminal SIGHUP reads the settings again.
                     "ExecReload=/bin/kill -HUP $MAINPID\n" + kHardening;
  if (service.StartType == TStartType::stAuto || service.StartType == TStartType::stBoot ||
      service.StartType == TStartType::stSystem)
    text += "\n[Install]\nWantedBy=multi-user.target\n";
  return text;
}

std::string UntrustedProgramReason(const std::string& path) {
  if (path.empty() || path[0] != '/') return Quoted(path) + " is not an absolute path";
  if (path.find('\0') != std::string::npos) return "the program's path holds a NUL byte";
  // No link is followed and no ".." taken: what systemd runs is what is checked.
  TPathWalkPolicy policy;
  policy.above = TFolderRule::Trusted;
  policy.reached = TFolderRule::Trusted;
  policy.followLinks = false;
  policy.dotDotGoesBack = false;
  const TPathWalk walk = WalkPath(ExtractFilePath(path), policy);
  if (walk.stop != TWalkStop::None) return FolderRefusal(walk);
  const std::string name = ExtractFileName(path);
  const std::string file = IncludeTrailingPathDelimiter(walk.path) + name;
  if (name == "..") return Quoted(file) + ": \"..\" in the path";
  // "/usr/bin/" and "/usr/bin/." name the folder itself.
  const bool self = name.empty() || name == ".";
  const TFdHandle entry(
      openat(walk.folder.Fd(), self ? "." : name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!entry.Valid() || fstat(entry.Fd(), &st) != 0)
    return Quoted(self ? walk.path : file) + ": " + SystemReason(errno);
  return StatDistrust(self ? walk.path : file, st, true);
}

std::string InstallServiceUnit(const TService& service, const TServiceInstallOptions& options) {
  if (options.programPath.empty()) return "Cannot determine the program's path";
  std::string distrust = UntrustedProgramReason(options.programPath);
  if (!distrust.empty())
    return "systemd would run this program as root, but " + distrust +
           "; install it first (sudo cmake --install build) and run the installed copy";
  const TPathWalk walk = WalkUnitFolder(options.unitFolder);
  if (walk.stop != TWalkStop::None) return UnitFolderError(walk);
  const std::string name = service.Name + ".service";
  int fd = openat(walk.folder.Fd(), name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno == EEXIST ? kServiceExists : SystemReason(errno);
  bool ok = WriteWhole(fd, ServiceUnitText(service, options.programPath)) &&
            fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  int saved = errno;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    std::string error = SystemReason(saved ? saved : errno);
    unlinkat(walk.folder.Fd(), name.c_str(), 0);
    return error;
  }
  std::string error;
  if (options.systemdRunning()) options.reloadDaemon(error);
  return error;
}

std::string UninstallServiceUnit(const TService& service, const TServiceInstallOptions& options,
                                 std::vector<std::string>* removedLinks) {
  static const char* const kNoService =
      "The specified service does not exist as an installed service.";
  const TPathWalk walk = WalkUnitFolder(options.unitFolder);
  if (walk.stop == TWalkStop::SystemError && walk.error == ENOENT) return kNoService;
  if (walk.stop != TWalkStop::None) return UnitFolderError(walk);
  const std::string name = service.Name + ".service";
  const bool removed = unlinkat(walk.folder.Fd(), name.c_str(), 0) == 0;
  const int unlinkError = removed ? 0 : errno;
  if (!removed && unlinkError != ENOENT) return SystemReason(unlinkError);
  // A boot link left behind would dangle, or bring back a unit installed
  // later: gone with the unit, and even when the unit went before.
  std::vector<std::string> links;
  std::string error = RemoveUnitLinks(walk.folder, name, options, links);
  if (removedLinks) *removedLinks = links;
  if ((removed || !links.empty()) && options.systemdRunning()) {
    std::string reloadError;
    options.reloadDaemon(reloadError);
    if (error.empty()) error = reloadError;
  }
  if (!removed) return kNoService;
  return error;
}

}  // namespace platform
