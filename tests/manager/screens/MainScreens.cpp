// The main window.
#include "Screens.h"

#include "manager/app/MainWindow.h"

namespace {

TScreen Main("Main", [](int) { return Window<TfmMain>(); });

} // namespace
