#include "manager/app/ManagerApplication.h"

#include "foundation/FileLogger.h"
#include "manager/app/LogReceptionThread.h"
#include "manager/app/MainWindow.h"
#include "manager/services/AnswerService.h"
#include "manager/services/MyConfig.h"
#include "manager/services/StringTable.h"

#include <QSocketNotifier>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT (a session ending, a service manager, Ctrl+C) close the
// main window as its close box does, so its state is saved, but without asking
// about unsaved changes: nobody may be there to answer. The handler only
// writes one byte; the GUI thread does the rest.
int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(SignalPipe[0], &byte, 1);
}

void CloseOnSignals(TfmMain &window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0)
    return;
  auto *notifier = new QSocketNotifier(SignalPipe[1], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char bytes[16];
    while (::read(SignalPipe[1], bytes, sizeof bytes) > 0) {
    }
    window.CloseWithoutAsking();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

TManagerApplication::TManagerApplication(int &argc, char **argv) : QApplication(argc, argv) {
  setApplicationDisplayName(QString::fromLatin1(ProductName));
}

bool TManagerApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception &e) {
    LogError(e.what());
    TAnswerService::Current().ShowError(activeWindow(), e.what());
  } catch (...) {
    TAnswerService::Current().ShowError(
        activeWindow(),
        TStringTable::RowOr(1, UnknownFailureRow, "The command failed for an unknown reason."));
  }
  return false;
}

int RunManager(int argc, char **argv) {
  // The manager writes no log file: from the first line on, the logger hands
  // every line to the main window's log pane (and drops it while there is none).
  TFileLogger::SetFileLogLevel(LOG_NONE, &TLogReceptionThread::Forward);

  const std::string folder = TQuestroConfig::ConfigFolder();
  const TSettingsFilePreparation prepared = PrepareSettingsFile(folder, TQuestroConfig::CommonConfigFolder());
  if (!prepared.Problem.empty())
    std::fprintf(stderr, "%s\n", prepared.Problem.c_str());
  SetConfigFilePath(folder + "/QuestroConfig.xml");

  TManagerApplication app(argc, argv);
  int result = 0;
  {
    TfmMain window;
    // The log pane exists from here on.
    if (!prepared.Problem.empty())
      LogError(prepared.Problem);
    if (!prepared.ReadFrom.empty())
      LogInfo("Settings taken over from %s into %s; that file stays as it is.", prepared.ReadFrom,
              ConfigFilePath());
    CloseOnSignals(window);
    window.show();
    result = app.exec();
  }
  // With the window gone a signal ends the program again.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  // The update check may still be running; its last line goes out through the
  // callback (and is dropped, the window being gone) before the logger closes.
  QThreadPool::globalInstance()->waitForDone();
  TFileLogger::CloseLog();
  return result;
}
