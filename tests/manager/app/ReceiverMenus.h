#pragma once
// The receiver submenus as the engine command tests read them, and the window
// parts those tests give the commands.
#include "manager/app/EndpointCommands.h"
#include "manager/services/QtText.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace receivermenus {

inline std::vector<std::string> Captions(const QMenu &menu) {
  std::vector<std::string> out;
  for (const QAction *item : menu.actions())
    out.push_back(S(item->text()));
  return out;
}

// The item of that tag (-2 all receivers, -1 selected receivers, else the index).
inline QAction *Item(const QMenu &menu, int tag) {
  for (QAction *item : menu.actions())
    if (item->data().toInt() == tag)
      return item;
  return nullptr;
}

// A window with the grid's Send To and Export submenus and the Create Batch Job
// command; Parts() is the commands' view of it, in English.
struct TWindowParts {
  QWidget Window;
  QMenu SendTo{"Send To"}, Export{"Export"};
  QAction BatchJob{"Create Batch Job"};

  TEndpointCommands::TWindow Parts(std::function<std::vector<const TBaseSysLogMessage *>()> selected) {
    TEndpointCommands::TWindow window;
    window.Window = &Window;
    window.SendTo = &SendTo;
    window.Export = &Export;
    window.BatchJob = &BatchJob;
    window.LanguageID = [] { return 1; };
    window.SelectedMessages = std::move(selected);
    return window;
  }
};

} // namespace receivermenus
