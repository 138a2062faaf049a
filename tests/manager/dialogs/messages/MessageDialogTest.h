#pragma once
// The fixture of the message dialog tests: the window test fixture with the zone
// set to Europe/Berlin (local time and UTC offsets are part of what is tested),
// and messages made from their wire texts.
#include "GuiTest.h"

#include "manager/dialogs/BaseModalForm.h"

#include "model/SysLogMessage.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

class TMessageDialogTest : public TGuiTest {
protected:
  template <typename TMessage> static std::unique_ptr<TMessage> Parsed(const std::string &wire) {
    auto message = std::make_unique<TMessage>();
    message->SetEncodedMessage(wire);
    return message;
  }
  // Clicks OK; true when the dialog accepted.
  static bool Ok(TfmBaseModalForm &dialog) {
    dialog.btnOK()->click();
    return dialog.result() == QDialog::Accepted;
  }
  // Opens an editor on a message, confirms it untouched and expects the message
  // back as it was.
  template <typename TDialog, typename TMessage> void ExpectGivenBack(const TMessage &original) {
    TDialog dialog(nullptr, &original, 1);
    Show(dialog);
    ASSERT_TRUE(Ok(dialog)) << ::testing::PrintToString(Errors());
    const TMessage &edited = dialog.SysLogMessage();
    // Without a time stamp the wire text takes the time it is built at.
    if (original.TimeStamp() > 0) {
      EXPECT_EQ(edited.EncodedMessage(), original.EncodedMessage());
    }
    EXPECT_EQ(edited.AsJSONString(), original.AsJSONString());
    EXPECT_EQ(edited.ToString(), original.ToString());
  }
  // Switching Multi Line on, off and on again: on, the form is taller by the
  // memo's height less the edit's; off, it has its first height again, with
  // every control where it was (no rows spread out).
  void ExpectMultiLineHeights(QDialog &dialog, const char *multiLineBox) {
    auto *box = dialog.findChild<QAbstractButton *>(multiLineBox);
    ASSERT_NE(box, nullptr);
    auto *memo = dialog.findChild<QPlainTextEdit *>("memText");
    auto *edit = dialog.findChild<QLineEdit *>("ebText");
    auto *host = dialog.findChild<QLineEdit *>("ebHost");
    if (box->isChecked())
      box->click();
    Show(dialog);
    const int first = dialog.height();
    const int hostAt = host->mapTo(&dialog, QPoint()).y();
    const int taller = first + memo->minimumHeight() - edit->sizeHint().height();
    for (bool on : {true, false, true, false}) {
      SCOPED_TRACE(on ? "on" : "off");
      box->click();
      QApplication::processEvents();
      EXPECT_EQ(dialog.height(), on ? taller : first);
      EXPECT_EQ(memo->isVisible(), on);
      EXPECT_EQ(edit->isVisible(), !on);
      EXPECT_EQ(host->mapTo(&dialog, QPoint()).y(), hostAt);
    }
  }
  static int ThisYear() {
    int year, month, day;
    DecodeDate(Now(), year, month, day);
    return year;
  }

private:
  testsupport::ScopedEnv FZone{"TZ", "Europe/Berlin"};
};
