#pragma once
// The rule both initialize...Logging operations of TNxLogger follow: every
// appender of the logger that is a TAppender is configured; when there is
// none, a new one, owned (and freed) by the logger, is configured and added.
// The caller holds the logger's log lock.
#include "logging/logger.h"

namespace nxLogging {

template <typename TAppender, typename Configure>
void configureOrAddAppender(TNxLogger& aLogger, Configure aConfigure) {
  bool found = false;
  for (int i = 0; i < aLogger.AppenderCount(); ++i) {
    if (auto* appender = dynamic_cast<TAppender*>(aLogger.Appenders(i))) {
      aConfigure(appender);
      found = true;
    }
  }
  if (found) return;
  auto* appender = new TAppender(&aLogger);
  aConfigure(appender);
  aLogger.addAppender(appender);
}

}  // namespace nxLogging
