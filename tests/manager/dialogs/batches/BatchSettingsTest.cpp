// The batch settings dialog: receivers and their destinations, the schedule of
// each page, the checks, the preview, and what it remembers.
#include "manager/dialogs/batches/BatchSettings.h"
#include "manager/dialogs/pickers/ReceiverSelect.h"

#include "GuiTest.h"
#include "foundation/Utilities.h"
#include "foundation/platform/FormKeyStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The tests give the dialog receiver lines built here, find its controls by object name, set them,
// click OK and read the outcome from ReplayBatch().Settings(). A refused OK leaves the dialog open
// and its message in Errors(). Two things reach beyond a single dialog: the stored form keys,
// which a later dialog reads back, and host lookups, which finish on another thread. That is why
// SetUp deletes the key file and why some tests wait for the thread pool before they look at the
// list.
std::string Line(const std::string &name, const std::string &hostAndPort) {
  return name + TfmBatchSettings::ReceiverSeparator + hostAndPort;
}

class BatchSettingsTest : public TGuiTest {
protected:
  // Values remembered from an earlier test would otherwise replace the defaults a dialog opens
  // with.
  void SetUp() override { std::filesystem::remove(TFormKeyStore().FileName()); }

  static void Tick(QDialog &dialog, int row) {
    Find<QListWidget>(dialog, "ckReceivers")->item(row)->setCheckState(Qt::Checked);
  }
};

TEST_F(BatchSettingsTest, OneReceiverIsTickedAndItsDestinationKeepsTheConfiguredHost) {
  TfmBatchSettings dialog(nullptr, {Line("Local", "localhost:5514")}, 1);
  auto *list = Find<QListWidget>(dialog, "ckReceivers");
  ASSERT_EQ(list->count(), 1);
  // The name is resolved off the window's thread; its address shows once known.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return list->item(0)->text().toStdString() == "Local (localhost/127.0.0.1):5514"; }));
  // Repeats the awaited condition as a comparison, so that a timeout prints the text the row
  // really had.
  EXPECT_EQ(list->item(0)->text().toStdString(), "Local (localhost/127.0.0.1):5514");
  // A lone receiver is ticked without a click. Tests that need an unticked list therefore pass
  // two.
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  // The leading spaces are there to show that the name is kept as typed and not trimmed.
  Find<QLineEdit>(dialog, "ebBatchName")->setText("  night");
  dialog.btnOK()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  const TBatchSettings &settings = dialog.ReplayBatch().Settings();
  EXPECT_EQ(settings.BatchName(), "  night");
  ASSERT_EQ(settings.ReceiverCount(), 1);
  // The engine finds its sender by the text its configuration holds.
  EXPECT_EQ(settings.GetReceiver(0).Host(), "localhost");
  EXPECT_EQ(settings.GetReceiver(0).Port(), 5514);
  // The label "Local" belongs to the list only; the destination carries host and port without it.
  EXPECT_EQ(settings.GetReceiver(0).Name(), "");
  // Repeat Batch off: a one-time batch.
  EXPECT_EQ(settings.BatchRepeatInterval(), -1);
  EXPECT_EQ(settings.BatchRepeatCount(), 0);
  EXPECT_FALSE(settings.HasStartTime());
  EXPECT_FALSE(dialog.ExportToFile());
}

TEST_F(BatchSettingsTest, AnAddressShowsAtOnceAndANameAnswersNoClosedDialog) {
  {
    // An address needs no lookup, so it stands on both sides of the slash as soon as the dialog is
    // built, with no waiting.
    TfmBatchSettings dialog(nullptr, {Line("A", "10.0.0.2:2")}, 1);
    EXPECT_EQ(Find<QListWidget>(dialog, "ckReceivers")->item(0)->text().toStdString(),
              "A (10.0.0.2/10.0.0.2):2");
  }
  // Closed before the resolver answered: the answer finds no list, and it lands
  // in no other dialog either (the next one's list may take the same memory).
  { TfmBatchSettings dialog(nullptr, {Line("Local", "localhost:5514")}, 1); }
  TfmBatchSettings next(nullptr, {Line("B", "10.0.0.3:3")}, 1);
  // First the lookups finish, then the queued events are delivered. Without both steps the check
  // below could pass merely because a late answer had not arrived yet.
  QThreadPool::globalInstance()->waitForDone();
  QApplication::processEvents();
  EXPECT_EQ(Find<QListWidget>(next, "ckReceivers")->item(0)->text().toStdString(), "B (10.0.0.3/10.0.0.3):3");
}

