// Every window of the manager (each one QuendrelScreens renders) in each of the
// five languages: wherever the English window shows a caption, the same control
// shows one in the other languages too. A row a window loads that is missing or
// blank in a language, or a control left out of a window's localisation that
// then shows nothing, is found here.
#include "ScreenTest.h"
#include "WindowCaptions.h"

#include <QApplication>

#include <cstdio>
#include <set>
#include <string>

namespace {

using windowcaptions::TCaptions;

// Windows that show the same texts in every language.
const std::set<std::string> NotLocalised = {"HelpGuide"};

class WindowLanguagesTest : public TScreenTest {
protected:
  static TCaptions Captions(const TScreen::TEntry &screen, int language) {
    std::remove(ConfigFilePath().c_str()); // a window that needs settings writes its own
    std::unique_ptr<QWidget> window = screen.Maker(language);
    Show(*window);
    QApplication::processEvents();
    TCaptions captions = windowcaptions::Captions(*window);
    window->close();
    return captions;
  }
};

TEST_P(WindowLanguagesTest, EveryCaptionTheEnglishWindowShowsIsShownInEachLanguage) {
  const TScreen::TEntry screen = Screen();
  ASSERT_TRUE(screen.Maker);
  const TCaptions english = Captions(screen, 1);
  int shown = 0;
  for (const auto &[path, text] : english)
    shown += text.isEmpty() ? 0 : 1;
  EXPECT_GT(shown, 0) << "the English window shows no caption at all";
  for (int language = 2; language <= 5; ++language) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    const TCaptions translated = Captions(screen, language);
    const bool differs = windowcaptions::ExpectShownAsInEnglish(english, translated);
    // A window made without its language (or one that never reads it) shows
    // English throughout.
    if (!NotLocalised.count(GetParam())) {
      EXPECT_TRUE(differs) << "the window shows English throughout";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowLanguagesTest, ::testing::ValuesIn(TScreenTest::Names()),
                         TScreenTest::TestName);

} // namespace
