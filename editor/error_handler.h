#pragma once
// The editor's one application-level error handler. No handler of the form
// catches its own errors; each one runs through THandlerDispatcher, which
// hands the message here. By default the message goes into the standard
// error box; tests install a handler that records the messages instead.
//
// All of it is for the user-interface thread only.
#include <exception>
#include <functional>
#include <string>

namespace editor {

// The text the error box shows: a full stop is appended when the message's
// last character has a code above that of the full stop (a message ending
// in a letter or digit gets one; one ending in ".", ")" or a quote does
// not). Empty stays empty.
std::string ErrorBoxText(const std::string& message);

// The program's title as the error box caption: the executable's file name
// up to its first dot, every letter after the first in lower case.
std::string ApplicationTitleFromPath(const std::string& executablePath);
// The title of the running program (from QCoreApplication's file path).
std::string ApplicationTitle();

// The message of any exception: ours carry their own, others give what().
std::string ExceptionMessage(const std::exception_ptr& error);

using TErrorHandler = std::function<void(const std::string& message)>;

// Installs `handler`; an empty one restores the error box.
void SetErrorHandler(TErrorHandler handler);
// Hands the exception's message to the installed handler. Never throws.
void HandleException(const std::exception_ptr& error);
// The standard error box: the program's title as caption, an error icon,
// OK, and ErrorBoxText of the message. Modal.
void ShowErrorBox(const std::string& message);

}  // namespace editor
