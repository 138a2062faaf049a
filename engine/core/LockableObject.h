#pragma once
// An object with its own recursive lock; the base of the engine's shared message
// queue and of the running-batch list. lock() and unlock() let the standard
// guards hold it (std::lock_guard<TLockableObject>).
#include <mutex>

class TLockableObject {
public:
  TLockableObject() = default;
  virtual ~TLockableObject() = default;
  TLockableObject(const TLockableObject &) = delete;
  TLockableObject &operator=(const TLockableObject &) = delete;

  void Lock() { FCriticalSection.lock(); }
  void Unlock() { FCriticalSection.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return FCriticalSection.try_lock(); }

protected:
  std::recursive_mutex FCriticalSection;
};
