#include "manager/app/ManagerApplication.h"

#include "foundation/FileLogger.h"
#include "manager/app/LogReceptionThread.h"
#include "manager/app/MainWindow.h"
#include "manager/services/AnswerService.h"
#include "manager/services/MyConfig.h"

#include <QThreadPool>

#include <cstdio>
#include <filesystem>
#include <system_error>

TManagerApplication::TManagerApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TManagerApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception &e) {
    LogError(e.what());
    TAnswerService::Current().ShowError(activeWindow(), e.what());
  } catch (...) {
    TAnswerService::Current().ShowError(activeWindow(), "The command failed for an unknown reason.");
  }
  return false;
}

int RunManager(int argc, char **argv) {
  // The manager writes no log file: from the first line on, the logger hands
  // every line to the main window's log pane (and drops it while there is none).
  TFileLogger::SetFileLogLevel(LOG_NONE, &TLogReceptionThread::Forward);

  std::error_code ec;
  std::filesystem::create_directories(TQuestroConfig::ConfigFolder(), ec);
  if (ec)
    std::fprintf(stderr, "Cannot create the settings folder %s: %s\n", TQuestroConfig::ConfigFolder().c_str(),
                 ec.message().c_str());
  SetConfigFilePath(TQuestroConfig::ConfigFolder() + "/QuestroConfig.xml");

  TManagerApplication app(argc, argv);
  int result = 0;
  {
    TfmMain window;
    window.show();
    result = app.exec();
  }
  // The update check may still be running; its last line goes out through the
  // callback (and is dropped, the window being gone) before the logger closes.
  QThreadPool::globalInstance()->waitForDone();
  TFileLogger::CloseLog();
  return result;
}
