// main() of the manager's test executables: a QApplication on the offscreen
// platform, and a private settings and data folder for the whole process so
// that no test touches the user's own form keys or settings file.
#include "LogCapture.h"
#include "QtLeakSuppressions.h"
#include "TestSupport.h"

#include "foundation/FileLogger.h"
#include "manager/app/LogReceptionThread.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testsupport::TempDir home;
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  setenv("QUENDREL_DATA_DIR", (home.path() / "data").c_str(), 1);
  // Like the manager: every log line goes to a callback, none to a file; the
  // capture keeps it and hands it on to the main window's log pane while one exists.
  TLogCapture::ForwardTo(&TLogReceptionThread::Forward);
  TLogCapture::Instance();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  TFileLogger::CloseLog();
  return result;
}