// A receiver whose "host:port" does not read is listed as it came, never
// looked up, and refused with its reason when it is ticked: no port is made up
// for it (70000 would have been 4464) and no host read as another address.
TEST_F(BatchSettingsTest, AReceiverLineThatDoesNotReadIsRefusedWhenTicked) {
  TfmBatchSettings dialog(nullptr,
                          {Line("Good", "10.0.0.2:2"), Line("Lead", "127.0.0.010:514"),
                           Line("Wide", "h:70000"), Line("Word", "h:abc")},
                          1);
  auto *list = Find<QListWidget>(dialog, "ckReceivers");
  ASSERT_EQ(list->count(), 4);
  // Gives a mistaken lookup time to show itself: the part after the slash must still be empty once
  // the pool is idle.
  QThreadPool::globalInstance()->waitForDone();
  QApplication::processEvents();
  EXPECT_EQ(list->item(1)->text().toStdString(), "Lead (127.0.0.010/):514");
  EXPECT_EQ(list->item(2)->text().toStdString(), "Wide (h/):70000");
  // A name is set first because the name is checked before the receivers, and its message would
  // hide the ones wanted here.
  Find<QLineEdit>(dialog, "ebBatchName")->setText("b");
  Show(dialog);
  // Each bad row is ticked alone and unticked again, so each click on OK yields one message, in
  // row order.
  for (int row : {1, 2, 3}) {
    list->item(row)->setCheckState(Qt::Checked);
    dialog.btnOK()->click();
    list->item(row)->setCheckState(Qt::Unchecked);
  }
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{
                "Lead (127.0.0.010/):514: an IPv4 address is written as four decimal numbers from 0 to "
                "255 without leading zeros (such as 127.0.0.10)",
                "Wide (h/):70000: The port \"70000\" is not a whole number from 1 to 65535.",
                "Word (h/):abc: The port \"abc\" is not a whole number from 1 to 65535."}));
  EXPECT_TRUE(dialog.isVisible());
  // The three refusals leave the dialog usable: with just the readable receiver ticked, the same
  // OK is accepted, and the bad rows do not block it while unticked.
  list->item(0)->setCheckState(Qt::Checked);
  dialog.btnOK()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  const TBatchSettings &settings = dialog.ReplayBatch().Settings();
  ASSERT_EQ(settings.ReceiverCount(), 1);
  EXPECT_EQ(settings.GetReceiver(0).Host(), "10.0.0.2");
  EXPECT_EQ(settings.GetReceiver(0).Port(), 2);
}

TEST_F(BatchSettingsTest, ReceiverRowsAreAsTallAsThePickers) {
  const std::vector<std::string> lines = {Line("A", "127.0.0.1:1"), Line("B", "127.0.0.1:2"),
                                          Line("C", "127.0.0.1:3")};
  TfmBatchSettings dialog(nullptr, lines, 1);
  TfmReceiverSelect picker(nullptr, lines, 1);
  // Both dialogs are shown before measuring, since the row rectangles come from a list that has
  // been laid out.
  Show(dialog);
  Show(picker);
  auto *batchList = Find<QListWidget>(dialog, "ckReceivers");
  auto *pickerList = Find<QListWidget>(picker, "ckReceivers");
  ASSERT_EQ(batchList->count(), 3);
  ASSERT_EQ(pickerList->count(), 3);
  for (int i = 0; i < 3; ++i) {
    // Both lists are compared with the shared constant and not just with each other, so a change
    // to both at once is noticed too.
    EXPECT_EQ(batchList->visualItemRect(batchList->item(i)).height(), CheckListRowHeight);
    EXPECT_EQ(pickerList->visualItemRect(pickerList->item(i)).height(), CheckListRowHeight);
  }
}

TEST_F(BatchSettingsTest, ChecksNameThenReceivers) {
  // Two receivers, so neither is ticked by itself and the second check can fail.
  TfmBatchSettings dialog(nullptr, {Line("A", "127.0.0.1:1"), Line("B", "127.0.0.1:2")}, 1);
  dialog.show();
  // Spaces alone count as no name. No receiver is ticked at this point either, yet only the name
  // is reported, which shows the order of the checks.
  Find<QLineEdit>(dialog, "ebBatchName")->setText("   ");
  dialog.btnOK()->click();
  Find<QLineEdit>(dialog, "ebBatchName")->setText("b");
  dialog.btnOK()->click();
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"You must enter a name.", "You must select a Syslog receiver."}));
  EXPECT_TRUE(dialog.isVisible());
  // A refused OK stores nothing, so the key still reads as empty.
  EXPECT_EQ(TUtilities::GetFormKey(TfmBatchSettings::SettingsSection, "Framing"), "");
}

