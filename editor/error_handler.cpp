/*
 * Turns a caught exception into one message string and passes it to a single process-wide handler,
 * or to a modal error box when none is installed. HandleException is the entry point:
 * ExceptionMessage picks the text, then the installed handler or ShowErrorBox runs. The box takes
 * its caption from the executable's name and its text from ErrorBoxText. SetErrorHandler and
 * HandleException share the handler through one function-local static.
 */
#include "editor/error_handler.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>
#include <cctype>

#include "platform/rtl/exceptions.h"

namespace editor {
namespace {

// A function-local static is built on first use, so the handler exists before any caller needs it.
TErrorHandler& InstalledHandler() {
  static TErrorHandler handler;
  return handler;
}

}  // namespace

std::string ErrorBoxText(const std::string& message) {
  // A multi-byte UTF-8 character ends in a byte above 0x7F, which compares
  // above "." just as the character itself would.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string ApplicationTitleFromPath(const std::string& executablePath) {
  std::string name = executablePath;
  if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (auto dot = name.find('.'); dot != std::string::npos) name.erase(dot);
  // Starting at 1 leaves the first character's case alone: "/opt/bin/PURGEWAY.Editor" becomes
  // "PURGEWAY" and then "Purgeway".
  for (size_t i = 1; i < name.size(); ++i)
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  return name;
}

std::string ApplicationTitle() {
  return ApplicationTitleFromPath(QCoreApplication::applicationFilePath().toStdString());
}

std::string ExceptionMessage(const std::exception_ptr& error) {
  try {
    // Rethrowing lets the catch clauses sort by type; the first clause that matches wins.
    std::rethrow_exception(error);
  } catch (const platform::Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

void SetErrorHandler(TErrorHandler handler) { InstalledHandler() = std::move(handler); }

void HandleException(const std::exception_ptr& error) {
  std::string message = ExceptionMessage(error);
  // A handler or error box that throws is swallowed here, so HandleException itself never throws.
  try {
    if (InstalledHandler())
      InstalledHandler()(message);
    else
      ShowErrorBox(message);
  } catch (...) {
    // The handler of last resort has nowhere to pass its own failure to.
  }
}

void ShowErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(ApplicationTitle()),
                  QString::fromStdString(ErrorBoxText(message)), QMessageBox::Ok);
  box.exec();
}

}  // namespace editor
