// TNxLogger::initializeFileLogging and askFileAppenders, kept beside the file
// appender they set up and ask.
#include <mutex>

#include "logging/appender_setup.h"
#include "logging/file_appender.h"
#include "logging/logger.h"

namespace nxLogging {

void TNxLogger::initializeFileLogging(const std::string& aApplicationId,
                                      const std::string& aLogDirectory,
                                      const std::string& aBaseFilename, int aRetryCount,
                                      TNxLogAppenderFileStrategy aStrategy) {
  std::lock_guard<platform::TCriticalSection> lock(*fCSLog);
  auto configure = [&](TNxLogAppenderFile* appender) {
    appender->fDirectory = aLogDirectory;
    appender->fFilenameBase = aBaseFilename;
    appender->fRetryCount = aRetryCount;
    appender->fStrategy = aStrategy;
    appender->fFolderStale = true;  // the folder is resolved afresh at the next line
    appender->startAfresh();        // and a failing log gets its retries again
  };
  configureOrAddAppender<TNxLogAppenderFile>(*this, configure);
  fApplicationID = aApplicationId;
}

void TNxLogger::askFileAppenders(const std::function<void(const TNxLogAppenderFile&)>& aAsk) {
  std::lock_guard<platform::TCriticalSection> lock(*fCSLog);
  for (int i = 0; i < fAppenders->Count(); ++i)
    if (const auto* file = dynamic_cast<const TNxLogAppenderFile*>(fAppenders->Item(i)->Appender()))
      aAsk(*file);
}

}  // namespace nxLogging
