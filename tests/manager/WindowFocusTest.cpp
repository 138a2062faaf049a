// Every dialog of the manager (each one QuendrelScreens renders) opens with the
// keyboard in its first input field in reading order, so that what the operator
// types straight after opening lands there; Enter still confirms the dialog.
#include "GuiTest.h"
#include "app/RunningService.h"
#include "screens/Screens.h"

#include "manager/dialogs/BaseModalForm.h"
#include "manager/dialogs/engine/IPEntry.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

std::vector<std::string> ScreenNames() {
  std::vector<std::string> names;
  for (const auto &screen : TScreen::All())
    names.push_back(screen.Name);
  return names;
}

bool IsInputField(const QWidget *w) {
  return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
         qobject_cast<const QComboBox *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
         qobject_cast<const QTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

// What the operator reaches first with Tab from the top of the content box: the
// first enabled input field that shows, or the first control when the box
// holds no field that takes input.
QWidget *FirstField(TfmBaseModalForm &dialog) {
  QWidget *box = dialog.gbModal();
  QWidget *first = nullptr;
  for (QWidget *w = box->nextInFocusChain(); w && w != box; w = w->nextInFocusChain()) {
    if (!box->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() ||
        qobject_cast<QTabBar *>(w))
      continue;
    if (IsInputField(w))
      return w;
    if (!first)
      first = w;
  }
  return first;
}

class WindowFocusTest : public TGuiTest, public ::testing::WithParamInterface<std::string> {
protected:
  TScopedRunningService FService; // the main window's start-up checks ask nobody
};

TEST_P(WindowFocusTest, ADialogOpensWithTheFocusInItsFirstInputField) {
  TScreen::TEntry screen;
  for (auto &entry : TScreen::All())
    if (entry.Name == GetParam())
      screen = entry;
  ASSERT_TRUE(screen.Maker);
  std::remove(ConfigFilePath().c_str());
  std::unique_ptr<QWidget> window = screen.Maker(1);
  auto *dialog = qobject_cast<TfmBaseModalForm *>(window.get());
  if (!dialog)
    GTEST_SKIP() << "not a dialog";
  // As the running program shows a dialog: shown, then activated by the window
  // system, then its events run.
  dialog->show();
  QApplication::processEvents();
  QApplication::setActiveWindow(dialog);
  QApplication::processEvents();
  QWidget *expected = FirstField(*dialog);
  ASSERT_NE(expected, nullptr);
  QWidget *focus = QApplication::focusWidget();
  EXPECT_EQ(focus, expected) << "focus on " << (focus ? focus->objectName().toStdString() : "nothing")
                             << ", first field " << expected->objectName().toStdString();
  EXPECT_NE(focus, dialog->btnOK());
  dialog->close();
}

// The running program: the dialog runs its own event loop and the window system
// activates it; an address typed straight away and Enter are accepted.
class WindowFocus : public TGuiTest {};

TEST_F(WindowFocus, AnAddressTypedIntoTheFreshIPEntryIsAccepted) {
  TfmIPEntry entry(nullptr, "", 1);
  QTimer::singleShot(0, &entry, [&entry] {
    QApplication::setActiveWindow(&entry);
    QTimer::singleShot(0, &entry, [&entry] {
      QWidget *focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      QTest::keyClicks(focus, "10.1.2.3");
      QTest::keyClick(focus, Qt::Key_Return);
      if (entry.isVisible())
        entry.reject();
    });
  });
  EXPECT_EQ(entry.exec(), QDialog::Accepted);
  EXPECT_EQ(entry.IPAddress(), "10.1.2.3");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowFocusTest, ::testing::ValuesIn(ScreenNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           std::string name = info.param;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

} // namespace
