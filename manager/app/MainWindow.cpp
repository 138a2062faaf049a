#include "manager/app/MainWindow.h"

#include "manager/services/AnswerService.h"
#include "manager/services/StringTable.h"
#include "manager/services/UpdateCheck.h"

#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "manager/services/MyConfig.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include <QShowEvent>
#include <cstdio>

TfmMain::TfmMain(QWidget *owner) : QMainWindow(owner) {
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QStringLiteral("Quendrel Manager"));
  resize(1234, 788);
  // The manager writes no log file: every line goes to a callback. Until the
  // log pane lands the lines go to the standard error stream.
  TFileLogger::SetFileLogLevel(ConfigLogLevel(),
                               [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); });
}

int TfmMain::ConfigLogLevel() {
  try {
    TQuestroConfig config;
    config.LoadConfig();
    return config.LogLevel;
  } catch (const std::exception &) {
    return LOG_DEBUG;
  }
}

TfmMain::~TfmMain() = default;

void TfmMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (FShown)
    return;
  FShown = true;
  CheckForNewVersion();
}

void TfmMain::CheckForNewVersion() {
  const std::string site = TUpdateCheck::SiteFromEnvironment();
  if (site.empty())
    return;
  QPointer<TfmMain> self(this);
  TUpdateCheck::Start(site, TBuildVersion::Current(), [self](const TBuildVersion &remote) {
    // The only thing that crosses back to the GUI thread. The application object
    // outlives the window, and the window is looked at only there, so a window
    // that is gone by then simply misses the news.
    QMetaObject::invokeMethod(
        qApp,
        [self, remote] {
          if (self)
            self->WMNewVersion(remote.Major, remote.Minor, remote.Release, remote.Build);
        },
        Qt::QueuedConnection);
  });
}

void TfmMain::WMNewVersion(quint32 major, quint32 minor, quint32 release, quint32 build) {
  TBuildVersion version{major, minor, release, build};
  TAnswerService::Current().ShowInformation(
      this, TUpdateCheck::NewVersionText(FLanguageID, version, TUpdateCheck::SiteFromEnvironment()));
}
