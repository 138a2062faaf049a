// The time-stamp assignment dialog: first opening, the restore rule, Use Now,
// the date checks and their errors, and what it remembers.
#include "manager/dialogs/generators/SetTimeStamp.h"

#include "GuiTest.h"
#include "foundation/Utilities.h"
#include "foundation/platform/FormKeyStore.h"
#include "manager/services/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// Drives the time-stamp dialog through its named child widgets and compares what it shows, returns
// and stores. SetUp removes the form-key file, so a test starts without stored values unless it
// writes some with Store before it builds the dialog. SetDate fills the start or end group and
// ShownDate reads one back; a click on OK then either accepts, after which the getters and the
// stored keys are checked, or leaves one error box. The parameterised fixture derived from this
// one reuses the same helpers for the refusals.
class SetTimeStampTest : public TGuiTest {
protected:
  // Removing a file that does not exist is no error, so a first run passes too. Without this step
  // the keys saved by one test's OK would be the starting values of the next.
  void SetUp() override { std::filesystem::remove(TFormKeyStore().FileName()); }

  static void Store(const std::map<std::string, std::string> &values) {
    for (const auto &[name, value] : values)
      TUtilities::SetFormKey(TfmSetTimeStamp::SettingsSection, name, value);
  }
  // Sets the parts one by one instead of taking a QDate, because a QDate cannot carry an
  // impossible day such as 30 February. The month is 1 to 12 while the combo box counts from 0, so
  // February (2) becomes index 1.
  static void SetDate(QDialog &dialog, bool end, int year, int month, int day, QTime time) {
    const std::string suffix = end ? "End" : "";
    Find<QSpinBox>(dialog, ("neYear" + suffix).c_str())->setValue(year);
    Find<QComboBox>(dialog, ("cbMonth" + suffix).c_str())->setCurrentIndex(month - 1);
    Find<QSpinBox>(dialog, ("neDay" + suffix).c_str())->setValue(day);
    Find<QTimeEdit>(dialog, end ? "teTimeEnd" : "teTime")->setTime(time);
  }
  // An impossible combination gives an invalid QDate, which equals no real date. With no month
  // selected the index is -1, the month becomes 0 and the result is invalid as well.
  static QDate ShownDate(QDialog &dialog, bool end) {
    const std::string suffix = end ? "End" : "";
    return QDate(Find<QSpinBox>(dialog, ("neYear" + suffix).c_str())->value(),
                 Find<QComboBox>(dialog, ("cbMonth" + suffix).c_str())->currentIndex() + 1,
                 Find<QSpinBox>(dialog, ("neDay" + suffix).c_str())->value());
  }
};

TEST_F(SetTimeStampTest, FirstOpeningShowsTodayFinishAtRepeatAndOneSecond) {
  TfmSetTimeStamp dialog(nullptr, 1);
  dialog.show();
  EXPECT_EQ(ShownDate(dialog, false), QDate::currentDate());
  EXPECT_EQ(ShownDate(dialog, true), QDate::currentDate());
  EXPECT_TRUE(Find<QRadioButton>(dialog, "rbFinishAt")->isChecked());
  // isVisible is true only when the parents are shown too, so the dialog has to be shown before
  // this check.
  EXPECT_TRUE(Find<QWidget>(dialog, "pnTimeEnd")->isVisible());
  EXPECT_TRUE(Find<QRadioButton>(dialog, "rbRepeat")->isChecked());
  EXPECT_EQ(Find<QSpinBox>(dialog, "neSecondsIncrement")->value(), 1);
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbUseNow")->isChecked());
  EXPECT_TRUE(Find<QWidget>(dialog, "pnSettings")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbRandomize")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbUTC")->isChecked());
}

TEST_F(SetTimeStampTest, RestoreRuleForStoredDates) {
  Store({{"StartYear", "2023"},
         {"StartMonth", "2"},
         {"StartDay", "29"},
         {"StartHour", "7"},
         {"StartMin", "8"},
         {"StartSec", "9"},
         {"EndYear", "2023"},
         {"EndMonth", "4"},
         {"EndDay", "31"},
         {"Continuous", "1"},
         {"Stop", "1"},
         {"UseNow", "true"},
         {"SecondsIncrment", "x"}});
  TfmSetTimeStamp dialog(nullptr, 1);
  dialog.show();
  // 29 February of a year without one opens on the leap year before it.
  EXPECT_EQ(ShownDate(dialog, false), QDate(2020, 2, 29));
  // Only the day was moved to another year; the stored time of 07:08:09 is kept.
  EXPECT_EQ(Find<QTimeEdit>(dialog, "teTime")->time(), QTime(7, 8, 9));
  // 31 April is no date: the current date.
  EXPECT_EQ(ShownDate(dialog, true), QDate::currentDate());
  EXPECT_TRUE(Find<QRadioButton>(dialog, "rbContinuous")->isChecked());
  EXPECT_FALSE(Find<QWidget>(dialog, "pnTimeEnd")->isVisible());
  EXPECT_TRUE(Find<QRadioButton>(dialog, "rbStop")->isChecked());
  // The stored text is lower-case "true", while the dialog itself writes "True"; both have to be
  // understood.
  EXPECT_TRUE(Find<QCheckBox>(dialog, "ckbUseNow")->isChecked());
  EXPECT_FALSE(Find<QWidget>(dialog, "pnSettings")->isEnabled());
  EXPECT_EQ(Find<QSpinBox>(dialog, "neSecondsIncrement")->value(), 1);
}

