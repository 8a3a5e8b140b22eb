// File collection: which files of one directory, or of a whole subtree, are
// old enough and carry a listed extension. Each directory is read once; its
// subdirectories are opened through its handle without following links, and
// below a user's folder only that user's are entered.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/dates/clock.h"
#include "platform/files/files.h"
#include "platform/files/path_walk.h"
#include "platform/files/posix_error.h"
#include "platform/files/safe_path.h"
#include "platform/settings/settings_schema.h"
#include "platform/text/codepage.h"
#include "platform/text/escape_text.h"
#include "platform/text/int_text.h"
#include "service/extension_match.h"
#include "service/purgeway_service.h"

namespace schema = platform::settings_schema;

namespace {

bool IsHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// A subdirectory that is simply not there (or no longer a directory) is no
// error: it went between listing and opening, and the run goes on.
bool Vanished(int err) { return err == ENOENT || err == ENOTDIR; }

// Longer paths cannot be handed to the system: PATH_MAX counts the final NUL.
constexpr size_t kMaxPathBytes = PATH_MAX - 1;
// A long path on stderr: this many bytes of its start and of its end.
constexpr size_t kShortPathEnds = 100;

}  // namespace

std::string Tpurgewayservice::logPath(const std::string& path) const {
  return platform::EscapeCodeSetText(path, pathCodeSet);
}

std::string Tpurgewayservice::logShortPath(const std::string& path) const {
  const std::string text = logPath(path);
  if (text.size() <= 2 * kShortPathEnds + 3) return text;
  size_t head = 0, tail = text.size();
  for (size_t at = 0; at < text.size(); at += platform::EscapedUnitLength(text, at)) {
    if (at <= kShortPathEnds) head = at;
    if (at >= text.size() - kShortPathEnds) {
      tail = at;
      break;
    }
  }
  return text.substr(0, head) + "..." + text.substr(tail);
}

std::string Tpurgewayservice::scanPath(const TDirScan& scan, const TCandidateList& list) {
  return scan.parent == platform::TDirTree::kNone ? scan.name
                                                  : list.Dirs().ChildPath(scan.parent, scan.name);
}

void Tpurgewayservice::logPathTooLong(const std::string& path) {
  const std::string why = " (" + std::to_string(path.size()) + " bytes; a path may have at most " +
                          std::to_string(kMaxPathBytes) + ")";
  // The log file names the folder whole; stderr only needs to point at it.
  writelog("Getfiles", "error", "Path too long, not entered: " + logPath(path) + why,
           "Path too long, not entered: " + logShortPath(path) + why);
}

void Tpurgewayservice::logNotOwnersFolder(const std::string& path, uid_t uid,
                                          const platform::TUserFolder& user) {
  // Each path escaped on its own (the rest is plain text): shortened on stderr.
  auto line = [&](const std::string& shown, const std::string& userShown) {
    return "Unsafe directory, not entered: " + shown + " (" +
           platform::OwnerChangeRefusal(shown, uid, false, {userShown, user.uid, user.link}) + ")";
  };
  writelog("Getfiles", "error", line(logPath(path), logPath(user.path)),
           line(logShortPath(path), logShortPath(user.path)));
}

void Tpurgewayservice::logDirectoryError(const std::string& path, int err) {
  // Out of descriptors, the line could not reach the log file otherwise.
  platform::TFdReserve::TReleased freed(fLogReserve);
  writelog("Getfiles", "error",
           "Cannot read directory: " + logPath(path) + " (" + platform::SystemReason(err) + ")");
}

Tpurgewayservice::TDirScan Tpurgewayservice::scanRoot(const std::string& path,
                                                      TCandidateList& list) {
  TDirScan scan;
  scan.name = path;
  if (path.size() > kMaxPathBytes) {
    logPathTooLong(path);
    return scan;
  }
  std::string why;
  platform::TDirHandle handle = platform::OpenDirectorySafely(path, why, &scan.user);
  if (!handle.Valid()) {
    int err = errno;
    if (!why.empty())
      // The reason may name a folder of the path.
      writelog("Getfiles", "error",
               "Unsafe directory path: " + logPath(path) + " (" + logPath(why) + ")");
    else if (err == ENOTDIR)
      // A file (or a FIFO, ...) where a folder is configured, or on its way.
      writelog("Getfiles", "error", "Not a directory: " + logPath(path));
    else if (err == ENOENT)
      // Configured, so expected: a typo or an unmounted disk must show.
      writelog("Getfiles", "error", "Directory not found: " + logPath(path));
    else
      logDirectoryError(path, err);
    return scan;
  }
  // The tree keeps the root open from here until the candidates are deleted,
  // so a path swapped meanwhile cannot redirect them. Without it nothing
  // here could be deleted: nothing is collected. It is read through this
  // copy, opened without touching access times.
  platform::TDirHandle kept = platform::OpenSubdirectory(handle, ".");
  if (!kept.Valid()) {
    logDirectoryError(path, errno);
    return scan;
  }
  if (!platform::ReadDirectory(kept, scan.entries)) logDirectoryError(path, errno);
  scan.dirIndex = list.Dirs().AddRoot(path, std::move(kept));
  scan.handle = std::move(handle);
  return scan;
}

