#pragma once
// An object with its own recursive lock; the base of the engine's shared message
// queue and of the running-batch list.
#include <mutex>

class TLockableObject {
public:
  TLockableObject() = default;
  virtual ~TLockableObject() = default;
  TLockableObject(const TLockableObject &) = delete;
  TLockableObject &operator=(const TLockableObject &) = delete;

  void Lock() { FCriticalSection.lock(); }
  void Unlock() { FCriticalSection.unlock(); }

protected:
  std::recursive_mutex FCriticalSection;
};

// Holds a lockable object's lock for one scope.
class TLockGuard {
public:
  explicit TLockGuard(TLockableObject &object) : FObject(object) { FObject.Lock(); }
  ~TLockGuard() { FObject.Unlock(); }
  TLockGuard(const TLockGuard &) = delete;
  TLockGuard &operator=(const TLockGuard &) = delete;

private:
  TLockableObject &FObject;
};
