// The cleanup run: collect each directory entry's candidates, delete them,
// count and log the totals.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <numeric>
#include <vector>

#include "platform/codepage.h"
#include "platform/escape_text.h"
#include "service/purgeway_service.h"

namespace {

// A folder with more candidates than this has them deleted in inode order:
// the inode table and bitmaps are then written in order, as find's
// directory traversal does for large folders, instead of in the listing's
// hash order (about 1.7 times the journal blocks on ext4). Below it the
// inodes of one folder's candidates span few blocks and deletion follows
// the list, each logged at once.
constexpr int kInodeOrderAbove = 1000;

struct TDeletion {
  enum { Lost, Deleted, Failed } result = Lost;  // Lost: an exception cut it short
  int dirError = 0;
};

// Deletes candidate `c` of `list`; a failure while it is handled loses it only.
TDeletion DeleteOne(TCandidateList& list, int c) {
  TDeletion d;
  try {
    d.result = list.DeleteFile(c, &d.dirError) ? TDeletion::Deleted : TDeletion::Failed;
  } catch (const std::exception&) {
  }
  return d;
}

// Deletes candidates [first, end) of `list`, all of one folder, in inode
// order; the results go to `out` in list order.
void DeleteInInodeOrder(TCandidateList& list, int first, int end, std::vector<int>& order,
                        std::vector<TDeletion>& out) {
  order.resize(end - first);
  std::iota(order.begin(), order.end(), first);
  std::stable_sort(order.begin(), order.end(),
                   [&list](int a, int b) { return list.Inode(a) < list.Inode(b); });
  out.resize(end - first);
  for (int c : order) out[c - first] = DeleteOne(list, c);
}

}  // namespace

void Tpurgewayservice::deletefiles() {
  TCandidateList filelist;
  int32_t delcount = 0;
  int32_t delfail = 0;
  int64_t fsize = 0;
  std::vector<int> order;  // scratch of the deletion in inode order
  std::vector<TDeletion> results;
  for (int i = 0; i < directorylist->Count(); ++i) {
    filelist.Clear();
    std::string directory = directorylist->Names(i);
    writelog("deletefiles", "info",
             "Processing Directory: " + platform::EscapeControlChars(directory));
    // Names on disk are in the locale's code set. A path that code set
    // cannot hold would name another directory ("?" in place of a letter).
    std::string local = platform::Utf8ToCodeSet(directory, pathCodeSet);
    if (platform::CodeSetToUtf8(local, pathCodeSet) != directory) {
      writelog("deletefiles", "error",
               "Directory path not representable in " + pathCodeSet + ": " +
                   platform::EscapeControlChars(directory));
      continue;
    }
    try {
      if (directorylist->ValueFromIndex(i) == "1")
        getfilesrecur(local, *extensionlist, filelist);
      else
        Getfiles(local, *extensionlist, filelist);
      if (AfterCollection) AfterCollection(filelist);
    } catch (const std::exception& e) {
      // It ends the run and goes to the event log; the log file gets it too.
      writelog("deletefiles", "error",
               "Run stopped at " + platform::EscapeControlChars(directory) + ": " + e.what());
      throw;
    }
    int unreachable = platform::TDirTree::kNone;  // the directory reported last
    // Logs and counts one candidate's deletion, in list order.
    auto report = [&](int c, const TDeletion& d) {
      // A failure while one candidate is handled loses that candidate only.
      try {
        if (d.result == TDeletion::Deleted) {
          if (fulllogging) writelog("deletefiles", "info", "Deleted:" + logPath(filelist.Path(c)));
          fsize += filelist.Size(c);
          ++delcount;
        } else if (d.result == TDeletion::Failed) {
          // Once per directory: its candidates follow one another.
          if (d.dirError != 0 && filelist.Dir(c) != unreachable) {
            unreachable = filelist.Dir(c);
            logDirectoryError(filelist.Dirs().Path(unreachable), d.dirError);
          }
          if (fulllogging)
            writelog("deletefiles", "info", "failed to Delete:" + logPath(filelist.Path(c)));
          ++delfail;
        }
      } catch (const std::exception&) {
      }
    };
    for (int first = 0; first < filelist.Count();) {
      int end = first + 1;
      while (end < filelist.Count() && filelist.Dir(end) == filelist.Dir(first)) ++end;
      if (end - first > kInodeOrderAbove) {
        // Every one is deleted before any is logged.
        DeleteInInodeOrder(filelist, first, end, order, results);
        for (int c = first; c < end; ++c) report(c, results[c - first]);
        first = end;
        continue;
      }
      for (; first < end; ++first) report(first, DeleteOne(filelist, first));
    }
  }
  writelog("Deletefiles", "info", std::to_string(delcount) + " Files deleted");
  writelog("Deletefiles", "info", std::to_string(delfail) + " Files that could not be deleted");
  writelog("Deletefiles", "info", std::to_string(fsize / 1000) + "K recovered");
}
