/*
 * Returns the build's version macro and a fixed product name.
 */
#include "platform/service/version.h"

namespace platform {

std::string GetVersionInfo() { return PURGEWAY_VERSION; }

std::string ProductName() { return "Purgeway"; }

}  // namespace platform
