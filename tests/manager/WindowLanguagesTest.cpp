// Every window of the manager (each one QuendrelScreens renders) in each of the
// five languages: wherever the English window shows a caption, the same control
// shows one in the other languages too. A row a window loads that is missing or
// blank in a language, or a control left out of a window's localisation that
// then shows nothing, is found here.
#include "GuiTest.h"
#include "app/RunningService.h"
#include "screens/Screens.h"

#include "manager/services/StringTable.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

// A control is on show unless it or a parent was hidden; the pages of a tab or
// stack that are not in front count as shown.
bool OnShow(const QWidget *widget, const QWidget *window) {
  for (const QWidget *w = widget; w && w != window; w = w->parentWidget())
    if (w->isHidden() && !qobject_cast<const QStackedWidget *>(w->parentWidget()))
      return false;
  return true;
}

using TCaptions = std::map<std::string, QString>;

// Windows that show the same texts in every language.
const std::set<std::string> NotLocalised = {"HelpGuide"};

// Every caption of the window by the path of object names (or class and place
// for unnamed objects) that leads to its control, which is the same path in
// every language.
void Collect(const QObject &object, const std::string &path, const QWidget &window, TCaptions &captions) {
  const QObjectList &children = object.children();
  for (int i = 0; i < children.size(); ++i) {
    const QObject *child = children[i];
    const std::string name = path + "/" +
                             (child->objectName().isEmpty()
                                  ? std::string(child->metaObject()->className()) + "#" + std::to_string(i)
                                  : child->objectName().toStdString());
    if (const auto *action = qobject_cast<const QAction *>(child)) {
      // Menu items count whether or not the menu shows them now.
      if (!action->isSeparator())
        captions[name] = action->text();
      continue;
    }
    const auto *widget = qobject_cast<const QWidget *>(child);
    if (!widget) {
      Collect(*child, name, window, captions);
      continue;
    }
    if (!widget->isWindow() && !OnShow(widget, &window))
      continue;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
      captions[name] = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
      captions[name] = button->text();
    else if (const auto *group = qobject_cast<const QGroupBox *>(widget))
      captions[name] = group->title();
    else if (const auto *tabs = qobject_cast<const QTabBar *>(widget)) {
      for (int tab = 0; tab < tabs->count(); ++tab)
        if (tabs->isTabVisible(tab))
          captions[name + "#tab" + std::to_string(tab)] = tabs->tabText(tab);
    } else if (const auto *header = qobject_cast<const QHeaderView *>(widget); header && header->model()) {
      for (int section = 0; section < header->count(); ++section)
        if (!header->isSectionHidden(section))
          captions[name + "#section" + std::to_string(section)] =
              header->model()->headerData(section, header->orientation(), Qt::DisplayRole).toString();
    }
    Collect(*widget, name, window, captions);
  }
}

std::vector<std::string> ScreenNames() {
  std::vector<std::string> names;
  for (const auto &screen : TScreen::All())
    names.push_back(screen.Name);
  return names;
}

class WindowLanguagesTest : public TGuiTest, public ::testing::WithParamInterface<std::string> {
protected:
  static TCaptions Captions(const TScreen::TEntry &screen, int language) {
    std::remove(ConfigFilePath().c_str()); // a window that needs settings writes its own
    std::unique_ptr<QWidget> window = screen.Maker(language);
    Show(*window);
    QApplication::processEvents();
    TCaptions captions;
    captions["windowTitle"] = window->windowTitle();
    Collect(*window, "", *window, captions);
    window->close();
    return captions;
  }

  TScopedRunningService FService; // the main window's start-up checks ask nobody
};

TEST_P(WindowLanguagesTest, EveryCaptionTheEnglishWindowShowsIsShownInEachLanguage) {
  TScreen::TEntry screen;
  for (auto &entry : TScreen::All())
    if (entry.Name == GetParam())
      screen = entry;
  ASSERT_TRUE(screen.Maker);
  const TCaptions english = Captions(screen, 1);
  int shown = 0;
  for (const auto &[path, text] : english)
    shown += text.isEmpty() ? 0 : 1;
  EXPECT_GT(shown, 0) << "the English window shows no caption at all";
  for (int language = 2; language <= 5; ++language) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    const TCaptions translated = Captions(screen, language);
    bool differs = false;
    for (const auto &[path, text] : english) {
      if (text.isEmpty())
        continue;
      const auto found = translated.find(path);
      ASSERT_NE(found, translated.end()) << path << " (\"" << text.toStdString() << "\") is missing";
      EXPECT_FALSE(found->second.isEmpty())
          << path << " is empty; in English \"" << text.toStdString() << "\"";
      differs = differs || found->second != text;
    }
    // A window made without its language (or one that never reads it) shows
    // English throughout.
    if (!NotLocalised.count(GetParam()))
      EXPECT_TRUE(differs) << "the window shows English throughout";
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowLanguagesTest, ::testing::ValuesIn(ScreenNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           std::string name = info.param;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

} // namespace
