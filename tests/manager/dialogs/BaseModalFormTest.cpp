#include "manager/dialogs/BaseModalForm.h"

#include "manager/services/AnswerService.h"

#include "foundation/Utilities.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A dialog like the manager's: a host edit that must not be blank, a memo, and
// the captions of the base pattern.
class TTestDialog : public TfmBaseModalForm {
public:
  TTestDialog(int languageId, TEmptyRow how) {
    setObjectName("fmTestDialog");
    setWindowTitle("Test Dialog");
    gbModal()->setTitle("Details Box");
    auto *layout = new QVBoxLayout(gbModal());
    lbHost = new QLabel("Server", gbModal());
    lbHost->setObjectName("lbHost");
    ebHost = new QLineEdit(gbModal());
    ebHost->setObjectName("ebHost");
    memText = new QPlainTextEdit(gbModal());
    memText->setObjectName("memText");
    layout->addWidget(lbHost);
    layout->addWidget(ebHost);
    layout->addWidget(memText);
    KeepEnterIn(memText);
    // Remembered per user in the dialog's own form section.
    ebHost->setText(QString::fromStdString(TUtilities::GetFormKey("TestDialog", "Host")));
    if (AcceptLanguage(languageId)) {
      SetCaption(this, 214, how, "Fallback Caption");
      SetCaption(gbModal(), 339, how, "Fallback Box"); // a row no language has
      SetCaption(btnOK(), 1, how);
      SetCaption(btnCancel(), 3, how);
      SetCaption(lbHost, 127, how);
    }
  }

  int Validations = 0;
  QLabel *lbHost;
  QLineEdit *ebHost;
  QPlainTextEdit *memText;

protected:
  bool ValidateAndApply() override {
    ++Validations;
    if (ebHost->text().trimmed().isEmpty()) {
      ErrorBox(182, "You must enter a host.");
      return false;
    }
    TUtilities::SetFormKey("TestDialog", "Host", ebHost->text().toStdString());
    return true;
  }
};

class BaseModalFormTest : public ::testing::Test {
protected:
  TScopedRecordingAnswers Answers;

  void SetUp() override { TUtilities::SetFormKey("TestDialog", "Host", ""); }

  static void Show(QDialog &dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
  }
};