void Tpurgewayservice::collectFiles(const TDirScan& scan,
                                    const platform::TStringList& extensionlist,
                                    TCandidateList& list) {
  int skipdaysold = 0;
  if (!platform::TryStrToInt(schedulelist->Values(schema::kKeySkipDaysOld), skipdaysold))
    skipdaysold = 0;
  int daysold = 0;
  if (skipdaysold != 1 &&
      !platform::TryStrToInt(schedulelist->Values(schema::kKeyDaysOld), daysold)) {
    daysold = schema::kFallbackDaysOld;
    writelog("Getfiles", "warn",
             "Days old not set. default set to " + std::to_string(daysold) + " days");
  }
  if (fulllogging) writelog("Getfiles", "info", "Reading:" + logPath(scanPath(scan, list)));
  if (scan.dirIndex == platform::TDirTree::kNone) return;

  TExtensionFilter filter(extensionlist);
  // The age is real elapsed time: the last-write time is seen with the
  // time-zone offset in force now, so a daylight saving change in between
  // neither adds nor removes an hour, and the limit comes from the real time,
  // since local time is ambiguous in the hour repeated when it ends.
  const int64_t limit =
      TCandidateList::EpochMSecs(platform::RealNow()) - int64_t{daysold} * platform::MSecsPerDay;
  list.BeginFolder(scan.dirIndex, limit);
  platform::TEntryInfo info;
  for (const platform::TDirEntry& entry : scan.entries) {
    if (entry.kind != platform::TEntryKind::File && entry.kind != platform::TEntryKind::Link)
      continue;
    if (IsHidden(entry.name) || !filter.Selects(FileExtension(entry.name))) continue;
    // Only names with a listed extension cost a stat.
    if (!platform::StatEntry(scan.handle, entry.name, info)) continue;
    if (info.kind != platform::TEntryKind::File && info.kind != platform::TEntryKind::Link)
      continue;
    // A link to a directory stands for the directory, never for a file.
    if (info.kind == platform::TEntryKind::Link &&
        platform::LinkLeadsToDirectory(scan.handle, entry.name))
      continue;
    if (TCandidateList::OldEnough(info.mtime, limit)) list.Add(entry.name, info);
  }
  list.EndFolder();
}

bool Tpurgewayservice::GetSubDirectories(const TDirScan& scan, std::vector<std::string>& list) {
  std::vector<const platform::TDirEntry*> found;
  for (const platform::TDirEntry& entry : scan.entries)
    if (entry.kind == platform::TEntryKind::Directory && !IsHidden(entry.name))
      found.push_back(&entry);
  // As a folder's many files (service/candidate_list.h): the deletions
  // follow the walk, and ext4 then writes its tables in order, as find does.
  auto byInode = [](const platform::TDirEntry* a, const platform::TDirEntry* b) {
    return a->ino < b->ino;
  };
  if (static_cast<int>(found.size()) > kInodeOrderAbove)
    std::sort(found.begin(), found.end(), byInode);
  for (const platform::TDirEntry* entry : found) list.push_back(entry->name);
  return list.empty();
}

void Tpurgewayservice::Getfiles(const std::string& directory,
                                const platform::TStringList& extensionlist,
                                TCandidateList& sender) {
  TDirScan scan = scanRoot(directory, sender);
  collectFiles(scan, extensionlist, sender);
}

