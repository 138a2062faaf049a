// The time edits of every dialog that has one: digits typed after a click into
// the hour, minute or second go into that part, as they do after Tab.
#include "GuiTest.h"

#include "manager/dialogs/batches/BatchSettings.h"
#include "manager/dialogs/generators/SetTimeStamp.h"
#include "manager/dialogs/messages/IETFMessageEdit.h"
#include "manager/dialogs/messages/MessageEdit.h"

#include "foundation/platform/FormKeyStore.h"
#include "manager/services/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

#include <filesystem>
#include <functional>

namespace {

class TimeEditClickTest : public TGuiTest {
protected:
  void SetUp() override { std::filesystem::remove(TFormKeyStore().FileName()); }

  // Clicks into the edit at a character position of its text.
  static void ClickAt(QDateTimeEdit *edit, int position) {
    auto *line = edit->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    // The text starts at the line's left margin; the middle of the character
    // before the position puts the cursor inside its part.
    const QFontMetrics metrics = line->fontMetrics();
    const int left = line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, line) + 2;
    const int x = left + metrics.horizontalAdvance(line->text().left(position - 1)) +
                  metrics.horizontalAdvance(line->text().mid(position - 1, 1)) / 2;
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(x, line->height() / 2));
  }
};

struct TTimeEditCase {
  const char *name;
  std::function<std::unique_ptr<QDialog>()> open;
  const char *edit;
};

TEST_F(TimeEditClickTest, DigitsTypedAfterAClickGoIntoThePartUnderTheMouse) {
  const TTimeEditCase dialogs[] = {
      {"BSD editor",
       [] {
         auto d = std::make_unique<TfmMessageEdit>(nullptr, nullptr, 1);
         d->findChild<QCheckBox *>("ckbSetTime")->setChecked(true);
         return std::unique_ptr<QDialog>(std::move(d));
       },
       "teTime"},
      {"IETF editor",
       [] {
         auto d = std::make_unique<TfmIETFMessageEdit>(nullptr, nullptr, 1);
         d->findChild<QCheckBox *>("ckbSetTime")->setChecked(true);
         return std::unique_ptr<QDialog>(std::move(d));
       },
       "teTime"},
      {"time stamps, start", [] { return std::unique_ptr<QDialog>(new TfmSetTimeStamp(nullptr, 1)); },
       "teTime"},
      {"time stamps, end", [] { return std::unique_ptr<QDialog>(new TfmSetTimeStamp(nullptr, 1)); },
       "teTimeEnd"},
      {"staged batch",
       [] {
         auto d = std::make_unique<TfmBatchSettings>(nullptr, std::vector<std::string>{}, 1);
         d->findChild<QTabWidget *>("pcBatchRepeat")->setCurrentIndex(1);
         return std::unique_ptr<QDialog>(std::move(d));
       },
       "dtStartAtTime"},
  };
  // The character position clicked (inside hours, minutes, seconds) and the
  // time that "08" typed there gives.
  const struct {
    int position;
    QTime typed;
  } parts[] = {{1, QTime(8, 34, 56)}, {4, QTime(12, 8, 56)}, {7, QTime(12, 34, 8)}};
  for (const auto &d : dialogs)
    for (const auto &part : parts) {
      SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(part.position));
      std::unique_ptr<QDialog> dialog = d.open();
      Show(*dialog);
      auto *time = Find<QTimeEdit>(*dialog, d.edit);
      ASSERT_TRUE(time->isVisible() && time->isEnabled());
      time->setTime(QTime(12, 34, 56));
      ClickAt(time, part.position);
      ASSERT_EQ(QApplication::focusWidget(), time);
      QTest::keyClicks(time, "08");
      EXPECT_EQ(time->time(), part.typed) << S(time->time().toString());
    }
}

} // namespace
