#pragma once
// The windows QuendrelScreens renders. Each window is one line in the screens
// file of its feature (tests/manager/screens/<feature>Screens.cpp):
//
//   TScreen ConfigEdit("ConfigEdit", [](int language) { return Window<TfmConfigEdit>(nullptr, language); });
//
// The maker builds the window in the given language (1..5), filled with
// whatever sample data shows it best; it is shown, rendered into DIR/<name>.png
// at its own size and freed. A maker may write the settings file first
// (ConfigFilePath() lies in a scratch folder).
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TScreen {
public:
  using TMaker = std::function<std::unique_ptr<QWidget>(int language)>;
  TScreen(std::string name, TMaker maker);

  struct TEntry {
    std::string Name;
    TMaker Maker;
  };
  // Every window, in name order.
  static std::vector<TEntry> All();
};

template <typename TWindow, typename... TArgs> std::unique_ptr<QWidget> Window(TArgs &&...args) {
  return std::make_unique<TWindow>(std::forward<TArgs>(args)...);
}
