#include "platform/service/thread.h"

#include <chrono>

namespace platform {

TThread::TThread(bool createSuspended) {
  if (!createSuspended) Start();
}

TThread::~TThread() { TerminateAndWait(); }

void TThread::Start() {
  std::lock_guard<std::mutex> lock(fJoinMutex);
  if (fStarted) return;
  fStarted = true;
  fThread = std::thread([this] { Run(); });
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    fFatal = std::current_exception();
  }
  fFinished = true;
}

void TThread::Terminate() {
  {
    // Set under the mutex so a sleeper cannot miss the wake-up between its
    // check and its wait.
    std::lock_guard<std::mutex> lock(fMutex);
    fTerminated = true;
  }
  fWake.notify_all();
}

void TThread::WaitFor() {
  std::lock_guard<std::mutex> lock(fJoinMutex);
  if (!fThread.joinable()) return;
  if (fThread.get_id() == std::this_thread::get_id()) {
    fThread.detach();  // waiting for oneself would never end
    return;
  }
  fThread.join();
}

bool TThread::SleepUnlessTerminated(unsigned msecs) {
  std::unique_lock<std::mutex> lock(fMutex);
  return !fWake.wait_for(lock, std::chrono::milliseconds(msecs),
                         [this] { return fTerminated.load(); });
}

}  // namespace platform