TEST_F(SetTimeStampTest, UseNowAcceptsWhateverTheDatesShow) {
  TfmSetTimeStamp dialog(nullptr, 1);
  dialog.show();
  // 30 February would be refused as a start date if Use Now were not ticked.
  SetDate(dialog, false, 2023, 2, 30, QTime(0, 0));
  Find<QCheckBox>(dialog, "ckbUTC")->setChecked(true);
  Find<QCheckBox>(dialog, "ckbUseNow")->setChecked(true);
  dialog.btnOK()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.UseNow());
  // The UTC box was ticked above, yet an accepted Use Now reports false.
  EXPECT_FALSE(dialog.UTC());
  EXPECT_EQ(TUtilities::GetFormKey(TfmSetTimeStamp::SettingsSection, "UseNow"), "True");
}

TEST_F(SetTimeStampTest, RangedSeriesIsAccepted) {
  TfmSetTimeStamp dialog(nullptr, 1);
  dialog.show();
  // Both ends lie on the same day, two minutes apart, which is two steps of 60 seconds. The equal
  // dates mean that the times alone put the end after the start.
  SetDate(dialog, false, 2023, 1, 1, QTime(0, 0, 0));
  SetDate(dialog, true, 2023, 1, 1, QTime(0, 2, 0));
  Find<QSpinBox>(dialog, "neSecondsIncrement")->setValue(60);
  Find<QRadioButton>(dialog, "rbStop")->setChecked(true);
  Find<QCheckBox>(dialog, "ckbUTC")->setChecked(true);
  dialog.btnOK()->click();
  // The getters below are read only after an accepted OK, so a refusal stops the test here.
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(TUtilities::ConvertDateTimeToString(dialog.StartAt()), "2023-JAN-01 00:00:00");
  EXPECT_EQ(TUtilities::ConvertDateTimeToString(dialog.EndAt()), "2023-JAN-01 00:02:00");
  EXPECT_EQ(dialog.Increment(), 60);
  EXPECT_FALSE(dialog.RepeatAtEnd());
  EXPECT_TRUE(dialog.UTC());
  EXPECT_FALSE(dialog.UseNow());
  // Numbers are stored without a leading zero: minute 2 is "2", not "02".
  EXPECT_EQ(TUtilities::GetFormKey(TfmSetTimeStamp::SettingsSection, "EndMin"), "2");
  // The radio buttons are stored as "1" and "0", unlike Use Now, which is stored as "True".
  EXPECT_EQ(TUtilities::GetFormKey(TfmSetTimeStamp::SettingsSection, "Stop"), "1");
  EXPECT_EQ(TUtilities::GetFormKey(TfmSetTimeStamp::SettingsSection, "Continuous"), "0");
}

TEST_F(SetTimeStampTest, ContinuousLeavesTheEndAtZero) {
  TfmSetTimeStamp dialog(nullptr, 1);
  dialog.show();
  SetDate(dialog, false, 2023, 5, 6, QTime(1, 2, 3));
  // The end is both impossible and earlier than the start, so acceptance shows that neither end
  // check applies to a continuous series.
  SetDate(dialog, true, 2000, 2, 30, QTime(0, 0, 0));
  Find<QRadioButton>(dialog, "rbContinuous")->setChecked(true);
  dialog.btnOK()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.EndAt(), 0);
}

// Name becomes the last part of the test's name, so it may hold only letters and digits and must
// differ from case to case.
struct TDateErrorCase {
  const char *Name;
  QDate Start; // an invalid QDate stands for 30 February 2023
  QTime StartTime;
  QDate End;
  QTime EndTime;
};

class SetTimeStampErrors : public SetTimeStampTest, public ::testing::WithParamInterface<TDateErrorCase> {};

// Builds the date text expected in the error box. Midnight gives the date alone, another time
// gives date and time: a start at 10:30 is shown with its time, one at 00:00 without. The system
// locale is used, so the expected text follows the computer's settings.
std::string LocaleText(const QDate &date, const QTime &time) {
  if (time == QTime(0, 0))
    return S(QLocale::system().toString(date, QLocale::ShortFormat));
  return S(QLocale::system().toString(QDateTime(date, time), QLocale::ShortFormat));
}

