// Every switch form the usage text shows is accepted, and nothing else. The
// forms are read from the usage text the program prints, so the text and
// the parser cannot drift apart again.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "platform/service/service_app.h"
#include "platform/service/service_command_line.h"
#include "platform/service/version.h"
#include "tests/service/service_app_run.h"
#include "tests/service/service_process.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;
using platform::TServiceCommandLine;

// What the usage text shows.
struct TUsageForms {
  std::vector<std::string> names;      // the switches of the option lines, without "-"
  std::vector<std::string> prefixes;   // what a switch may start with
  std::vector<std::string> longForms;  // "--name" forms named anywhere in the text
  bool anyCase = false;
};

TUsageForms FormsOf(const std::string& usage) {
  TUsageForms forms;
  std::istringstream lines(usage);
  std::string line;
  const std::regex quoted("\"([^\"]+)\"");
  while (std::getline(lines, line)) {
    // "  -h, -help    show this text and exit"
    if (line.rfind("  -", 0) == 0) {
      std::string column = line.substr(2, line.find("  ", 2) - 2);
      std::istringstream switches(column);
      std::string token;
      while (std::getline(switches, token, ',')) {
        token.erase(0, token.find_first_not_of(' '));
        EXPECT_EQ(token.rfind("-", 0), 0u) << line;
        EXPECT_NE(token.rfind("--", 0), 0u) << "a long form in the switch column: " << line;
        forms.names.push_back(token.substr(1));
      }
    }
    if (line.find("start with") != std::string::npos)
      for (std::sregex_iterator m(line.begin(), line.end(), quoted), end; m != end; ++m)
        forms.prefixes.push_back((*m)[1]);
  }
  const std::regex longForm("(^|[\\s\\[])(--[A-Za-z]+)");
  for (std::sregex_iterator m(usage.begin(), usage.end(), longForm), end; m != end; ++m)
    forms.longForms.push_back((*m)[2]);
  forms.anyCase = usage.find("any letter case") != std::string::npos;
  return forms;
}

// `text` as written, in upper case and capitalised (where letter case is
// free), each once.
std::vector<std::string> Cases(const std::string& text, bool anyCase) {
  std::vector<std::string> out{text};
  if (!anyCase) return out;
  std::string upper = text, capital = text;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const size_t first = capital.find_first_not_of("-/");
  if (first != std::string::npos)
    capital[first] = static_cast<char>(toupper(static_cast<unsigned char>(capital[first])));
  for (const std::string& s : {upper, capital})
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  return out;
}

// Every form of `name` the usage text allows.
std::vector<std::string> FormsOfName(const TUsageForms& forms, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& prefix : forms.prefixes)
    for (const std::string& form : Cases(prefix + name, forms.anyCase)) out.push_back(form);
  for (const std::string& longForm : forms.longForms)
    if (longForm == "--" + name)
      for (const std::string& form : Cases(longForm, forms.anyCase)) out.push_back(form);
  return out;
}

// What each switch of the usage text does; a switch the text gains must be
// added here.
const std::map<std::string, TServiceCommandLine::TAction> kActions = {
    {"install", TServiceCommandLine::Install}, {"uninstall", TServiceCommandLine::Uninstall},
    {"silent", TServiceCommandLine::Install},  // shown with -install or -uninstall only
    {"h", TServiceCommandLine::Help},          {"help", TServiceCommandLine::Help},
    {"version", TServiceCommandLine::Version},
};

TUsageForms ProgramForms() { return FormsOf(platform::ServiceUsageText("Purgewaysvr", "unit")); }

TEST(UsageForms, TheUsageTextShowsSwitchesPrefixesAndLongForms) {
  const TUsageForms forms = ProgramForms();
  EXPECT_EQ(forms.names,
            (std::vector<std::string>{"install", "uninstall", "silent", "h", "help", "version"}));
  EXPECT_EQ(forms.prefixes, (std::vector<std::string>{"-", "/"}));
  EXPECT_EQ(forms.longForms, (std::vector<std::string>{"--help", "--version"}));
  EXPECT_TRUE(forms.anyCase);
}

