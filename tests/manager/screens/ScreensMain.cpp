// QuendrelScreens DIR [LANGUAGE]: renders every window of the manager offscreen
// in the Fusion style into DIR/<name>.png, for review and for the README.
// Settings, form keys and data go to a scratch folder, never the user's.
#include "QtLeakSuppressions.h"
#include "Screens.h"

#include "manager/services/AnswerService.h"
#include "manager/services/MyConfig.h"

#include "foundation/FileLogger.h"

#include "TestSupport.h"
#include "manager/services/QtText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStyleFactory>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [LANGUAGE 1..5]\n", argv[0]);
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testsupport::TempDir scratch;
  setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
  setenv("QUENDREL_DATA_DIR", (scratch.path() / "data").c_str(), 1);
  setenv("QUENDREL_KEY_FILE", testsupport::WriteTestKeyMaterial(scratch.path()).c_str(), 1);
  SetConfigFilePath((scratch.path() / "QuestroConfig.xml").string());
  // Warnings and worse to the terminal; windows that reach for the engine say so.
  TFileLogger::SetFileLogLevel(LOG_WARN,
                               [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); });

  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Nothing waits for a person: boxes are recorded, choosers cancelled.
  TScopedRecordingAnswers answers;

  const QString dir = QString::fromLocal8Bit(argv[1]);
  const int language = argc > 2 ? std::atoi(argv[2]) : 1;
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  int failures = 0;
  for (const auto &screen : TScreen::All()) {
    try {
      std::unique_ptr<QWidget> window = screen.Maker(language);
      window->show();
      QApplication::setActiveWindow(window.get());
      // Some views draw on a worker thread (PDF pages): give them a moment.
      QElapsedTimer settling;
      settling.start();
      while (settling.elapsed() < 400) {
        QApplication::processEvents();
        QThread::msleep(10);
      }
      const QString file = QDir(dir).filePath(Q(screen.Name) + QStringLiteral(".png"));
      if (!window->grab().save(file))
        throw std::runtime_error("cannot write " + S(file));
      std::printf("%s (%dx%d)\n", file.toLocal8Bit().constData(), window->width(), window->height());
      window->close();
    } catch (const std::exception &e) {
      std::fprintf(stderr, "%s: %s\n", screen.Name.c_str(), e.what());
      ++failures;
    }
  }
  TFileLogger::CloseLog();
  return failures == 0 ? 0 : 1;
}
