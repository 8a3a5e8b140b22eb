/*
 * Runs a delivery loop: posted messages queue in fPosted and enabled timers keep their next due
 * time in fDue, both guarded by fLock. TakeOne picks one unit of work under the lock, preferring
 * any posted message over the earliest due timer, and Deliver runs it with the lock released,
 * sending a std::exception to the handler. Run sleeps on fWake until Post, Quit or Arm notify it
 * or the nearest due time comes. ProcessDue drains the same work for a given time without waiting.
 */
#include "platform/service/message_loop.h"

#include <time.h>

#include <chrono>

#include "platform/service/timer.h"

namespace platform {
namespace {

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole milliseconds, with the nanoseconds cut down: 2 s and 345678901 ns give 2345.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

TMessageLoop::TMessageLoop(TMonotonicSource monotonic)
    : fMonotonic(monotonic ? std::move(monotonic) : TMonotonicSource(MonotonicMs)) {}

TMessageLoop::~TMessageLoop() = default;

TMessageLoop& TMessageLoop::Main() {
  static TMessageLoop loop;
  return loop;
}

int64_t TMessageLoop::NowMs() const { return fMonotonic(); }

void TMessageLoop::Post(std::function<void()> message) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    fPosted.push_back(std::move(message));
  }
  fWake.notify_all();
}

void TMessageLoop::Quit() {
  {
    std::lock_guard<std::mutex> lock(fLock);
    fQuit = true;
  }
  fWake.notify_all();
}

void TMessageLoop::ClearQuit() {
  std::lock_guard<std::mutex> lock(fLock);
  fQuit = false;
}

bool TMessageLoop::QuitRequested() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fQuit;
}

void TMessageLoop::SetExceptionHandler(TExceptionHandler handler) {
  std::lock_guard<std::mutex> lock(fLock);
  fOnException = std::move(handler);
}

void TMessageLoop::Arm(TTimer* timer, int64_t intervalMs) {
  int64_t now = fMonotonic();
  {
    std::lock_guard<std::mutex> lock(fLock);
    fDue[timer] = now + intervalMs;
  }
  fWake.notify_all();
}

void TMessageLoop::Disarm(TTimer* timer) {
  std::lock_guard<std::mutex> lock(fLock);
  fDue.erase(timer);
}

bool TMessageLoop::TakeOne(int64_t nowMs, std::function<void()>& work) {
  std::lock_guard<std::mutex> lock(fLock);
  if (!fPosted.empty()) {
    work = std::move(fPosted.front());
    fPosted.pop_front();
    return true;
  }
  TTimer* earliest = nullptr;
  int64_t earliestDue = 0;
  // Of the timers due by nowMs, the smallest due time wins; on a tie the first in the map's
  // pointer order stays.
  for (auto& [timer, due] : fDue) {
    if (due <= nowMs && (!earliest || due < earliestDue)) {
      earliest = timer;
      earliestDue = due;
    }
  }
  if (!earliest) return false;
  // Periodic until disabled; a handler that re-enables its timer restarts the
  // interval from its own end instead.
  fDue[earliest] = nowMs + earliest->Interval();
  work = [earliest] { earliest->Fire(); };
  return true;
}

void TMessageLoop::Deliver(const std::function<void()>& work) {
  fDeliveries.fetch_add(1, std::memory_order_relaxed);
  try {
    work();
  } catch (const std::exception& e) {
    TExceptionHandler handler;
    {
      std::lock_guard<std::mutex> lock(fLock);
      handler = fOnException;
    }
    if (handler) handler(e);
  }
}

int64_t TMessageLoop::ProcessDue(int64_t nowMs) {
  std::function<void()> work;
  while (TakeOne(nowMs, work)) {
    Deliver(work);
    work = nullptr;
  }
  std::lock_guard<std::mutex> lock(fLock);
  int64_t wait = -1;
  for (auto& entry : fDue) {
    // An overdue timer counts as 0 rather than negative: due at 1000 with nowMs 1200 gives 0.
    int64_t left = entry.second > nowMs ? entry.second - nowMs : 0;
    if (wait < 0 || left < wait) wait = left;
  }
  return wait;
}

void TMessageLoop::Run() {
  for (;;) {
    std::function<void()> work;
    if (TakeOne(fMonotonic(), work)) {
      Deliver(work);
      std::lock_guard<std::mutex> lock(fLock);
      // Quit is read only between deliveries, so a request never cuts one short.
      if (fQuit) return;
      continue;
    }
    std::unique_lock<std::mutex> lock(fLock);
    if (fQuit) return;
    // A message posted after TakeOne already notified, so waiting now would miss it until the next
    // wake.
    if (!fPosted.empty()) continue;
    int64_t now = fMonotonic();
    int64_t wait = -1;
    for (auto& entry : fDue) {
      int64_t left = entry.second > now ? entry.second - now : 0;
      if (wait < 0 || left < wait) wait = left;
    }
    // A wait of 0 means a timer is already due: go round again without sleeping.
    if (wait < 0)
      fWake.wait(lock);
    else if (wait > 0)
      fWake.wait_for(lock, std::chrono::milliseconds(wait));
  }
}

}  // namespace platform
