#pragma once
// The service framework run in the test's own process as the program's main
// runs it, with install options a test chooses (a temporary unit folder in
// place of systemd's): the status it ends with and what it printed.
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/service/service_app.h"

namespace servicetest {

struct TAppRunResult {
  int status;
  std::string out, err;
};

// Runs "Purgewaysvr" with `args` and its one module, "purgewayservice", which
// `prepare` (if given) completes. The output is taken once the application
// is freed, so what its modules say on the way out is in it.
inline TAppRunResult RunServiceApp(std::vector<std::string> args,
                                   const platform::TServiceInstallOptions& options,
                                   const std::function<void(platform::TService&)>& prepare = {}) {
  std::vector<char*> argv;
  std::string name = "Purgewaysvr";
  argv.push_back(name.data());
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  int status;
  {
    platform::TServiceApplication app(static_cast<int>(argv.size()), argv.data(), options, out,
                                      err);
    auto module = std::make_unique<platform::TService>();
    module->Name = "purgewayservice";
    if (prepare) prepare(*module);
    app.AddService(std::move(module));
    status = app.Run();
  }
  return {status, out.str(), err.str()};
}

}  // namespace servicetest
