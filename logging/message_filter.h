#pragma once
// TNxLoggerMessageFilter: decides whether a message passes. Concrete filters
// also save and load their settings to and from a stream.
#include "logging/logger_message.h"
#include "platform/rtl/persistent.h"

namespace platform {
class TStream;
}

namespace nxLogging {

class TNxLoggerMessageFilter : public platform::TPersistent {
 public:
  // Back to the state after construction.
  virtual void reset() = 0;
  // True when aMessage passes this filter.
  virtual bool match(const TNxLoggerMessage& aMessage) = 0;
  virtual void saveToStream(platform::TStream& aStream) = 0;
  virtual void loadFromStream(platform::TStream& aStream) = 0;

  std::string ClassName() const override { return "TNxLoggerMessageFilter"; }
};

}  // namespace nxLogging
