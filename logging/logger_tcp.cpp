// TNxLogger::initializeServerTCPLogging, kept beside the TCP appender it sets
// up.
#include <mutex>

#include "logging/appender_setup.h"
#include "logging/appender_tcp.h"
#include "logging/logger.h"

namespace nxLogging {

// Runs entirely under the logger's lock, so configuring the appender and setting the application
// id happen as one step against other calls that take the same lock.
void TNxLogger::initializeServerTCPLogging(const std::string& aApplicationId,
                                           const std::string& aHostOrIP, int aPort,
                                           const std::string& aMachineIdent, int aRetryCount,
                                           const std::string& aUsername,
                                           const std::string& aPassword,
                                           TNxLoggerLevelSet aLevelFilter) {
  std::lock_guard<platform::TCriticalSection> lock(*fCSLog);
  // An empty aMachineIdent falls back to getMachineIdent().
  std::string machineIdent = aMachineIdent.empty() ? getMachineIdent() : aMachineIdent;
  // A running worker keeps its copies; these take effect at its next start.
  auto configure = [&](TNxLogAppenderTCP* appender) {
    appender->setMachineIdent(machineIdent);
    appender->fHostOrIP = aHostOrIP;
    appender->fPort = aPort;
    appender->fRetryCount = aRetryCount;
    appender->fUsername = aUsername;
    appender->fPassword = aPassword;
    // The appender's level filter gets aLevelFilter whole; levels it held before are not kept.
    appender->fLevelFilter->setLevelSet(aLevelFilter);
  };
  // The lambda captures locals and parameters by reference, so configureOrAddAppender must call it
  // before this method returns.
  configureOrAddAppender<TNxLogAppenderTCP>(*this, configure);
  // Set last, still under the lock.
  fApplicationID = aApplicationId;
}

}  // namespace nxLogging