TEST_F(BatchSettingsTest, ErrorLiteralsWithoutALanguage) {
  // Language 0 makes the dialog use its built-in texts. The name message differs from the one in
  // the test above, while the receiver message is the same.
  TfmBatchSettings dialog(nullptr, {Line("A", "127.0.0.1:1"), Line("B", "127.0.0.1:2")}, 0);
  dialog.btnOK()->click();
  Find<QLineEdit>(dialog, "ebBatchName")->setText("b");
  dialog.btnOK()->click();
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"You must enter a batch name.", "You must select a Syslog receiver."}));
}

TEST_F(BatchSettingsTest, StagedBatchWithRepeat) {
  TfmBatchSettings dialog(nullptr, {Line("A", "127.0.0.1:1"), Line("B", "10.0.0.2:2")}, 1);
  Tick(dialog, 1);
  Find<QLineEdit>(dialog, "ebBatchName")->setText("staged");
  Find<QCheckBox>(dialog, "ckbBatchRepeat")->setChecked(true);
  Find<QSpinBox>(dialog, "neRepeatCount")->setValue(4);
  // The page that is open when OK is clicked decides which schedule is used, so this line is what
  // makes the batch a staged one.
  Find<QTabWidget>(dialog, "pcBatchRepeat")->setCurrentIndex(TfmBatchSettings::StagedPage);
  Find<QDateEdit>(dialog, "dtStartAtDate")->setDate(QDate(2024, 3, 1));
  Find<QTimeEdit>(dialog, "dtStartAtTime")->setTime(QTime(13, 45));
  Find<QSpinBox>(dialog, "neDayRepeat")->setValue(3);
  Find<QComboBox>(dialog, "cbBatchRepeatUnit")->setCurrentIndex(1);
  Find<QCheckBox>(dialog, "ckbCronJob")->setChecked(true);
  Find<QSpinBox>(dialog, "neMessageSendInterval")->setValue(2);
  Find<QComboBox>(dialog, "cbReceiverSendPattern")->setCurrentIndex(2);
  Find<QComboBox>(dialog, "cbFraming")->setCurrentIndex(1);
  Find<QCheckBox>(dialog, "ckbBatchExport")->setChecked(true);
  dialog.btnOK()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  const TBatchSettings &settings = dialog.ReplayBatch().Settings();
  // Date and time are joined into one run of digits, year first: 2024-03-01 and 13:45 give
  // 20240301134500, with zero seconds.
  EXPECT_EQ(settings.BatchStartTimeText(), "20240301134500");
  // Comes from neDayRepeat, the interval field of the staged page; the unit below is the index
  // chosen in its combo box.
  EXPECT_EQ(settings.BatchRepeatInterval(), 3);
  EXPECT_EQ(settings.BatchRepeatUnit(), 1);
  // The repeat count is set outside the staged fields and applies here because Repeat Batch is
  // ticked.
  EXPECT_EQ(settings.BatchRepeatCount(), 4);
  EXPECT_TRUE(settings.CronJob());
  EXPECT_EQ(settings.MessageInterval(), 2);
  EXPECT_EQ(settings.ReceiverSendPattern(), 2);
  EXPECT_EQ(settings.Framing(), 1);
  ASSERT_EQ(settings.ReceiverCount(), 1);
  EXPECT_EQ(settings.GetReceiver(0).Host(), "10.0.0.2");
  EXPECT_TRUE(dialog.ExportToFile());

  // Remembered, the staged page included; the name and the receivers are not.
  TfmBatchSettings again(nullptr, {Line("A", "127.0.0.1:1"), Line("B", "10.0.0.2:2")}, 1);
  // The first dialog is still alive here, so the values were stored by its OK and not by its
  // destruction.
  EXPECT_EQ(Find<QTabWidget>(again, "pcBatchRepeat")->currentIndex(), TfmBatchSettings::StagedPage);
  EXPECT_EQ(Find<QDateEdit>(again, "dtStartAtDate")->date(), QDate(2024, 3, 1));
  EXPECT_EQ(Find<QTimeEdit>(again, "dtStartAtTime")->time(), QTime(13, 45));
  EXPECT_EQ(Find<QComboBox>(again, "cbBatchRepeatUnit")->currentIndex(), 1);
  EXPECT_EQ(Find<QSpinBox>(again, "neDayRepeat")->value(), 3);
  EXPECT_EQ(Find<QComboBox>(again, "cbFraming")->currentIndex(), 1);
  EXPECT_EQ(Find<QComboBox>(again, "cbReceiverSendPattern")->currentIndex(), 2);
  EXPECT_TRUE(Find<QCheckBox>(again, "ckbBatchRepeat")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(again, "ebBatchName")->text(), "");
  EXPECT_EQ(Find<QListWidget>(again, "ckReceivers")->item(1)->checkState(), Qt::Unchecked);
}

