#pragma once
// The manager's main window. Until its ribbon, grid and log pane land it is an
// empty window titled "Quendrel Manager" that runs the once-per-start update
// check and tells the operator about a newer version.
#include "manager/services/BuildVersion.h"

#include <QMainWindow>

class TfmMain : public QMainWindow {
  Q_OBJECT

public:
  explicit TfmMain(QWidget *owner = nullptr);
  ~TfmMain() override;

  int LanguageID() const { return FLanguageID; }

  // The log level of a freshly loaded settings file; 5 when it cannot be read.
  static int ConfigLogLevel();

  // Starts the update check on the thread pool and returns at once. Does
  // nothing when no update site is configured ($QUENDREL_UPDATE_URL).
  void CheckForNewVersion();

public slots:
  // Runs on the GUI thread when the check found a newer version.
  void WMNewVersion(quint32 major, quint32 minor, quint32 release, quint32 build);

protected:
  void showEvent(QShowEvent *event) override;

private:
  int FLanguageID = 1;
  bool FShown = false;
};
