#pragma once
// The receiver submenus as the engine command tests read them.
#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

namespace receivermenus {

inline std::vector<std::string> Captions(const QMenu &menu) {
  std::vector<std::string> out;
  for (const QAction *item : menu.actions())
    out.push_back(item->text().toStdString());
  return out;
}

// The item of that tag (-2 all receivers, -1 selected receivers, else the index).
inline QAction *Item(const QMenu &menu, int tag) {
  for (QAction *item : menu.actions())
    if (item->data().toInt() == tag)
      return item;
  return nullptr;
}

} // namespace receivermenus
