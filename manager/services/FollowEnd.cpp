/*
 * Two signals of the vertical scroll bar drive the following: a changed range moves the bar to its
 * new end, and a moved bar decides whether following goes on.
 */
#include "manager/services/FollowEnd.h"

#include <QPlainTextEdit>
#include <QScrollBar>

TFollowEnd::TFollowEnd(QPlainTextEdit *memo) : QObject(memo), FMemo(memo) {
  QScrollBar *bar = memo->verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
    if (FFollows)
      bar->setValue(maximum);
  });
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    if (!FChanging)
      FFollows = value >= bar->maximum();
  });
}

void TFollowEnd::Follow() {
  FFollows = true;
  QScrollBar *bar = FMemo->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TFollowEnd::Change(const std::function<void()> &change) {
  QScrollBar *bar = FMemo->verticalScrollBar();
  QScrollBar *across = FMemo->horizontalScrollBar();
  const int line = bar->value();
  const int column = across->value();
  // Set until the place is restored, so that a jump to the top inside change() does not end the
  // following through the valueChanged handler.
  FChanging = true;
  change();
  if (FFollows) {
    bar->setValue(bar->maximum());
  } else {
    bar->setValue(line);
    across->setValue(column);
  }
  FChanging = false;
}
