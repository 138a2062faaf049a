// The register of the manager's windows that each screens file adds to.
#include "Screens.h"

#include <algorithm>

namespace {

std::vector<TScreen::TEntry> &Entries() {
  static std::vector<TScreen::TEntry> entries;
  return entries;
}

} // namespace

TScreen::TScreen(std::string name, TMaker maker) { Entries().push_back({std::move(name), std::move(maker)}); }

std::vector<TScreen::TEntry> TScreen::All() {
  auto all = Entries();
  std::sort(all.begin(), all.end(), [](const TEntry &a, const TEntry &b) { return a.Name < b.Name; });
  return all;
}
