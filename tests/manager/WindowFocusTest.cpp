// Every dialog of the manager (each one QuendrelScreens renders) opens with the
// keyboard in its first input field in reading order, so that what the operator
// types straight after opening lands there; Enter still confirms the dialog.
#include "ScreenTest.h"

#include "manager/dialogs/BaseModalForm.h"
#include "manager/dialogs/engine/IPEntry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

class WindowFocusTest : public TScreenTest {};

TEST_P(WindowFocusTest, ADialogOpensWithTheFocusInItsFirstInputField) {
  const TScreen::TEntry screen = Screen();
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
  QWidget *expected = dialog->FirstField();
  ASSERT_NE(expected, nullptr);
  QWidget *focus = QApplication::focusWidget();
  EXPECT_EQ(focus, expected) << "focus on " << (focus ? focus->objectName().toStdString() : "nothing")
                             << ", first field " << expected->objectName().toStdString();
  EXPECT_NE(focus, dialog->btnOK());
  // A one-line field that only shows a value (the settings path) is not where
  // typing goes (a viewer's read-only text is all there is to its window).
  if (auto *edit = qobject_cast<QLineEdit *>(focus)) {
    EXPECT_FALSE(edit->isReadOnly()) << edit->objectName().toStdString();
  }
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

INSTANTIATE_TEST_SUITE_P(Windows, WindowFocusTest, ::testing::ValuesIn(TScreenTest::Names()),
                         TScreenTest::TestName);

} // namespace
