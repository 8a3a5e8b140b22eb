#pragma once
// Resource limits of the running process.
namespace platform {

// Raises the soft limit of open file handles to the hard limit. A subtree
// walk holds at most 32 folder handles whatever the depth (fewer under a
// low limit); the rest is for the log files and everything else.
// Returns false, leaving the limit as it was, when the system refuses.
bool RaiseOpenFileLimit();

}  // namespace platform
