#pragma once
// Carries the manager's log lines from the logger thread to the main window's
// log pane. The logger thread only appends to a list (AddLog); the reception
// thread swaps the list out and hands each batch to LogWriteProc, which posts it
// to the GUI thread without waiting for it. Nothing here ever waits on the GUI
// thread, so the window can stop this thread from its destructor at any moment.
//
// The logger keeps its callback for the life of the process, longer than any
// window; it reaches the thread through Forward, which drops lines while no
// reception thread is registered (before the window exists and after it is gone).
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TLogReceptionThread {
public:
  // Receives the lines of one swap, in the order they were logged. Runs on the
  // reception thread.
  using TLogWriteProc = std::function<void(std::vector<std::string> lines)>;

  TLogReceptionThread() = default;
  ~TLogReceptionThread();
  TLogReceptionThread(const TLogReceptionThread &) = delete;
  TLogReceptionThread &operator=(const TLogReceptionThread &) = delete;

  // Set before Start.
  void SetLogWriteProc(TLogWriteProc proc) { FLogWriteProc = std::move(proc); }

  // Starts the thread and makes it the one Forward delivers to.
  void Start();
  // Stops forwarding to it, ends the thread and waits for it; lines not yet
  // handed over are dropped. Safe to call twice.
  void Stop();

  // Takes one formatted log line (any thread).
  void AddLog(const std::string &line);

  // The logger's callback: hands the line to the running reception thread, or
  // drops it when there is none.
  static void Forward(const std::string &line);

private:
  void Execute();
  void ProcessLogList();

  TLogWriteProc FLogWriteProc;
  std::mutex FLock; // guards FList, FLogPending and FFinish
  std::condition_variable FWake;
  std::vector<std::string> FList;
  bool FLogPending = false;
  bool FFinish = false;
  std::thread FThread;
};
