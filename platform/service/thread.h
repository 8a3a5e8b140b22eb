#pragma once
// A thread object: a subclass overrides Execute, which runs on a thread of
// its own once Start is called. Terminate only raises a flag (and wakes
// SleepUnlessTerminated); Execute looks at Terminated and returns. The
// destructor terminates and waits, so a thread object never outlives the
// work it runs. An exception that escapes Execute is kept and can be read
// with FatalException after WaitFor.
//
// A subclass whose Execute uses its own members must call WaitFor (or
// TerminateAndWait) in its own destructor, before those members go.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {

class TThread {
 public:
  // With createSuspended false the thread starts at once, before a subclass
  // is fully built: subclasses pass true and call Start themselves.
  explicit TThread(bool createSuspended = true);
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts Execute once; later calls do nothing.
  void Start();
  // Any thread; returns at once.
  void Terminate();
  // Waits until Execute has returned (at once if it never started).
  void WaitFor();
  void TerminateAndWait() {
    Terminate();
    WaitFor();
  }

  bool Terminated() const { return fTerminated.load(); }
  // For blocking calls that poll it, such as the TCP client's waits.
  const std::atomic<bool>& TerminatedFlag() const { return fTerminated; }
  bool Finished() const { return fFinished.load(); }
  std::exception_ptr FatalException() const { return fFatal; }

 protected:
  virtual void Execute() = 0;
  // Waits `msecs` of real time, or less when Terminate is called; returns
  // false when it was cut short by Terminate.
  bool SleepUnlessTerminated(unsigned msecs);

 private:
  void Run();

  std::thread fThread;
  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fFinished{false};
  std::exception_ptr fFatal;
  std::mutex fJoinMutex;  // guards fThread and fStarted
  bool fStarted = false;
  std::mutex fMutex;  // pairs with fWake
  std::condition_variable fWake;
};

}  // namespace platform
