#pragma once
// The captions of the main window's large ribbon buttons. A button's hint and
// its name for assistive technologies are the caption as it stands; the text it
// shows is the caption broken at blanks over as few lines as let each ribbon tab
// fit the window's width: a short caption stays on one line, a long one takes
// two, and where a language's captions would still not fit, the widest buttons
// take three or four lines instead of being cut. The breaks follow the ribbon's
// width as the window is resized.
#include <QHash>
#include <QObject>
#include <QString>

class QTabWidget;
class QToolButton;

class TRibbonCaptions : public QObject {
  Q_OBJECT

public:
  // Lays out the captions of the buttons on the ribbon's pages; owned by the ribbon.
  explicit TRibbonCaptions(QTabWidget *ribbon);

  void SetCaption(QToolButton *button, const QString &caption);
  // Breaks every caption again for the ribbon's current width.
  void Fit();

  // The caption over the given number of lines, broken at blanks so that its
  // widest line is as narrow as it can be in the button's font.
  static QString Broken(const QToolButton &button, const QString &caption, int lines);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FitPage(QWidget *page, int width);

  QTabWidget *FRibbon;
  QHash<QToolButton *, QString> FCaptions;
  int FFittedWidth = -1;
  bool FFitting = false;
};
