/*
 * Runs form handlers under a depth count. The outermost run hands its own error to
 * HandleException, or otherwise the first error parked by a nested run. A nested run parks only
 * the first error.
 */
#include "editor/handler_dispatcher.h"

#include "editor/error_handler.h"

namespace editor {

void THandlerDispatcher::Run(const std::function<void()>& handler) {
  if (fDepth > 0) {
    ++fDepth;
    try {
      handler();
    } catch (...) {
      if (!fPending) fPending = std::current_exception();
    }
    --fDepth;
    return;
  }
  ++fDepth;
  std::exception_ptr error;
  try {
    handler();
  } catch (...) {
    error = std::current_exception();
  }
  --fDepth;
  if (!error) error = fPending;
  fPending = nullptr;
  if (error) HandleException(error);
}

void THandlerDispatcher::RethrowPending() {
  if (!fPending) return;
  std::exception_ptr error = fPending;
  fPending = nullptr;
  std::rethrow_exception(error);
}

}  // namespace editor
