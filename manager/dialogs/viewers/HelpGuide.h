#pragma once
// The guide window: the getting-started guide (a PDF file beside the manager's
// executable) in a PDF view at page width. Each use of the guide command opens
// another free-standing window; Exit, Escape or the close box closes it and closing
// frees it. It is not localised.
#include <QWidget>

#include <memory>
#include <string>

class QPdfDocument;

namespace Ui {
class TfmHelpGuide;
}

class TfmHelpGuide : public QWidget {
  Q_OBJECT

public:
  // Loads the file; raises std::runtime_error naming it when it cannot be shown.
  explicit TfmHelpGuide(QWidget *owner, const std::string &fileName);
  ~TfmHelpGuide() override;

  // The guide command (with TfmMain::GuideFilePath()): a new window on the file,
  // centred over the main window, shown and left to free itself when closed.
  // Raises like the constructor.
  static TfmHelpGuide *Open(const std::string &fileName, QWidget *mainWindow);
  // Closes every open guide window (the main window does when it closes).
  static void CloseAll();

public slots:
  void btnExitClick();

private:
  std::unique_ptr<Ui::TfmHelpGuide> FForm;
  QPdfDocument *FDocument;
};
