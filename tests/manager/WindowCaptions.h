#pragma once
// The captions a window shows, for the tests that compare a window in English
// with the same window in another language: labels, buttons, check and radio
// boxes, group boxes, tabs, menu items, table headers and the window's title,
// each by the path of object names (or class and place for unnamed objects)
// that leads to its control, which is the same path in every language.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace windowcaptions {

// A control is on show unless it or a parent was hidden; the pages of a tab or
// stack that are not in front count as shown.
inline bool OnShow(const QWidget *widget, const QWidget *window) {
  for (const QWidget *w = widget; w && w != window; w = w->parentWidget())
    if (w->isHidden() && !qobject_cast<const QStackedWidget *>(w->parentWidget()))
      return false;
  return true;
}

using TCaptions = std::map<std::string, QString>;

// Every caption of the window by the path of object names (or class and place
// for unnamed objects) that leads to its control, which is the same path in
// every language.
inline void Collect(const QObject &object, const std::string &path, const QWidget &window,
                    TCaptions &captions) {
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

inline TCaptions Captions(const QWidget &window) {
  TCaptions captions;
  captions["windowTitle"] = window.windowTitle();
  Collect(window, "", window, captions);
  return captions;
}

// Fails the test for every caption the English window shows that the window in
// another language leaves out or shows empty. True when any caption differs
// from the English one (a window in English throughout shows none).
inline bool ExpectShownAsInEnglish(const TCaptions &english, const TCaptions &translated) {
  bool differs = false;
  for (const auto &[path, text] : english) {
    if (text.isEmpty())
      continue;
    const auto found = translated.find(path);
    if (found == translated.end()) {
      ADD_FAILURE() << path << " (\"" << text.toStdString() << "\") is missing";
      continue;
    }
    EXPECT_FALSE(found->second.isEmpty()) << path << " is empty; in English \"" << text.toStdString() << "\"";
    differs = differs || found->second != text;
  }
  return differs;
}

} // namespace windowcaptions
