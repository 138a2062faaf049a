#include "manager/app/LogReceptionThread.h"

namespace {

// The thread Forward delivers to. The lock is held while a line is appended, so
// Stop cannot free the thread under a logger thread that is still appending.
// Never destroyed: the logger may deliver lines while the process exits.
std::mutex &CurrentLock() {
  static auto *lock = new std::mutex;
  return *lock;
}
TLogReceptionThread *Current = nullptr;

} // namespace

TLogReceptionThread::~TLogReceptionThread() { Stop(); }

void TLogReceptionThread::Start() {
  if (FThread.joinable())
    return;
  FThread = std::thread([this] { Execute(); });
  std::lock_guard<std::mutex> guard(CurrentLock());
  Current = this;
}

void TLogReceptionThread::Stop() {
  {
    std::lock_guard<std::mutex> guard(CurrentLock());
    if (Current == this)
      Current = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(FLock);
    FFinish = true;
  }
  FWake.notify_all();
  if (FThread.joinable())
    FThread.join();
}

void TLogReceptionThread::AddLog(const std::string &line) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FList.push_back(line);
    FLogPending = true;
  }
  FWake.notify_one();
}

void TLogReceptionThread::Forward(const std::string &line) {
  std::lock_guard<std::mutex> guard(CurrentLock());
  if (Current)
    Current->AddLog(line);
}

void TLogReceptionThread::Execute() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FFinish || FLogPending; });
      // Finishing comes first: what is still listed then is dropped.
      if (FFinish)
        return;
      FLogPending = false;
    }
    ProcessLogList();
  }
}

void TLogReceptionThread::ProcessLogList() {
  std::vector<std::string> taken;
  {
    std::lock_guard<std::mutex> guard(FLock);
    taken.swap(FList);
  }
  // Lines that arrive from here on collect in the fresh list and mark the list
  // pending again, so none waits for a later line to be handed over.
  if (!taken.empty() && FLogWriteProc)
    FLogWriteProc(std::move(taken));
}
