#pragma once
// A string list and an integer that several threads share, each behind a
// lock of its own. The list is a queue-friendly deque: Lock returns it with
// the lock held until Unlock, so a caller can check, add or take in one step.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace platform {

class TIdThreadSafeStringList {
 public:
  using TList = std::deque<std::string>;

  // REQUIRES: every Lock is followed by Unlock on the same thread.
  TList& Lock() {
    fMutex.lock();
    return fList;
  }
  void Unlock() { fMutex.unlock(); }

  void Add(const std::string& s) {
    std::lock_guard<std::mutex> lock(fMutex);
    fList.push_back(s);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(fMutex);
    fList.clear();
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fList.size();
  }

 private:
  std::mutex fMutex;
  TList fList;
};

// Unlocks on every way out of a scope.
class TIdThreadSafeStringListLock {
 public:
  explicit TIdThreadSafeStringListLock(TIdThreadSafeStringList& list)
      : fOwner(list), fList(list.Lock()) {}
  ~TIdThreadSafeStringListLock() { fOwner.Unlock(); }
  TIdThreadSafeStringListLock(const TIdThreadSafeStringListLock&) = delete;
  TIdThreadSafeStringListLock& operator=(const TIdThreadSafeStringListLock&) = delete;
  TIdThreadSafeStringList::TList& List() { return fList; }

 private:
  TIdThreadSafeStringList& fOwner;
  TIdThreadSafeStringList::TList& fList;
};

class TIdThreadSafeInteger {
 public:
  explicit TIdThreadSafeInteger(int value = 0) : fValue(value) {}
  int Value() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fValue;
  }
  void SetValue(int value) {
    std::lock_guard<std::mutex> lock(fMutex);
    fValue = value;
  }

 private:
  std::mutex fMutex;
  int fValue;
};

}  // namespace platform
