#pragma once
// Program start of QuendrelManager: the settings folder exists and the settings
// file's path is set before any window is created; then the main window runs
// until it closes.
#include <QApplication>

// The manager's application object. An exception that a command lets escape
// into the event loop ends in the error box instead of ending the program.
class TManagerApplication : public QApplication {
  Q_OBJECT

public:
  // The name every window and box of the program carries: the main window's
  // caption, and the title the window system gives a box that has none of its
  // own (the executable's name otherwise).
  static constexpr const char *ProductName = "Quendrel Manager";

  TManagerApplication(int &argc, char **argv);
  bool notify(QObject *receiver, QEvent *event) override;
};

int RunManager(int argc, char **argv);
