#pragma once
// Facts about the machine, the process and the calling thread. None of these
// raises: a fact the system cannot give comes back empty.
#include <cstdint>
#include <string>

namespace platform {

// The host name cut at its first "." and to at most 15 characters, as
// Windows derives the NetBIOS name; empty when gethostname fails.
std::string GetLocalComputerName();

// Name of the effective user (getpwuid_r(geteuid())); empty on failure.
std::string GetProcessUserName();

// The effective user id of the process.
uint32_t GetProcessUserId();
// True when the process runs with the effective user id of root.
bool IsSuperUser();

uint32_t GetCurrentProcessId();
// The kernel thread id (gettid) of the calling thread.
uint32_t GetCurrentThreadId();

// The executable's file name without folder and without its last extension.
std::string GetModuleBaseName();
// The executable's folder with one trailing "/".
std::string GetModuleDirectory();

}  // namespace platform
