#pragma once
// The program's version, compiled in from the build's project version.
#include <string>

namespace platform {

// The file version as four decimal numbers joined by "." ("1.0.0.0").
std::string GetVersionInfo();
// "Purgeway".
std::string ProductName();

}  // namespace platform
