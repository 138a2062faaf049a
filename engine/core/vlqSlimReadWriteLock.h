#pragma once
// A reader-writer lock: many readers or one writer. Not recursive, and a reader
// must not upgrade to writer. Held with std::shared_lock to read and
// std::unique_lock to write.
#include <cstdint>
#include <shared_mutex>

enum TMultiReadSingleWriteState : uint8_t { mrswUnlocked = 0, mrswReadLock = 1, mrswWriteLock = 2 };

class IMultiReadSingleWrite {
public:
  virtual ~IMultiReadSingleWrite() = default;
  virtual void BeginRead() = 0;
  virtual bool TryBeginRead() = 0;
  virtual void EndRead() = 0;
  virtual void BeginWrite() = 0;
  virtual bool TryBeginWrite() = 0;
  virtual void EndWrite() = 0;
};

class TvlqSlimReadWriteLock : public IMultiReadSingleWrite {
public:
  void BeginRead() override { FSRWLock.lock_shared(); }
  bool TryBeginRead() override { return FSRWLock.try_lock_shared(); }
  void EndRead() override { FSRWLock.unlock_shared(); }
  void BeginWrite() override { FSRWLock.lock(); }
  bool TryBeginWrite() override { return FSRWLock.try_lock(); }
  void EndWrite() override { FSRWLock.unlock(); }

  // The standard lock names, so std::unique_lock and std::shared_lock serve.
  void lock() { BeginWrite(); }
  bool try_lock() { return TryBeginWrite(); }
  void unlock() { EndWrite(); }
  void lock_shared() { BeginRead(); }
  bool try_lock_shared() { return TryBeginRead(); }
  void unlock_shared() { EndRead(); }

  // A probe whose answer may be stale as soon as it is given.
  TMultiReadSingleWriteState State() {
    if (FSRWLock.try_lock()) {
      FSRWLock.unlock();
      return mrswUnlocked;
    }
    if (FSRWLock.try_lock_shared()) {
      FSRWLock.unlock_shared();
      return mrswReadLock;
    }
    return mrswWriteLock;
  }

private:
  std::shared_mutex FSRWLock;
};
