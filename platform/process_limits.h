#pragma once
// Resource limits of the running process.
namespace platform {

// Raises the soft limit of open file handles to the hard limit, so a deep
// subtree walk (one handle per level) gets every handle the system allows.
// Returns false, leaving the limit as it was, when the system refuses.
bool RaiseOpenFileLimit();

}  // namespace platform
