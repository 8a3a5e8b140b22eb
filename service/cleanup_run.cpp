// The cleanup run: collect each directory entry's candidates, delete them,
// count and log the totals.
#include <cstdint>

#include "platform/escape_text.h"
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
    if (directorylist->ValueFromIndex(i) == "1")
      getfilesrecur(directory, *extensionlist, filelist);
    else
      Getfiles(directory, *extensionlist, filelist);
    if (AfterCollection) AfterCollection(filelist);
    for (int c = 0; c < filelist.Count(); ++c) {
      // A failure while one candidate is handled loses that candidate only.
      try {
        if (filelist.DeleteFile(c)) {
          if (fulllogging)
            writelog("deletefiles", "info",
                     "Deleted:" + platform::EscapeControlChars(filelist.Path(c)));
          fsize += filelist.Size(c);
          ++delcount;
        } else {
          if (fulllogging)
            writelog("deletefiles", "info",
                     "failed to Delete:" + platform::EscapeControlChars(filelist.Path(c)));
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
