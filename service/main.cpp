// Purgewaysvr: the cleanup service. Without arguments it runs in the
// foreground (systemd Type=simple); INSTALL / UNINSTALL [SILENT] register or
// remove the systemd unit.
//
// PURGEWAY_TICK_MS, when set to a positive number, replaces the 30-second run
// interval. It is a test aid, so an end-to-end test sees its first tick at
// once; production leaves it unset.
#include <sys/resource.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/service_app.h"
#include "service/purgeway_service.h"

namespace {

// A subtree walk holds one handle per level; allow as deep a tree as the
// system lets this process have handles.
void RaiseHandleLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  RaiseHandleLimit();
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
