#pragma once
// Registering a service module with systemd: the unit text, and writing or
// removing /etc/systemd/system/<Name>.service. systemd runs the unit's
// program as root, so a program that another user could replace (the file or
// any folder above it writable by group or others, owned by another user, or
// reached through a link) is refused.
//
// Threads: any; the functions share no state. Failures come back as texts,
// never as exceptions.
#include <functional>
#include <string>
#include <vector>

#include "platform/service/service_module.h"

namespace platform {

// Where and how INSTALL/UNINSTALL register the unit; tests point them at a
// temporary folder and fake the systemd check and the reload.
struct TServiceInstallOptions {
  std::string unitFolder = "/etc/systemd/system/";
  // The unit folder as the links of `systemctl enable` and `add-wants` name
  // it; differs from unitFolder only where a test keeps a whole system
  // root in a temporary folder.
  std::string unitFolderInLinks = "/etc/systemd/system/";
  std::function<bool()> systemdRunning;                  // default: /run/systemd/system exists
  std::function<bool(std::string& error)> reloadDaemon;  // default: systemctl daemon-reload
  std::string programPath;                               // default: this program's own path
};

// `options` with every empty member given its default.
TServiceInstallOptions CompleteInstallOptions(TServiceInstallOptions options);

// The systemd unit text for `service` running `programPath`: Type=simple,
// restarted on failure, without network, with only the capabilities that
// reading and deleting other users' files as root needs.
std::string ServiceUnitText(const TService& service, const std::string& programPath);

// Empty when `path` is an absolute path to a regular file that neither it nor
// any folder above it lets a user other than root (or this process's user)
// change; otherwise which path and why. Sticky folders (like /tmp) pass.
std::string UntrustedProgramReason(const std::string& path);

// What InstallServiceUnit says when the unit is there already.
inline constexpr const char* kServiceExists = "The specified service already exists.";

// Write or remove the unit and reload systemd when it runs. Return "" on
// success, else the reason. Removing the unit also removes the links to it
// that `systemctl enable` or `add-wants` made in the unit folder's *.wants/
// and *.requires/ folders (a link named as the unit whose target is the
// unit file; nothing else), even when the unit itself is gone already;
// `removedLinks`, when given, receives their paths.
std::string InstallServiceUnit(const TService& service, const TServiceInstallOptions& options);
std::string UninstallServiceUnit(const TService& service, const TServiceInstallOptions& options,
                                 std::vector<std::string>* removedLinks = nullptr);

}  // namespace platform
