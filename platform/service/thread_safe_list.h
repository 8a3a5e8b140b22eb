#pragma once
// TIdThreadSafeList: a list behind its own lock. LockList hands out the list
// with the lock held until UnlockList; the other operations lock for their
// own duration. The lock is re-entrant for the thread that holds it.
// The list stores the values; for object pointers it owns nothing.
#include <algorithm>
#include <vector>

#include "platform/service/critical_section.h"

namespace platform {

template <typename T>
class TIdThreadSafeList {
 public:
  // Every LockList must be matched by one UnlockList on the same thread.
  std::vector<T>& LockList() {
    fLock.Acquire();
    return fList;
  }
  void UnlockList() { fLock.Release(); }

  void Add(const T& aItem) {
    std::lock_guard<TCriticalSection> lock(fLock);
    fList.push_back(aItem);
  }
  // Removes the first entry equal to aItem, if any.
  void Remove(const T& aItem) {
    std::lock_guard<TCriticalSection> lock(fLock);
    auto it = std::find(fList.begin(), fList.end(), aItem);
    if (it != fList.end()) fList.erase(it);
  }
  void Clear() {
    std::lock_guard<TCriticalSection> lock(fLock);
    fList.clear();
  }
  bool IsEmpty() {
    std::lock_guard<TCriticalSection> lock(fLock);
    return fList.empty();
  }
  int Count() {
    std::lock_guard<TCriticalSection> lock(fLock);
    return static_cast<int>(fList.size());
  }

 private:
  TCriticalSection fLock;
  std::vector<T> fList;
};

}  // namespace platform
