// The dialog base as every dialog has it, shown on the settings dialog: Enter
// and Escape from anywhere, the accept operation run again after a refusal, a
// failure to apply kept in the dialog, keys of stacked dialogs, captions by
// language and the three ways to treat an empty row.
#include "GuiTest.h"

#include "manager/dialogs/BaseModalForm.h"
#include "manager/dialogs/settings/ConfigEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The settings dialog with a memo added, and the base's caption and error
// operations open to the test.
class TMemoDialog : public TfmConfigEdit {
public:
  // The memo goes into the layout the base constructor has already built and belongs to its group
  // box, which deletes it. KeepEnterIn exempts it from the dialog's handling of Enter; without it,
  // Enter in the memo would run the accept operation.
  explicit TMemoDialog(int languageId = 0) : TfmConfigEdit(nullptr, languageId) {
    memText = new QPlainTextEdit(gbModal());
    memText->setObjectName("memText");
    gbModal()->layout()->addWidget(memText);
    KeepEnterIn(memText);
  }
  using TfmBaseModalForm::ErrorBox;
  using TfmBaseModalForm::SetCaption;
  QPlainTextEdit *memText;
};

class BaseModalFormTest : public TGuiTest {};

TEST_F(BaseModalFormTest, EnterRunsTheAcceptOperationAndARefusalKeepsTheDialogForASecondTry) {
  // No answer is queued at first, so the confirmation counts as No. A refusal must leave the
  // dialog usable: the accept operation runs again from the button, and then once more from the
  // keypad.
  TfmConfigEdit dialog(nullptr, 0);
  Show(dialog);
  auto *host = Find<QLineEdit>(dialog, "ebEndPointIP");
  host->setFocus();
  Press(dialog, Qt::Key_Return); // the confirmation is answered No
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Answers->Texts(TRecordingAnswerService::TKind::Confirmation),
            std::vector<std::string>{"Save To File"});

  QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
  // Asked questions add up, so two means that the click asked again after the first refusal.
  EXPECT_EQ(Answers->Texts(TRecordingAnswerService::TKind::Confirmation).size(), 2u);
  EXPECT_TRUE(dialog.isVisible());

  // A queued answer is used by the next confirmation, so it has to be in place before the key is
  // pressed.
  Answers->ConfirmAnswers.push_back(true);
  Press(dialog, Qt::Key_Enter); // the keypad's Enter too
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(BaseModalFormTest, EnterAndEscapeActFromAnyControlWhateverModifierIsHeld) {
  // The Cancel button is among the controls on purpose: Enter accepts even while Cancel has the
  // focus.
  const char *controls[] = {"ebEndPointIP", "neEndPointPort", "cbProtocol", "ckbQuerySvcOnStartup",
                            "btnCancel"};
  for (Qt::KeyboardModifiers modifiers :
       {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
        Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier)})
    for (const char *name : controls) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(modifiers.toInt()));
      // Four modifiers and five controls give 20 rounds, each with two fresh dialogs. The record
      // is cleared before each dialog so that the counts below belong to that dialog alone.
      Answers->Asked.clear();
      TfmConfigEdit ok(nullptr, 0);
      Show(ok);
      Find<QWidget>(ok, name)->setFocus();
      Answers->ConfirmAnswers.push_back(true);
      Press(ok, Qt::Key_Return, modifiers);
      EXPECT_EQ(ok.result(), QDialog::Accepted);
      EXPECT_EQ(Answers->Asked.size(), 1u);

      Answers->Asked.clear();
      TfmConfigEdit cancel(nullptr, 0);
      Show(cancel);
      Find<QWidget>(cancel, name)->setFocus();
      Press(cancel, Qt::Key_Escape, modifiers);
      EXPECT_FALSE(cancel.isVisible());
      EXPECT_EQ(cancel.result(), QDialog::Rejected);
      EXPECT_TRUE(Answers->Asked.empty()); // Cancel asks nothing and writes nothing
    }
}

