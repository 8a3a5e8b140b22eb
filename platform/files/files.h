#pragma once
// File and folder names, and the few folder operations the programs need.
// The path delimiter is "/". Every function may be called from any thread.
#include <string>

namespace platform {

constexpr char PathDelim = '/';

// The shell folder `folderId` with exactly one trailing "/": 35 (the common
// application data folder) is $PROGRAMDATA when set and not empty, else
// "/var/lib". Any other number gives "".
constexpr int CSIDL_COMMON_APPDATA = 35;
std::string GetSpecialFolder(int folderId);

// Appends "/" unless the path already ends in one. Note that "" gives "/".
std::string IncludeTrailingPathDelimiter(const std::string& path);
// Removes one trailing "/" unless the path is "/" itself.
std::string ExcludeTrailingPathDelimiter(const std::string& path);

// Creates the folder and every missing parent (mode 0755, less the umask).
// True when the folder exists afterwards, false when a step failed (errno
// tells why). Raises EInOutError "Unable to create directory" for "".
bool ForceDirectories(const std::string& dir);

// True for an existing folder (links followed).
bool DirectoryExists(const std::string& path);
// True for an existing entry that is not a folder (links followed).
bool FileExists(const std::string& path);

// Name parts: the file name is the text after the last "/".
// ExtractFileExt gives the extension with its dot (".log") taken after the
// last "." of the file name, or "" when the name has none.
std::string ExtractFileExt(const std::string& path);
std::string ExtractFileName(const std::string& path);
std::string ExtractFilePath(const std::string& path);  // with its trailing "/"

// The running program's full path (/proc/self/exe); "" when unknown.
std::string ExecutablePath();

}  // namespace platform
