/*
 * Turns the program's switches into a TServiceCommandLine and builds the usage text. Each argument
 * sets one flag, and the first argument that matches no switch ends parsing at once with an Error
 * naming it. After the loop, conflicting switches are rejected first, then the action is chosen in
 * the order help, version, install, uninstall. With no switch at all, action keeps the value the
 * struct gives it.
 */
#include "platform/service/service_command_line.h"

#include <strings.h>

namespace platform {
namespace {

// True for "-NAME" or "/NAME" in any letter case.
bool IsSwitch(const std::string& arg, const char* name) {
  // A lone "-" or "/" never matches; the rest must equal the name exactly apart from case, so
  // "/Install" matches INSTALL but "-installx" does not.
  return arg.size() > 1 && (arg[0] == '-' || arg[0] == '/') &&
         strcasecmp(arg.c_str() + 1, name) == 0;
}

// True for "--NAME" in any letter case: the GNU spelling of help and version.
bool IsLongOption(const std::string& arg, const char* name) {
  // "--Help" matches; "---help" leaves "-help" to compare and fails.
  return arg.size() > 2 && arg[0] == '-' && arg[1] == '-' && strcasecmp(arg.c_str() + 2, name) == 0;
}

}  // namespace

TServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& args) {
  TServiceCommandLine result;
  bool install = false, uninstall = false, help = false, version = false;
  for (const std::string& arg : args) {
    // A repeated switch only sets the same flag again, so "-h -help" is one Help.
    if (IsSwitch(arg, "H") || IsSwitch(arg, "HELP") || IsLongOption(arg, "HELP")) {
      help = true;
    } else if (IsSwitch(arg, "VERSION") || IsLongOption(arg, "VERSION")) {
      version = true;
    } else if (IsSwitch(arg, "INSTALL")) {
      install = true;
    } else if (IsSwitch(arg, "UNINSTALL")) {
      uninstall = true;
    } else if (IsSwitch(arg, "SILENT")) {
      result.silent = true;
    } else {
      result.action = TServiceCommandLine::Error;
      result.error = "unknown argument '" + arg + "'";
      return result;
    }
  }
  // The conflicts outrank help: "-install -uninstall -h" and "-silent -h" are both Errors.
  if (install && uninstall) {
    result.action = TServiceCommandLine::Error;
    result.error = "INSTALL and UNINSTALL exclude each other";
  } else if (result.silent && !install && !uninstall) {
    // Alone it would start the service, which is never what was meant.
    result.action = TServiceCommandLine::Error;
    result.error = "SILENT goes only with INSTALL or UNINSTALL";
  } else if (help) {
    result.action = TServiceCommandLine::Help;
  } else if (version) {
    result.action = TServiceCommandLine::Version;
  } else if (install) {
    result.action = TServiceCommandLine::Install;
  } else if (uninstall) {
    result.action = TServiceCommandLine::Uninstall;
  }
  return result;
}

std::string ServiceUsageText(const std::string& program, const std::string& unitName) {
  return "Usage: " + program + " [-install | -uninstall] [-silent]\n" +
         "Without arguments runs the cleanup service in the foreground, as root.\n"
         "  -install     write the systemd unit " +
         unitName + ".service for this program\n" +
         "  -uninstall   remove that unit and the links enable or add-wants made to it\n"
         "  -silent      with -install or -uninstall: print nothing on success\n"
         "  -h, -help    show this text and exit\n"
         "  -version     show the version and exit\n"
         "Switches start with \"-\" or \"/\" and are read in any letter case;\n"
         "--help and --version work as well.\n";
}

}  // namespace platform
