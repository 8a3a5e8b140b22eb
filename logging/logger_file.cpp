// TNxLogger::initializeFileLogging, kept beside the file appender it sets up.
#include <mutex>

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
  };
  bool found = false;
  for (int i = 0; i < fAppenders->Count(); ++i) {
    if (auto* file = dynamic_cast<TNxLogAppenderFile*>(fAppenders->Item(i)->Appender())) {
      configure(file);
      found = true;
    }
  }
  if (!found) {
    auto* file = new TNxLogAppenderFile(this);  // owned, and freed, by the logger
    configure(file);
    addAppender(file);
  }
  fApplicationID = aApplicationId;
}

}  // namespace nxLogging
