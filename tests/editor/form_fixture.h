#pragma once
// A settings editor on a fresh settings folder: PROGRAMDATA points at a
// per-test temporary folder, the clock stands still at 2024-03-05 14:07:30,
// the regional settings are pinned (dd/mm/yyyy, "/", ":"), errors are
// recorded instead of shown, and the Browse buttons take their answers from
// a queue instead of a modal dialog.
#include <QtTest>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/error_handler.h"
#include "editor/main_form.h"
#include "platform/dates/fake_clock.h"
#include "platform/dates/locale_formats.h"
#include "platform/text/ini_file.h"
#include "tests/support/temp_dir.h"

namespace editortest {

inline platform::TFormatSettings PinnedFormatSettings() {
  platform::TFormatSettings fs;
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.DateSeparator = "/";
  fs.TimeSeparator = ":";
  return fs;
}

// The lines of a settings file as the editor writes it: CR LF after each.
inline std::string IniText(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

class FormFixture {
 public:
  FormFixture() : fClock(platform::EncodeDateTime(2024, 3, 5, 14, 7, 30, 0)), fScopedClock(fClock) {
    qputenv("PROGRAMDATA", QByteArray::fromStdString(fDir.path()));
    fSavedFormat = platform::FormatSettings();
    platform::FormatSettings() = PinnedFormatSettings();
    editor::SetErrorHandler([this](const std::string& message) { Errors.push_back(message); });
  }
  ~FormFixture() {
    Form.reset();
    editor::SetErrorHandler({});
    platform::FormatSettings() = fSavedFormat;
    qunsetenv("PROGRAMDATA");
  }
  FormFixture(const FormFixture&) = delete;
  FormFixture& operator=(const FormFixture&) = delete;

  std::string Folder() const { return fDir.slash() + "Purgeway/"; }
  std::string SettingsPath() const { return Folder() + "settings.ini"; }
  std::string Temp(const std::string& name) const { return fDir.file(name); }

  // Writes a settings file before start-up, folder included.
  void WriteSettings(const std::string& text) {
    std::filesystem::create_directories(Folder());
    testsupport::WriteFileBytes(SettingsPath(), text);
  }
  bool SettingsExist() const { return std::filesystem::exists(SettingsPath()); }
  void RemoveSettings() { std::filesystem::remove(SettingsPath()); }
  // The file as on disk, without the UTF-8 mark a UTF-8 locale puts first.
  std::string Settings() const {
    std::string bytes = testsupport::ReadFileBytes(SettingsPath());
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    return bytes;
  }
  std::string Value(const std::string& section, const std::string& key) const {
    platform::TMemIniFile ini(SettingsPath());
    return ini.ValueExists(section, key) ? ini.ReadString(section, key, "") : "<absent>";
  }

  editor::TForm1& Start() {
    Form = std::make_unique<editor::TForm1>([this](std::string& directory) {
      if (Answers.empty()) throw std::logic_error("the directory dialog was not expected");
      std::optional<std::string> answer = Answers.front();
      Answers.pop_front();
      DialogStarts.push_back(directory);
      if (!answer) return false;
      directory = *answer;
      return true;
    });
    return *Form;
  }
  // Destroys the form, as closing the window does.
  void Stop() { Form.reset(); }

  // What the user selecting a tab does.
  void SelectTab(int index) { Form->PageControl->setCurrentIndex(index); }

  platform::TFakeClock& Clock() { return fClock; }

  std::vector<std::string> Errors;
  // One answer per Browse click: a path (OK) or nullopt (Cancel).
  std::deque<std::optional<std::string>> Answers;
  std::vector<std::string> DialogStarts;
  std::unique_ptr<editor::TForm1> Form;

 private:
  testsupport::TempDir fDir;
  platform::TFakeClock fClock;
  platform::ScopedClock fScopedClock;
  platform::TFormatSettings fSavedFormat;
};

}  // namespace editortest
