// The cleanup run: collect each directory entry's candidates, delete them,
// count and log the totals.
#include <cstdint>
#include <exception>

#include "platform/text/codepage.h"
#include "platform/text/escape_text.h"
#include "service/purgeway_service.h"

void Tpurgewayservice::deletefiles() {
  TCandidateList filelist;
  int32_t delcount = 0;
  int32_t delfail = 0;
  int64_t fsize = 0;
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
    // In the order of collection, each line right after its deletion: a
    // process killed midway leaves at most one deletion unsaid.
    for (int c = 0; c < filelist.Count(); ++c) {
      // A failure while one candidate is handled loses that candidate only.
      try {
        int dirError = 0;
        if (filelist.DeleteFile(c, &dirError)) {
          if (fulllogging) writelog("deletefiles", "info", "Deleted:" + logPath(filelist.Path(c)));
          fsize += filelist.Size(c);
          ++delcount;
        } else {
          // Once per directory: its candidates follow one another.
          if (dirError != 0 && filelist.Dir(c) != unreachable) {
            unreachable = filelist.Dir(c);
            logDirectoryError(filelist.Dirs().Path(unreachable), dirError);
          }
          if (fulllogging)
            writelog("deletefiles", "info", "failed to Delete:" + logPath(filelist.Path(c)));
          ++delfail;
        }
      } catch (const std::exception&) {
      }
    }
  }
  writelog("Deletefiles", "info", std::to_string(delcount) + " Files deleted");
  writelog("Deletefiles", "info", std::to_string(delfail) + " Files that could not be deleted");
  writelog("Deletefiles", "info", std::to_string(fsize / 1000) + "K recovered");
}
