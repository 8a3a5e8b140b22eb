// Purgewaysvr: the cleanup service. Without arguments it runs in the
// foreground (systemd Type=simple); INSTALL / UNINSTALL [SILENT] register or
// remove the systemd unit; --help and --version tell about it.
//
// PURGEWAY_TICK_MS, when set to a positive number, replaces the 30-second run
// interval. It is a test aid, so an end-to-end test sees its first tick at
// once; production leaves it unset.
#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/dates/locale_formats.h"
#include "platform/files/process_limits.h"
#include "platform/service/service_app.h"
#include "service/purgeway_service.h"

int main(int argc, char** argv) {
  // A reader of stderr that went away (a closed pipe, a stopped journal)
  // must not end the service: the write fails and the service goes on.
  signal(SIGPIPE, SIG_IGN);
  platform::EnsureProcessLocale();
  // A subtree walk holds one handle per level; a refusal only limits depth.
  platform::RaiseOpenFileLimit();
  platform::TServiceApplication Application(argc, argv);
  Application.DelayInitialize = true;
  if (!Application.DelayInitialize || Application.Installing()) Application.Initialize();
  Application.CreateForm(purgewayservice);
  if (const char* tick = std::getenv("PURGEWAY_TICK_MS")) {
    char* end = nullptr;
    long ms = std::strtol(tick, &end, 10);
    if (end != tick && *end == 0 && ms > 0)
      purgewayservice->purgewayrun.SetInterval(static_cast<unsigned>(ms));
  }
  return Application.Run();
}
