#pragma once
// The hourglass for the length of a scope: long commands show it while they
// work, and it goes back when the scope ends, also through an exception.
// Override cursors stack, so nested guards restore correctly.
#include <QCursor>
#include <QGuiApplication>

class TWaitCursor {
public:
  TWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};