TEST_F(BaseModalFormTest, EnterValidatesAndRecordsTheErrorBoxThenASecondOkValidatesAgain) {
  TTestDialog dialog(0, TfmBaseModalForm::TEmptyRow::Keep);
  Show(dialog);
  dialog.ebHost->setFocus();
  QTest::keyClick(dialog.ebHost, Qt::Key_Return);
  EXPECT_EQ(dialog.Validations, 1);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Answers->Texts(TRecordingAnswerService::TKind::Error),
            std::vector<std::string>{"You must enter a host."});

  QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
  EXPECT_EQ(dialog.Validations, 2);
  EXPECT_TRUE(dialog.isVisible());

  QTest::keyClicks(dialog.ebHost, "10.0.0.1");
  QTest::keyClick(dialog.ebHost, Qt::Key_Enter); // the keypad's Enter too
  EXPECT_EQ(dialog.Validations, 3);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(BaseModalFormTest, AcceptedValuesAreRememberedForTheNextOpening) {
  TUtilities::SetFormKey("TestDialog", "Host", "");
  {
    TTestDialog dialog(0, TfmBaseModalForm::TEmptyRow::Keep);
    EXPECT_EQ(dialog.ebHost->text(), "");
    dialog.ebHost->setText("remembered.host");
    Show(dialog);
    QTest::keyClick(dialog.ebHost, Qt::Key_Escape); // Cancel stores nothing
  }
  EXPECT_EQ(TUtilities::GetFormKey("TestDialog", "Host"), "");
  {
    TTestDialog dialog(0, TfmBaseModalForm::TEmptyRow::Keep);
    dialog.ebHost->setText("remembered.host");
    Show(dialog);
    QTest::keyClick(dialog.ebHost, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  TTestDialog reopened(0, TfmBaseModalForm::TEmptyRow::Keep);
  EXPECT_EQ(reopened.ebHost->text(), "remembered.host");
  TUtilities::SetFormKey("TestDialog", "Host", "");
}

TEST_F(BaseModalFormTest, EnterOnAFocusedButtonStillMeansOk) {
  TTestDialog dialog(0, TfmBaseModalForm::TEmptyRow::Keep);
  dialog.ebHost->setText("host");
  Show(dialog);
  EXPECT_FALSE(dialog.btnCancel()->autoDefault());
  EXPECT_FALSE(dialog.btnOK()->autoDefault());
  dialog.btnCancel()->setFocus();
  QTest::keyClick(dialog.btnCancel(), Qt::Key_Return);
  EXPECT_EQ(dialog.Validations, 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(BaseModalFormTest, EnterAndEscapeActWhateverModifierIsHeld) {
  for (Qt::KeyboardModifiers modifiers :
       {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
        Qt::KeyboardModifiers(Qt::AltModifier)}) {
    SCOPED_TRACE(static_cast<int>(modifiers));
    TTestDialog ok(0, TfmBaseModalForm::TEmptyRow::Keep);
    ok.ebHost->setText("host");
    Show(ok);
    ok.ebHost->setFocus();
    QTest::keyClick(ok.ebHost, Qt::Key_Return, modifiers);
    EXPECT_EQ(ok.Validations, 1);
    EXPECT_EQ(ok.result(), QDialog::Accepted);

    TTestDialog cancel(0, TfmBaseModalForm::TEmptyRow::Keep);
    Show(cancel);
    cancel.ebHost->setFocus();
    QTest::keyClick(cancel.ebHost, Qt::Key_Escape, modifiers);
    EXPECT_EQ(cancel.Validations, 0);
    EXPECT_FALSE(cancel.isVisible());
  }
}

TEST_F(BaseModalFormTest, EscapeCancelsWithoutValidating) {
  TTestDialog dialog(0, TfmBaseModalForm::TEmptyRow::Keep);
  Show(dialog);
  dialog.ebHost->setFocus();
  QTest::keyClick(dialog.ebHost, Qt::Key_Escape);
  EXPECT_EQ(dialog.Validations, 0);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(Answers->Asked.empty());
}

TEST_F(BaseModalFormTest, AMemoKeepsItsEnter) {
  TTestDialog dialog(0, TfmBaseModalForm::TEmptyRow::Keep);
  Show(dialog);
  dialog.memText->setFocus();
  QTest::keyClicks(dialog.memText, "a");
  QTest::keyClick(dialog.memText, Qt::Key_Return);
  QTest::keyClicks(dialog.memText, "b");
  EXPECT_EQ(dialog.Validations, 0);
  EXPECT_EQ(dialog.memText->toPlainText(), "a\nb");
  EXPECT_TRUE(dialog.isVisible());
  QTest::keyClick(dialog.memText, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(BaseModalFormTest, CaptionsByLanguageAndEmptyRowHandling) {
  struct Case {
    int language;
    TfmBaseModalForm::TEmptyRow how;
    const char *title, *box, *ok, *cancel, *label, *error;
  } cases[] = {
      {2, TfmBaseModalForm::TEmptyRow::Keep, "Host festlegen", "Details Box", "OK", "Abbrechen", "Host",
       "Sie müssen einen Host eingeben."},
      {3, TfmBaseModalForm::TEmptyRow::Plain, "Définir l'hôte", "", "OK", "Annuler", "Hôte",
       "Vous devez saisir un hôte."},
      {5, TfmBaseModalForm::TEmptyRow::Fallback, "Host instellen", "Fallback Box", "OK", "Annuleren", "Host",
       "U moet een host invoeren."},
      {1, TfmBaseModalForm::TEmptyRow::Keep, "Set Host", "Details Box", "OK", "Cancel", "Host",
       "You must enter a host."},
      // Outside 1..5 nothing is localised and the errors show their literals.
      {0, TfmBaseModalForm::TEmptyRow::Plain, "Test Dialog", "Details Box", "&OK", "&Cancel", "Server",
       "You must enter a host."},
      {6, TfmBaseModalForm::TEmptyRow::Plain, "Test Dialog", "Details Box", "&OK", "&Cancel", "Server",
       "You must enter a host."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    Answers->Asked.clear();
    TTestDialog dialog(c.language, c.how);
    EXPECT_EQ(dialog.LanguageID(), (c.language >= 1 && c.language <= 5) ? c.language : 0);
    EXPECT_EQ(CaptionOf(&dialog), c.title);
    EXPECT_EQ(CaptionOf(dialog.gbModal()), c.box);
    EXPECT_EQ(CaptionOf(dialog.findChild<QPushButton *>("btnOK")), c.ok);
    EXPECT_EQ(CaptionOf(dialog.findChild<QPushButton *>("btnCancel")), c.cancel);
    EXPECT_EQ(CaptionOf(dialog.lbHost), c.label);
    Show(dialog);
    QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
    EXPECT_EQ(Answers->Texts(TRecordingAnswerService::TKind::Error), std::vector<std::string>{c.error});
  }
}

TEST_F(BaseModalFormTest, ShowModalRunsThroughTheAnswerService) {
  TTestDialog dialog(0, TfmBaseModalForm::TEmptyRow::Keep);
  Answers->ModalScripts.push_back([](QDialog &shown) {
    auto &d = static_cast<TTestDialog &>(shown);
    d.ebHost->setText("h");
    d.btnOK()->click();
  });
  EXPECT_EQ(dialog.ShowModal(), QDialog::Accepted);
  EXPECT_EQ(dialog.ShowModal(), QDialog::Rejected); // no script left: the person cancelled
  ASSERT_EQ(Answers->Asked.size(), 2u);
  EXPECT_EQ(Answers->Asked[0].Text, "fmTestDialog");
}

TEST(QtFilter, TurnsPlatformFiltersIntoQtOnes) {
  EXPECT_EQ(TQtAnswerService::QtFilter("Json Files (*.json)|*.json|All Files (*.*)|*.*"),
            "Json Files (*.json);;All Files (*.*)");
  EXPECT_EQ(TQtAnswerService::QtFilter("Text Files|*.txt"), "Text Files (*.txt)");
}

} // namespace