TEST_F(BatchSettingsTest, PreviewShowsTheSettingsAndLeavesNothingBehindForTheBatchSent) {
  TfmBatchSettings dialog(nullptr, {Line("Local", "127.0.0.1:5514")}, 1);
  Find<QLineEdit>(dialog, "ebBatchName")->setText("preview");
  Find<QTabWidget>(dialog, "pcBatchRepeat")->setCurrentIndex(TfmBatchSettings::StagedPage);
  Find<QCheckBox>(dialog, "ckbCronJob")->setChecked(true);
  std::string shown, caption;
  // Queued before the click, because the preview is modal and the click does not return until it
  // has closed. The texts are copied out while the preview still exists.
  Answers->ModalScripts.push_back([&](QDialog &preview) {
    caption = preview.windowTitle().toStdString();
    shown = preview.findChild<QPlainTextEdit *>("memJson")->toPlainText().toStdString();
  });
  Find<QPushButton>(dialog, "btnJsonPreview")->click();
  EXPECT_EQ(caption, "Json Preview - Batch Replay Configuration");
  EXPECT_NE(shown.find("\"name\": \"preview\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"cronJob\": true"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"host\": \"127.0.0.1\""), std::string::npos) << shown;
  // The preview holds the settings alone, without the messages to be replayed.
  EXPECT_EQ(shown.find("messages"), std::string::npos) << shown;

  // OK on the other page: no start time and no cron job from the preview.
  Find<QTabWidget>(dialog, "pcBatchRepeat")->setCurrentIndex(TfmBatchSettings::RepeatPage);
  // The preview was made with the staged page open and the cron box ticked. The box stays ticked,
  // but OK on the repeat page must take neither it nor a start time over.
  dialog.btnOK()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.ReplayBatch().Settings().HasStartTime());
  EXPECT_FALSE(dialog.ReplayBatch().Settings().CronJob());
  // Still one receiver: the one gathered for the preview has not been added a second time.
  EXPECT_EQ(dialog.ReplayBatch().Settings().ReceiverCount(), 1);
}

// The preview button and the preview's Close button read what their rows give,
// whole, in every language; without a language they keep their own captions.
TEST_F(BatchSettingsTest, PreviewButtonsKeepTheirCaptionsWhole) {
  // 0 stands for no language, where the buttons keep their own captions; from 1 to 5 the expected
  // text is looked up by row number.
  for (int language = 0; language <= 5; ++language) {
    SCOPED_TRACE(language);
    TfmBatchSettings dialog(nullptr, {Line("Local", "127.0.0.1:5514")}, language);
    Show(dialog);
    auto *button = Find<QPushButton>(dialog, "btnJsonPreview");
    const std::string preview = language == 0 ? "&Preview Json" : RowText(language, 340);
    EXPECT_EQ(button->text().toStdString(), preview);
    // The size hint is the width the button wants for its caption, so anything narrower could cut
    // the text.
    EXPECT_GE(button->width(), button->sizeHint().width());
    Find<QLineEdit>(dialog, "ebBatchName")->setText("preview");
    std::string close;
    // Starts as false, so the test fails if the preview never opens and the script never runs.
    bool whole = false;
    Answers->ModalScripts.push_back([&](QDialog &shown) {
      // The cast is unchecked and holds only as long as the preview is derived from
      // TfmBaseModalForm.
      auto *cancel = static_cast<TfmBaseModalForm &>(shown).btnCancel();
      close = cancel->text().toStdString();
      whole = cancel->width() >= cancel->sizeHint().width();
    });
    button->click();
    EXPECT_EQ(close, language == 0 ? "&Close" : RowText(language, 4));
    EXPECT_TRUE(whole) << close;
  }
}

TEST_F(BatchSettingsTest, StoredRepeatTabOpensTheStagedPage) {
  // Written straight into the store, under the section the dialog reads, so the test does not
  // depend on what an earlier dialog saved.
  TUtilities::SetFormKey(TfmBatchSettings::SettingsSection, "RepeatTab", "1");
  // Deliberately outside the choices of the combo box: the dialog must fall back to the first
  // entry and not end up with none selected.
  TUtilities::SetFormKey(TfmBatchSettings::SettingsSection, "ReceiverSendPattern", "7");
  // An empty receiver list is accepted; the dialog still opens and loads its stored values.
  TfmBatchSettings dialog(nullptr, {}, 1);
  EXPECT_EQ(Find<QTabWidget>(dialog, "pcBatchRepeat")->currentIndex(), TfmBatchSettings::StagedPage);
  EXPECT_EQ(Find<QComboBox>(dialog, "cbReceiverSendPattern")->currentIndex(), 0);
  // Nothing is stored for the unit, so this is the default choice, the third entry.
  EXPECT_EQ(Find<QComboBox>(dialog, "cbBatchRepeatUnit")->currentIndex(), 2);
}

} // namespace