TEST_F(BaseModalFormTest, AMemoKeepsItsEnterAndEscapeStillCancels) {
  TMemoDialog dialog;
  Show(dialog);
  dialog.memText->setFocus();
  // The keys go straight to the memo, as typed there. That no question was asked and the text
  // holds a line break shows that Enter stayed in the memo.
  QTest::keyClicks(dialog.memText, "a");
  QTest::keyClick(dialog.memText, Qt::Key_Return);
  QTest::keyClicks(dialog.memText, "b");
  EXPECT_TRUE(Answers->Asked.empty());
  EXPECT_EQ(dialog.memText->toPlainText(), "a\nb");
  QTest::keyClick(dialog.memText, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(BaseModalFormTest, KeysGoToTheDialogTheyAreTypedInWithManyOpen) {
  // Dialogs opened one over the other: each key belongs to the window it was
  // typed in, and closing one leaves the others' keys working.
  auto first = std::make_unique<TfmConfigEdit>(nullptr, 0);
  // Each dialog is the child of the one before and is deleted with it, so the raw pointers are
  // valid only as long as the first dialog lives.
  auto *second = new TfmConfigEdit(first.get(), 0);
  auto *third = new TfmConfigEdit(second, 0);
  Show(*first);
  Show(*second);
  Show(*third);
  Press(*third, Qt::Key_Escape);
  EXPECT_FALSE(third->isVisible());
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(Answers->Asked.empty());

  Answers->ConfirmAnswers.push_back(true);
  // The third dialog was the active window until it closed, so the second is activated before the
  // key is sent to it.
  QApplication::setActiveWindow(second);
  Press(*second, Qt::Key_Return);
  EXPECT_EQ(second->result(), QDialog::Accepted);
  EXPECT_EQ(Answers->Asked.size(), 1u); // asked once, by the second dialog only
  EXPECT_TRUE(first->isVisible());
  // This deletes the second and third dialogs as well; neither pointer may be used from here on.
  // The dialog opened next checks that keys still work once the earlier ones are gone.
  first.reset();

  TfmConfigEdit after(nullptr, 0);
  Show(after);
  Press(after, Qt::Key_Escape);
  EXPECT_FALSE(after.isVisible());
}

TEST_F(BaseModalFormTest, AFailureToApplyIsShownAndTheDialogStaysOpen) {
  // The folder "missing" is not created, so the settings cannot be written there. The confirmation
  // is answered Yes below, which means that the dialog stays open because of the failure and not
  // because of a refusal.
  SetConfigFilePath((SettingsDir.path() / "missing" / "QuestroConfig.xml").string());
  TfmConfigEdit dialog(nullptr, 0);
  Show(dialog);
  Answers->ConfirmAnswers.push_back(true);
  Press(dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("QuestroConfig.xml"), std::string::npos) << Errors()[0];
}

TEST_F(BaseModalFormTest, CaptionsByLanguageAndEmptyRowHandling) {
  using E = TfmBaseModalForm::TEmptyRow;
  // The last three fields are the expected texts: the Cancel caption, the label after SetCaption
  // on an empty row, and the error. Keep leaves the label's "Built In", Plain empties it, and
  // Fallback puts in the text that was passed.
  struct Case {
    int language;
    E how;
    const char *cancel, *empty, *error;
  } cases[] = {
      {2, E::Keep, "Abbrechen", "Built In", "Sie müssen einen Host eingeben."},
      {3, E::Plain, "Annuler", "", "Vous devez saisir un hôte."},
      {5, E::Fallback, "Annuleren", "Fallback", "U moet een host invoeren."},
      {1, E::Keep, "Cancel", "Built In", "You must enter a host."},
      // Outside 1..5 nothing is localised and the errors show their literals.
      {0, E::Plain, "&Cancel", "", "You must enter a host."},
      {6, E::Keep, "&Cancel", "Built In", "You must enter a host."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    Answers->Asked.clear();
    TMemoDialog dialog(c.language);
    // A number outside 1 to 5 is stored as 0, so 6 behaves just as 0 does and the buttons keep
    // their built-in captions with the & mark.
    EXPECT_EQ(dialog.LanguageID(), (c.language >= 1 && c.language <= 5) ? c.language : 0);
    EXPECT_EQ(CaptionOf(dialog.btnOK()), c.language >= 1 && c.language <= 5 ? "OK" : "&OK");
    EXPECT_EQ(CaptionOf(dialog.btnCancel()), c.cancel);
    QLabel label("Built In");
    dialog.SetCaption(&label, 339, c.how, "Fallback"); // a row no language has
    EXPECT_EQ(CaptionOf(&label), c.empty);
    // Row 182 has a text in each of the five languages, which wins over the literal. Row 339 has
    // none and its literal is empty, yet the error is still shown and recorded as an empty text.
    dialog.ErrorBox(182, "You must enter a host.");
    dialog.ErrorBox(339, "");
    EXPECT_EQ(Errors(), (std::vector<std::string>{c.error, ""}));
  }
}

TEST_F(BaseModalFormTest, ShowModalRunsThroughTheAnswerService) {
  TfmConfigEdit dialog(nullptr, 0);
  // The script stands in for the person at the dialog: it runs when ShowModal shows it, queues the
  // Yes and clicks OK. It serves one showing only.
  Answers->ModalScripts.push_back([&](QDialog &shown) {
    Answers->ConfirmAnswers.push_back(true);
    static_cast<TfmConfigEdit &>(shown).btnOK()->click();
  });
  EXPECT_EQ(dialog.ShowModal(), QDialog::Accepted);
  EXPECT_EQ(dialog.ShowModal(), QDialog::Rejected); // no script left: the person cancelled
  // A modal dialog is recorded by its name, once for each showing, also when no script was there
  // to answer it.
  ASSERT_EQ(Answers->Texts(TRecordingAnswerService::TKind::Modal),
            (std::vector<std::string>{"fmConfigEdit", "fmConfigEdit"}));
}

// The real question box: the chosen button's index; Escape chooses the last.
TEST_F(BaseModalFormTest, QtQuestionWithButtonsGivesTheChosenIndex) {
  TQtAnswerService service;
  const std::vector<std::string> buttons = {"Save", "Discard", "Cancel"};
  auto answer = [&](std::function<void(QMessageBox &)> act) {
    // Ask blocks until the box closes, so the action is queued beforehand and runs in the box's
    // own event loop. Called directly, it would run before there was a box.
    QTimer::singleShot(0, [act] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      act(*box);
    });
    return service.Ask(nullptr, "Unsaved changes", buttons);
  };
  // This gives back an action that presses the button with that caption, so the index is tested
  // against the text a person sees.
  auto click = [](const char *text) {
    return [text](QMessageBox &box) {
      for (QAbstractButton *button : box.buttons())
        if (button->text() == text)
          button->click();
    };
  };
  EXPECT_EQ(answer(click("Save")), 0);
  EXPECT_EQ(answer(click("Discard")), 1);
  EXPECT_EQ(answer(click("Cancel")), 2);
  EXPECT_EQ(answer([](QMessageBox &box) {
              EXPECT_EQ(box.text(), "Unsaved changes");
              QTest::keyClick(&box, Qt::Key_Escape);
            }),
            2);
  // Enter picks the first button, so the order of the captions passed to Ask also decides the
  // default answer.
  EXPECT_EQ(answer([](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); }), 0);
}

TEST(QtFilter, TurnsPlatformFiltersIntoQtOnes) {
  // The input alternates descriptions and patterns, separated by bars; Qt wants one entry per
  // pair, joined by two semicolons. A description that already ends in its pattern is kept as it
  // is, while "Text Files" gets "(*.txt)" added.
  EXPECT_EQ(TQtAnswerService::QtFilter("Json Files (*.json)|*.json|All Files (*.*)|*.*"),
            "Json Files (*.json);;All Files (*.*)");
  EXPECT_EQ(TQtAnswerService::QtFilter("Text Files|*.txt"), "Text Files (*.txt)");
}

} // namespace
