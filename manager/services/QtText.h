#pragma once
// Text at the widgets' edge: the manager keeps UTF-8 in std::string and turns it
// into QString only where a widget shows it.
#include <QString>

#include <string>

inline QString Q(const std::string &text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string S(const QString &text) { return text.toStdString(); }
