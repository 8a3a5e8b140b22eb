#pragma once
// TNxLogAppender: where a logger's messages go. The logger calls append (or
// appendWithLine) under its log lock, so one logger never runs an appender on
// two threads at once.
#include <string>

#include "logging/logger_message.h"
#include "platform/rtl/component.h"

namespace nxLogging {

class TNxLogAppender : public platform::TComponent {
 public:
  // AOwner (may be null) frees the appender when it is destroyed.
  explicit TNxLogAppender(platform::TComponent* AOwner) : platform::TComponent(AOwner) {}

  // Writes aEvent, which the appender must neither free nor keep beyond the
  // call. Whatever it raises reaches the code that logged.
  virtual void append(const TNxLoggerMessage& aEvent) = 0;

  // True for an appender that writes the line of the default format
  // (TNxLogFormaterDefault::formatMessage), so the logger makes that line
  // before it takes its log lock, for every such appender at once.
  virtual bool writesDefaultLine() const { return false; }
  // append, given that line of aEvent (without line end) already made. The
  // result is the same as append(aEvent); only the work under the lock is
  // less. The default ignores the line.
  virtual void appendWithLine(const TNxLoggerMessage& aEvent, const std::string& aDefaultLine) {
    (void)aDefaultLine;
    append(aEvent);
  }

  std::string ClassName() const override { return "TNxLogAppender"; }
};

}  // namespace nxLogging