TEST_P(SetTimeStampErrors, RefusedWithTheirErrorBox) {
  const auto &c = GetParam();
  TfmSetTimeStamp dialog(nullptr, 1);
  dialog.show();
  // Turns an invalid QDate into 30 February 2023 in the widgets, since its year, month and day
  // cannot be entered.
  auto setOne = [&](bool end, const QDate &date, const QTime &time) {
    if (date.isValid())
      SetDate(dialog, end, date.year(), date.month(), date.day(), time);
    else
      SetDate(dialog, end, 2023, 2, 30, time);
  };
  setOne(false, c.Start, c.StartTime);
  setOne(true, c.End, c.EndTime);
  dialog.btnOK()->click();
  // A refused OK keeps the dialog open, so the user can correct the date.
  EXPECT_TRUE(dialog.isVisible());
  std::string expected;
  if (!c.Start.isValid())
    expected = "Invalid Start From selected.";
  else if (!c.End.isValid())
    expected = "Invalid End At selected.";
  else
    // The end date is shown without its time of day.
    expected = "Start date of " + LocaleText(c.Start, c.StartTime) + " is after end date of " +
               LocaleText(c.End, QTime(0, 0)) + ".";
  EXPECT_EQ(Errors(), std::vector<std::string>{expected});
  // SetUp removed the stored keys, so an empty value here means that the refused OK did not save
  // this one.
  EXPECT_EQ(TUtilities::GetFormKey(TfmSetTimeStamp::SettingsSection, "UseNow"), "");
}

// In EndDayBeforeStart the end is at 05:00, which must not appear in the message.
// SameDayEarlierEnd has equal dates, so only the comparison of 10:30 with 09:00 can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Dialog, SetTimeStampErrors,
    ::testing::Values(TDateErrorCase{"InvalidStart", QDate(), QTime(0, 0), QDate(2023, 1, 1), QTime(0, 0)},
                      TDateErrorCase{"InvalidEnd", QDate(2023, 1, 1), QTime(0, 0), QDate(), QTime(0, 0)},
                      TDateErrorCase{"EndDayBeforeStart", QDate(2023, 1, 2), QTime(0, 0), QDate(2023, 1, 1),
                                     QTime(5, 0)},
                      TDateErrorCase{"SameDayEarlierEnd", QDate(2023, 1, 1), QTime(10, 30), QDate(2023, 1, 1),
                                     QTime(9, 0)}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(SetTimeStampTest, IncrementIsClampedIntoItsRange) {
  TfmSetTimeStamp dialog(nullptr, 1);
  auto *increment = Find<QSpinBox>(dialog, "neSecondsIncrement");
  // setValue limits a number to the spin box's range, so 0 comes back as the minimum, 1.
  increment->setValue(0);
  EXPECT_EQ(increment->value(), 1);
  increment->setValue(2147483647);
  EXPECT_EQ(increment->value(), 2147483647);

  // Typed: past the largest value it reads the largest; 0 becomes 1 when the
  // edit is read.
  Show(dialog);
  // The typed numbers lie on both sides of the largest int, 2147483647. The longest one does not
  // fit into 64 bits either, so reading it through a wider integer would not be enough.
  const struct {
    const char *typed;
    int value;
  } cases[] = {{"99999999999", 2147483647},
               {"2147483648", 2147483647},
               {"2147483647", 2147483647},
               {"99999999999999999999999", 2147483647},
               {"0", 1},
               {"60", 60}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    increment->setFocus();
    // Selecting the old text makes the typed digits replace it instead of being added to it.
    increment->selectAll();
    QTest::keyClicks(increment, c.typed);
    // Makes the spin box take over the typed text now, without Return or a loss of focus.
    increment->interpretText();
    EXPECT_EQ(increment->value(), c.value);
  }
}

TEST_F(SetTimeStampTest, UtcCaptionIsBuiltFromItsRow) {
  TfmSetTimeStamp english(nullptr, 1);
  EXPECT_EQ(CaptionOf(english.findChild<QCheckBox *>("ckbUTC")), "UTC (IETF Message Only)");
  // Language 0 has its own wording: "Messages" instead of "Message", and "Finish At" where
  // language 1 says "End At".
  TfmSetTimeStamp plain(nullptr, 0);
  EXPECT_EQ(CaptionOf(plain.findChild<QCheckBox *>("ckbUTC")), "UTC (IETF Messages Only)");
  EXPECT_EQ(CaptionOf(plain.findChild<QRadioButton *>("rbFinishAt")), "Finish At");
  EXPECT_EQ(CaptionOf(english.findChild<QRadioButton *>("rbFinishAt")), "End At");
}

} // namespace
