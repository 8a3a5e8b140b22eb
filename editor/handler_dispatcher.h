#pragma once
// Runs the form's handlers so that no exception crosses Qt's event loop or
// its signal code, while errors still travel the way the handlers expect.
//
// A handler started by the user (the outermost one) has its error caught and
// handed to the application-level handler (error_handler.h). A handler that
// runs nested, because another handler changed a control from code, must end
// that outer handler too: its error is parked instead, and the outer code
// picks it up with RethrowPending() right after the control change returns.
//
// User-interface thread only. Not copyable.
#include <exception>
#include <functional>

namespace editor {

class THandlerDispatcher {
 public:
  THandlerDispatcher() = default;
  THandlerDispatcher(const THandlerDispatcher&) = delete;
  THandlerDispatcher& operator=(const THandlerDispatcher&) = delete;

  // Runs `handler`. Outermost: any error goes to HandleException, also one
  // parked by a nested run that nobody picked up. Nested: the first error is
  // parked for RethrowPending.
  void Run(const std::function<void()>& handler);

  // Throws the parked error of a nested handler, if any, and forgets it.
  void RethrowPending();

  bool Running() const { return fDepth > 0; }

 private:
  int fDepth = 0;
  std::exception_ptr fPending;
};

}  // namespace editor
