#pragma once
// The command line of a service program: INSTALL, UNINSTALL, SILENT, H,
// HELP and VERSION after "-" or "/", and HELP and VERSION after "--", each
// in any letter case: exactly the forms the usage text shows. Anything else
// is an error, so a typo never starts the service; so is SILENT without
// INSTALL or UNINSTALL.
#include <string>
#include <vector>

namespace platform {

struct TServiceCommandLine {
  enum TAction { Serve, Install, Uninstall, Help, Version, Error };
  TAction action = Serve;
  bool silent = false;
  std::string error;  // for Error: what was wrong, e.g. "unknown argument 'foo'"
};

// `args` without the program name. Pure; never raises.
TServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& args);

// The usage text, ending in a line end. `program` is the name it was run as,
// `unitName` the unit INSTALL writes.
std::string ServiceUsageText(const std::string& program, const std::string& unitName);

}  // namespace platform