TEST(UsageForms, EveryFormShownIsAcceptedAndNothingElse) {
  const TUsageForms forms = ProgramForms();
  for (const std::string& name : forms.names) {
    ASSERT_TRUE(kActions.count(name)) << "the usage shows a switch nobody tests: " << name;
    for (const std::string& form : FormsOfName(forms, name)) {
      SCOPED_TRACE(form);
      std::vector<std::string> args{form};
      if (name == "silent") args.insert(args.begin(), "-install");
      const TServiceCommandLine parsed = platform::ParseServiceCommandLine(args);
      EXPECT_EQ(parsed.action, kActions.at(name)) << parsed.error;
      EXPECT_EQ(parsed.silent, name == "silent");
    }
    // Near misses of every switch are refused.
    std::vector<std::string> misses{name,
                                    "+" + name,
                                    "\\" + name,
                                    "//" + name,
                                    "-/" + name,
                                    "/-" + name,
                                    " -" + name,
                                    "-" + name + "x",
                                    "-" + name + "=1",
                                    "-" + name.substr(0, name.size() - 1)};
    if (std::find(forms.longForms.begin(), forms.longForms.end(), "--" + name) ==
        forms.longForms.end())
      misses.push_back("--" + name);
    misses.push_back("---" + name);
    for (const std::string& miss : misses) {
      SCOPED_TRACE("[" + miss + "]");
      const TServiceCommandLine parsed = platform::ParseServiceCommandLine({miss});
      EXPECT_EQ(parsed.action, TServiceCommandLine::Error);
      EXPECT_EQ(parsed.error, "unknown argument '" + miss + "'");
    }
  }
}

// The real program: it prints the usage, and every help and version form
// that usage shows gives the usage or the version, exit status 0, and
// touches nothing.
TEST(UsageForms, TheProgramAnswersEveryHelpAndVersionForm) {
  testsupport::TempDir data, out;
  TServiceProcess help(data.path(), out.path(), {"--help"});
  ASSERT_EQ(help.Wait(), 0);
  const std::string usage = help.Out();
  const TUsageForms forms = FormsOf(usage);
  ASSERT_FALSE(forms.names.empty()) << usage;
  int checked = 0;
  for (const std::string& name : forms.names) {
    if (kActions.count(name) == 0) continue;  // the test above fails for it
    const TServiceCommandLine::TAction action = kActions.at(name);
    if (action != TServiceCommandLine::Help && action != TServiceCommandLine::Version) continue;
    for (const std::string& form : FormsOfName(forms, name)) {
      SCOPED_TRACE(form);
      TServiceProcess run(data.path(), out.path(), {form});
      ASSERT_TRUE(run.spawned);
      EXPECT_EQ(run.Wait(), 0) << run.Err();
      EXPECT_EQ(run.Err(), "");
      EXPECT_EQ(run.Out(), action == TServiceCommandLine::Help
                               ? usage
                               : "Purgewaysvr " + platform::GetVersionInfo() + "\n");
      ++checked;
    }
  }
  EXPECT_GE(checked, 16);
  EXPECT_TRUE(fs::is_empty(data.path()));
}

// The install switches in every form shown, against a temporary unit folder.
TEST(UsageForms, EveryInstallFormInstallsAndEveryUninstallFormRemoves) {
  testsupport::TempDir temp;
  const std::string units = temp.file("units");
  fs::create_directories(units);
  chmod(temp.path().c_str(), 0755);
  const auto run = [&](std::vector<std::string> args, std::string& out) {
    platform::TServiceInstallOptions options;
    options.unitFolder = units;
    options.programPath = "/usr/bin/true";
    options.systemdRunning = [] { return false; };
    const TAppRunResult result = RunServiceApp(std::move(args), options);
    out = result.out;
    EXPECT_EQ(result.err, "");
    return result.status;
  };
  const TUsageForms forms = ProgramForms();
  const std::vector<std::string> installs = FormsOfName(forms, "install");
  const std::vector<std::string> uninstalls = FormsOfName(forms, "uninstall");
  const std::vector<std::string> silents = FormsOfName(forms, "silent");
  ASSERT_EQ(installs.size(), uninstalls.size());
  ASSERT_GE(installs.size(), 6u);
  const std::string unit = units + "/purgewayservice.service";
  for (size_t i = 0; i < installs.size(); ++i) {
    SCOPED_TRACE(installs[i] + " then " + uninstalls[i]);
    std::string out;
    EXPECT_EQ(run({installs[i]}, out), 0);
    EXPECT_EQ(out, "Service installed successfully\n");
    EXPECT_TRUE(fs::exists(unit));
    const std::string silent = silents[i % silents.size()];
    EXPECT_EQ(run({uninstalls[i], silent}, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists(unit));
  }
}

}  // namespace
}  // namespace servicetest
