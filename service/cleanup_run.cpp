// The cleanup run: collect each directory entry's candidates, delete them,
// count and log the totals.
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/codepage.h"
#include "platform/escape_text.h"
#include "service/deletion_order.h"
#include "service/purgeway_service.h"

namespace {

struct TDeletion {
  // Lost: an exception cut it short; Pending: not tried yet.
  enum : uint8_t { Pending, Lost, Deleted, Failed } result = Pending;
  int dirError = 0;
};

// Deletes candidate `c` of `list`; a failure while it is handled loses it only.
TDeletion DeleteOne(TCandidateList& list, int c) {
  TDeletion d;
  d.result = TDeletion::Lost;
  try {
    d.result = list.DeleteFile(c, &d.dirError) ? TDeletion::Deleted : TDeletion::Failed;
  } catch (const std::exception&) {
  }
  return d;
}

}  // namespace

void Tpurgewayservice::deletefiles() {
  TCandidateList filelist;
  int32_t delcount = 0;
  int32_t delfail = 0;
  int64_t fsize = 0;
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
    // Each line goes out as soon as every candidate collected before it is
    // done: at once, unless a large folder is being taken in inode order.
    results.assign(filelist.Count(), TDeletion{});
    int reported = 0;
    for (int c : DeletionOrder(filelist)) {
      results[c] = DeleteOne(filelist, c);
      for (; reported < filelist.Count() && results[reported].result != TDeletion::Pending;
           ++reported)
        report(reported, results[reported]);
    }
  }
  writelog("Deletefiles", "info", std::to_string(delcount) + " Files deleted");
  writelog("Deletefiles", "info", std::to_string(delfail) + " Files that could not be deleted");
  writelog("Deletefiles", "info", std::to_string(fsize / 1000) + "K recovered");
}
