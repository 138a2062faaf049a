#pragma once
// A plain-text memo that keeps its newest line in view: as text comes in (and
// when the memo lays it out later, on showing or resizing) it stays at the end,
// until the operator scrolls away from it, however (keys, wheel, bar); back at
// the end it follows again. A step that moves nothing (the wheel at the end)
// leaves it following.
#include <QObject>

#include <functional>

class QPlainTextEdit;

class TFollowEnd : public QObject {
public:
  // Following from the start; the memo owns it.
  explicit TFollowEnd(QPlainTextEdit *memo);

  bool Follows() const { return FFollows; }
  // Back to the end, following.
  void Follow();
  // Runs a change of the memo's text: while following, the memo shows the end
  // after it; otherwise the place the operator reads stays, also across a
  // setPlainText that would go back to the top.
  void Change(const std::function<void()> &change);

private:
  QPlainTextEdit *FMemo;
  bool FFollows = true;
  bool FChanging = false; // the memo's scrolling is the change's, not the operator's
};
