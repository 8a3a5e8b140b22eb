#pragma once
// TNxLogAppender: where a logger's messages go. The logger calls append under
// its log lock, so one logger never runs an appender on two threads at once.
#include "logging/logger_message.h"
#include "platform/component.h"

namespace nxLogging {

class TNxLogAppender : public platform::TComponent {
 public:
  // AOwner (may be null) frees the appender when it is destroyed.
  explicit TNxLogAppender(platform::TComponent* AOwner) : platform::TComponent(AOwner) {}

  // Writes aEvent, which the appender must neither free nor keep beyond the
  // call. Whatever it raises reaches the code that logged.
  virtual void append(const TNxLoggerMessage& aEvent) = 0;

  std::string ClassName() const override { return "TNxLogAppender"; }
};

}  // namespace nxLogging