void Tpurgewayservice::getfilesrecur(const std::string& dirpath,
                                     const platform::TStringList& extensionlist,
                                     TCandidateList& filelist) {
  // The deletion reaches every folder again by name from the root, so a
  // folder moved after it was read is not cleaned where it went.
  struct TLetGo {
    platform::TDirTree& tree;
    ~TLetGo() { tree.Release(); }
  } letGo{filelist.Dirs()};
  TDirScan scan = scanRoot(dirpath, filelist);
  std::vector<std::string> roots;
  bool none = GetSubDirectories(scan, roots);
  collectFiles(scan, extensionlist, filelist);
  scan.handle.Close();  // the tree holds the root
  if (!none) processdirectories(scan, roots, filelist);
}

void Tpurgewayservice::processdirectories(const TDirScan& parent,
                                          const std::vector<std::string>& rootlist,
                                          TCandidateList& filelist) {
  // One frame per level: the directory's index and the subdirectories still
  // to visit. Depth-first without recursion, a directory before its
  // subdirectories, these in GetSubDirectories' order. The handles are the
  // tree's: a bounded number, so a folder above may have to be opened again.
  // Once a folder of a user other than root has been passed, on the way to
  // the configured folder or inside it, only that user's folders are
  // entered: they can rename another owner's folder into theirs, sticky or
  // not, and must not have root clean it for them.
  struct TFrame {
    int dir;
    std::vector<std::string> subdirs;
    size_t next = 0;
    platform::TOwnerRule owner;
    // The first folder of that user inside the tree; kNone when it lies on
    // the way (parent.user) or none was passed.
    int userDir = platform::TDirTree::kNone;
  };
  platform::TDirTree& tree = filelist.Dirs();
  int changed = platform::TDirTree::kNone;  // the folder reported last as changed
  std::vector<TFrame> stack;
  platform::TOwnerRule rootOwner;
  if (!parent.user.path.empty()) rootOwner.Admits(parent.user.uid);
  stack.push_back({parent.dirIndex, rootlist, 0, rootOwner, platform::TDirTree::kNone});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.next == top.subdirs.size()) {
      stack.pop_back();
      continue;
    }
    const int above = top.dir;
    const std::string& name = top.subdirs[top.next++];
    const std::string currentdir = tree.ChildPath(above, name);
    // Nothing below such a folder could be named by its path: not entered.
    if (tree.ChildPathLength(above, name) > kMaxPathBytes) {
      logPathTooLong(currentdir);
      continue;
    }
    const platform::TDirHandle* aboveHandle = tree.Open(above);
    if (!aboveHandle) {
      const int err = errno;
      if (err == ESTALE) {
        // Swapped since it was read: none of its subdirectories is entered.
        top.next = top.subdirs.size();
        if (tree.Failed() != changed) {
          changed = tree.Failed();
          writelog("Getfiles", "error",
                   "Directory changed during the run: " + logPath(tree.Path(changed)));
        }
      } else if (!Vanished(err)) {
        logDirectoryError(currentdir, err);
      }
      continue;
    }
    TDirScan scan;
    scan.parent = above;
    scan.name = name;
    scan.handle = platform::OpenSubdirectory(*aboveHandle, name);
    platform::TEntryInfo info;
    int err = 0;
    if (!scan.handle.Valid()) {
      err = errno;
    } else if (!platform::StatHandle(scan.handle, info)) {
      err = errno;
      scan.handle.Close();
    }
    if (err != 0 && !Vanished(err)) logDirectoryError(currentdir, err);
    platform::TOwnerRule owner = top.owner;
    int userDir = top.userDir;
    if (scan.handle.Valid() && !owner.Admits(info.uid)) {
      const platform::TUserFolder user =
          userDir == platform::TDirTree::kNone
              ? parent.user
              : platform::TUserFolder{tree.Path(userDir), owner.User(), false};
      logNotOwnersFolder(currentdir, info.uid, user);
      continue;
    }
    if (scan.handle.Valid()) {
      if (!platform::ReadDirectory(scan.handle, scan.entries)) logDirectoryError(currentdir, errno);
      scan.dirIndex = tree.AddChild(above, name, info.dev, info.ino);
      if (owner.Passed() && !top.owner.Passed()) userDir = scan.dirIndex;
    }
    std::vector<std::string> subdirs;
    bool none = GetSubDirectories(scan, subdirs);
    collectFiles(scan, *extensionlist, filelist);
    if (none) continue;
    tree.Hold(scan.dirIndex, std::move(scan.handle));
    stack.push_back({scan.dirIndex, std::move(subdirs), 0, owner, userDir});
  }
}
