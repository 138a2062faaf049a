#include "manager/app/ManagerApplication.h"

#include "foundation/FileLogger.h"
#include "manager/app/MainWindow.h"
#include "manager/services/MyConfig.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>
#include <filesystem>
#include <system_error>

int RunManager(int argc, char **argv) {
  std::error_code ec;
  std::filesystem::create_directories(TQuestroConfig::ConfigFolder(), ec);
  if (ec)
    std::fprintf(stderr, "Cannot create the settings folder %s: %s\n", TQuestroConfig::ConfigFolder().c_str(),
                 ec.message().c_str());
  SetConfigFilePath(TQuestroConfig::ConfigFolder() + "/QuestroConfig.xml");

  QApplication app(argc, argv);
  int result = 0;
  {
    TfmMain window;
    window.show();
    result = app.exec();
  }
  // The update check may still be running; its last line goes out through the
  // callback before the logger closes, never into a log file.
  QThreadPool::globalInstance()->waitForDone();
  TFileLogger::CloseLog();
  return result;
}
