#pragma once
// The busy box of a request that runs long (TEndpointCall), as the operator
// meets it: a watcher that notices the box while the request waits, and, when
// asked, leaves it with Cancel or Escape.
#include "manager/services/EndPointCall.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <string>

namespace busybox {

// The busy box on screen, or null.
inline QProgressDialog *Shown() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String(TEndpointCall::BusyBoxName) && widget->isVisible())
      return qobject_cast<QProgressDialog *>(widget);
  return nullptr;
}

// Looks for the busy box every few milliseconds while it lives; with a way to
// leave it, it leaves the box that way as soon as it shows.
class TWatcher {
public:
  enum class TLeave { Stay, CancelButton, Escape };

  explicit TWatcher(TLeave leave = TLeave::CancelButton) : FLeave(leave) {
    FStart = std::chrono::steady_clock::now();
    FPoll.setInterval(20);
    QObject::connect(&FPoll, &QTimer::timeout, [this] { Look(); });
    FPoll.start();
  }

  // How many times a box was found newly shown.
  int Seen() const { return FSeen; }
  // Time from the watcher's start to the first box.
  std::chrono::milliseconds FirstAfter() const { return FFirstAfter; }
  // The texts of the first box.
  std::string Label() const { return FLabel; }
  std::string CancelText() const { return FCancelText; }

private:
  void Look() {
    QProgressDialog *box = Shown();
    if (!box) {
      FWasShown = false;
      return;
    }
    if (FWasShown)
      return;
    FWasShown = true;
    if (FSeen++ == 0) {
      FFirstAfter =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart);
      FLabel = box->findChild<QLabel *>()->text().toStdString();
      FCancelText = box->findChild<QPushButton *>()->text().toStdString();
    }
    if (FLeave == TLeave::CancelButton)
      box->findChild<QPushButton *>()->click();
    else if (FLeave == TLeave::Escape)
      QTest::keyClick(box, Qt::Key_Escape);
  }

  TLeave FLeave;
  QTimer FPoll;
  std::chrono::steady_clock::time_point FStart;
  bool FWasShown = false;
  int FSeen = 0;
  std::chrono::milliseconds FFirstAfter{0};
  std::string FLabel;
  std::string FCancelText;
};

} // namespace busybox
