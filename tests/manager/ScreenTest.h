#pragma once
// The tests that walk every window QuendrelScreens renders, one test per window:
//
//   class WindowXTest : public TScreenTest {};
//   TEST_P(WindowXTest, ...) { TScreen::TEntry screen = Screen(); ... }
//   INSTANTIATE_TEST_SUITE_P(Windows, WindowXTest, ::testing::ValuesIn(TScreenTest::Names()),
//                            TScreenTest::TestName);
#include "GuiTest.h"
#include "app/RunningService.h"
#include "screens/Screens.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

class TScreenTest : public TGuiTest, public ::testing::WithParamInterface<std::string> {
public:
  // Every window's name, in name order.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto &screen : TScreen::All())
      names.push_back(screen.Name);
    return names;
  }
  // The window's name as a test name: letters and digits, '_' for the rest.
  static std::string TestName(const ::testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    for (char &c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)))
        c = '_';
    return name;
  }

protected:
  // The window this test is about (no maker when the name is unknown).
  TScreen::TEntry Screen() const {
    TScreen::TEntry screen;
    for (auto &entry : TScreen::All())
      if (entry.Name == GetParam())
        screen = entry;
    return screen;
  }

  TScopedRunningService FService; // the main window's start-up checks ask nobody
};
