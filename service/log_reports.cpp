// What the service says on stderr about its own log at the end of a run.
#include <string>
#include <vector>

#include "platform/service/event_log.h"
#include "platform/settings/settings_schema.h"
#include "platform/text/escape_text.h"
#include "service/purgeway_service.h"

namespace schema = platform::settings_schema;

void Tpurgewayservice::sayHeldBack(int more) {
  std::string where = "file logging is off";
  if (loggingon == schema::kOn) {
    bool asked = false;
    Logger.askFileAppenders([&](const nxLogging::TNxLogAppenderFile& file) {
      if (asked) return;
      asked = true;
      // A folder that cannot be used has no log file to point to.
      const std::string& unusable = file.UnusableFolderText();
      where = platform::EscapeControlChars(unusable.empty() ? "see " + file.CurrentFilePath()
                                                            : unusable);
    });
  }
  platform::ReportOnStderr(platform::TEventType::Error,
                           std::to_string(more) + " more errors in this run; " + where);
}

void Tpurgewayservice::sayLostLogLines() {
  if (loggingon != schema::kOn) return;
  std::vector<std::string> lost;
  Logger.askFileAppenders([&lost](const nxLogging::TNxLogAppenderFile& file) {
    if (std::string text = file.LostSoFarText(); !text.empty()) lost.push_back(std::move(text));
  });
  for (const std::string& text : lost) platform::ReportOnStderr(platform::TEventType::Error, text);
}
