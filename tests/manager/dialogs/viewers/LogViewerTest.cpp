// The log viewer against the real engine: the log at the newest line, the
// refresh, a failed fetch, the remembered interval and the captions.
#include "BusyBox.h"
#include "FakeHttpServer.h"
#include "GuiTest.h"
#include "LogCapture.h"

#include "manager/dialogs/viewers/LogViewer.h"

#include "foundation/Utilities.h"
#include "manager/services/QtText.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs the log viewer against a real engine, a scripted server or a port where nobody listens.
// Opening the viewer fetches the log once; after that a timer tick starts a fetch in the
// background, and the timer is started again when the answer or the failure is in. The tests call
// the tick themselves and wait for Refreshing to turn false, so they don't depend on the interval.
// The interval is kept in a form key that outlives a viewer, which is why the fixture resets it
// for every test.
class LogViewerTest : public TGuiTest {
protected:
  LogViewerTest() { TUtilities::SetIntegerFormKey("LogViewer", "RefreshSec", 0); }

  // An endpoint where nothing listens.
  static std::string DeadUrl() { return "http://127.0.0.1:" + std::to_string(testsupport::FreeTcpPort()); }
  static std::string EngineUrl(const enginetest::TEngine &engine) {
    return "http://127.0.0.1:" + std::to_string(engine.Port);
  }
  static QPlainTextEdit *Memo(QWidget &viewer) { return Find<QPlainTextEdit>(viewer, "memLogFile"); }
  static QSpinBox *Interval(QWidget &viewer) { return Find<QSpinBox>(viewer, "spRefresh"); }
  static QTimer *Timer(QWidget &viewer) { return Find<QTimer>(viewer, "tmRefresh"); }
  // A maximum of 0 means the text does not fill the memo. That does not count as being at the end,
  // or the check would pass without any scrolling.
  static bool AtEnd(QWidget &viewer) {
    QScrollBar *bar = Memo(viewer)->verticalScrollBar();
    return bar->maximum() > 0 && bar->value() == bar->maximum();
  }
};

TEST_F(LogViewerTest, FollowsTheNewestLineUnlessScrolledUpAndSaysWhenTheEngineStops) {
  enginetest::TEngine &engine = StartEngine();
  // Enough lines that the memo scrolls.
  for (int i = 0; i < 40; ++i)
    engine.Send("GET", "/Config");
  ASSERT_TRUE(engine.LogHas("Config"));
  // Clears the earlier lines so that the count below covers only the viewer's own fetch on
  // opening.
  TLogCapture::Instance().Clear();

  TfmLogViewer viewer(nullptr, EngineUrl(engine), "", "", "", 0);
  Show(viewer);
  const QString first = Memo(viewer)->toPlainText();
  EXPECT_FALSE(first.contains('\r'));
  const std::vector<std::string> lines = engine.LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(first.contains(Q(lines.front()))) << lines.front();
  EXPECT_TRUE(AtEnd(viewer));
  EXPECT_EQ(TLogCapture::Instance().Matching("GET " + EngineUrl(engine) + "/doc/log?textOnly").size(), 1u);
  EXPECT_TRUE(Timer(viewer)->isActive());
  // The stored 0 is raised to the minimum of 5 seconds, which is 5000 ms.
  EXPECT_EQ(Timer(viewer)->interval(), 5000);
  auto *state = Find<QLabel>(viewer, "lbEngineState");
  EXPECT_TRUE(state->isHidden());

  // The engine logs more; the next tick shows it, still at the end, and the
  // timer starts again, once the answer is there, with the interval shown now.
  auto refresh = [&] {
    // Calls the tick directly. Refreshing must be true on return, which shows that the call does
    // not wait for the answer.
    viewer.tmRefreshTimer();
    EXPECT_TRUE(viewer.Refreshing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer.Refreshing(); }, 10000));
    EXPECT_TRUE(Timer(viewer)->isActive());
  };
  for (int i = 0; i < 5; ++i)
    engine.Send("GET", "/Batch");
  ASSERT_TRUE(engine.LogHas("Batch"));
  // Set before the tick, so the timer restarted after the answer must run with 7 seconds.
  Interval(viewer)->setValue(7);
  refresh();
  EXPECT_GT(Memo(viewer)->toPlainText().size(), first.size());
  EXPECT_TRUE(AtEnd(viewer));
  EXPECT_EQ(Timer(viewer)->interval(), 7000);

  // Scrolled up to read: a refresh keeps the place; back at the end it follows.
  QScrollBar *bar = Memo(viewer)->verticalScrollBar();
  QTest::keyClick(Memo(viewer), Qt::Key_Home, Qt::ControlModifier);
  // Any position short of the end will do; the refresh must leave the bar at exactly 3 although
  // the text grows.
  bar->setValue(3);
  const QString before = Memo(viewer)->toPlainText();
  engine.Send("GET", "/MessageSet");
  ASSERT_TRUE(engine.LogHas("MessageSet"));
  refresh();
  EXPECT_GT(Memo(viewer)->toPlainText().size(), before.size());
  EXPECT_EQ(bar->value(), 3);
  bar->setValue(bar->maximum());
  engine.Send("GET", "/Config");
  refresh();
  EXPECT_TRUE(AtEnd(viewer));
  // A step down at the end (the wheel, the arrow of the bar) moves nothing:
  // the viewer follows on.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_TRUE(AtEnd(viewer));
  // The log already contains Config from earlier requests, so a search for it would succeed at
  // once. Waiting for the number of lines to grow makes sure the new entry is there before the
  // refresh.
  const size_t logged = engine.LogLines().size();
  engine.Send("GET", "/Config");
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.LogLines().size() > logged; }, 10000));
  const QString atEnd = Memo(viewer)->toPlainText();
  refresh();
  EXPECT_GT(Memo(viewer)->toPlainText().size(), atEnd.size());
  EXPECT_TRUE(AtEnd(viewer));

  // The engine stops: the viewer says so above the log it keeps, one error
  // line for the silence, the timer goes on; back, the note goes.
  const QString shown = Memo(viewer)->toPlainText();
  EXPECT_EQ(engine.Stop(), 0);
  TLogCapture::Instance().Clear();
  // Two failed fetches in a row must add one error line between them, not one each, and leave the
  // text as it was.
  refresh();
  refresh();
  EXPECT_EQ(Memo(viewer)->toPlainText(), shown);
  EXPECT_EQ(TLogCapture::Instance().Matching(" ERROR - ").size(), 1u);
  EXPECT_FALSE(state->isHidden());
  EXPECT_EQ(S(state->text()).rfind("The engine does not answer (", 0), 0u) << S(state->text());
  EXPECT_NE(S(state->text()).find("The log below was read at "), std::string::npos);
  // A failed timed refresh is reported in the label, never in a box that would interrupt the
  // operator.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LogViewerTest, TheTimedRefreshShowsNoBusyBoxAndTheViewerTakesInputMeanwhile) {
  std::atomic<int> served{0};
  TFakeHttpServer engine([&served](const TFakeRequest &) {
    // The first answer comes at once, the next ones slowly.
    if (served++ > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    TFakeResponse response;
    response.Body = "line " + std::to_string(served.load()) + "\r\n";
    return response;
  });
  TfmLogViewer viewer(nullptr, "http://127.0.0.1:" + std::to_string(engine.Port()), "", "", "", 1);
  Show(viewer);
  // The first text is already there after Show, with the carriage return removed.
  ASSERT_EQ(Memo(viewer)->toPlainText(), "line 1\n");
  busybox::TWatcher watcher(busybox::TWatcher::TLeave::Stay);
  viewer.tmRefreshTimer();
  ASSERT_TRUE(viewer.Refreshing());
  QTest::qWait(0);
  Interval(viewer)->setFocus();
  QTest::keyClick(Interval(viewer), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Interval(viewer), "42");
  EXPECT_EQ(Interval(viewer)->text(), "42");
  // Still refreshing after the typing, so the input was taken while the request was open and not
  // after it.
  EXPECT_TRUE(viewer.Refreshing());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.Refreshing(); }, 10000));
  EXPECT_EQ(Memo(viewer)->toPlainText(), "line 2\n");
  EXPECT_EQ(watcher.Seen(), 0);
  // The 42 typed during the fetch is what the restarted timer uses.
  EXPECT_EQ(Timer(viewer)->interval(), 42000);
}

TEST_F(LogViewerTest, TheIntervalIsClampedAndKeptOnlyWhenLeftWithEnter) {
  // The interval is held between 5 and 120 seconds: 2 becomes 5, 300 becomes 120, and 17 stays.
  struct Case {
    int stored, shown;
  } cases[] = {{0, 5}, {300, 120}, {2, 5}, {17, 17}, {120, 120}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored);
    TUtilities::SetIntegerFormKey("LogViewer", "RefreshSec", c.stored);
    TfmLogViewer viewer(nullptr, DeadUrl(), "", "", "", 0);
    EXPECT_EQ(Interval(viewer)->value(), c.shown);
    EXPECT_EQ(Timer(viewer)->interval(), c.shown * 1000);
  }

  // With 10 stored and 30 set in the viewer, a way out that wrongly saves would show up as 30.
  TUtilities::SetIntegerFormKey("LogViewer", "RefreshSec", 10);
  for (const char *leave : {"btnCancel", "Escape", "close box"}) {
    SCOPED_TRACE(leave);
    TfmLogViewer viewer(nullptr, DeadUrl(), "", "", "", 0);
    Show(viewer);
    Interval(viewer)->setValue(30);
    if (std::string(leave) == "btnCancel")
      viewer.btnCancel()->click();
    else if (std::string(leave) == "Escape")
      Press(viewer, Qt::Key_Escape);
    else
      viewer.close();
    EXPECT_FALSE(viewer.isVisible());
    // A timer left running would go on fetching for a closed viewer.
    EXPECT_FALSE(Timer(viewer)->isActive());
    EXPECT_EQ(TUtilities::GetIntegerFormKey("LogViewer", "RefreshSec"), 10);
  }

  TfmLogViewer viewer(nullptr, DeadUrl(), "", "", "", 0);
  Show(viewer);
  auto *interval = Interval(viewer);
  interval->setFocus();
  interval->selectAll();
  QTest::keyClicks(interval, "45");
  Press(viewer, Qt::Key_Return);
  EXPECT_EQ(viewer.result(), QDialog::Accepted);
  EXPECT_FALSE(Timer(viewer)->isActive());
  EXPECT_EQ(TUtilities::GetIntegerFormKey("LogViewer", "RefreshSec"), 45);
}

TEST_F(LogViewerTest, CaptionsButtonsAndNames) {
  // One address serves all the viewers, because the caption contains it.
  const std::string url = DeadUrl();
  {
    TfmLogViewer viewer(nullptr, url, "", "", "", 0);
    EXPECT_EQ(CaptionOf(&viewer), "Log File " + url);
    EXPECT_EQ(CaptionOf(viewer.gbModal()), "LogFile");
    EXPECT_EQ(CaptionOf(Find<QLabel>(viewer, "lbRefreshInterval")), "Refresh Interval (sec)");
    EXPECT_EQ(CaptionOf(viewer.btnCancel()), "&Close");
    Show(viewer);
    // The button is hidden, yet Enter still accepts the dialog and keeps the interval.
    EXPECT_FALSE(viewer.btnOK()->isVisible());
    EXPECT_EQ(AccessibleName(Interval(viewer)), "Refresh Interval (sec)");
  }
  for (int language = 1; language <= 5; ++language) {
    SCOPED_TRACE(language);
    TfmLogViewer viewer(nullptr, url, "", "", "", language);
    EXPECT_EQ(CaptionOf(&viewer), RowText(language, 116) + " " + url);
    EXPECT_EQ(CaptionOf(viewer.gbModal()), RowText(language, 113));
    EXPECT_EQ(CaptionOf(Find<QLabel>(viewer, "lbRefreshInterval")), RowText(language, 180));
    // The button the operator closes it with speaks the window's language too.
    EXPECT_EQ(CaptionOf(viewer.btnCancel()), RowText(language, 4));
  }
}

TEST_F(LogViewerTest, TheViewEndpointLogCommandUsesTheSettings) {
  enginetest::TEngine &engine = StartEngine();
  ASSERT_TRUE(engine.LogHas(""));
  std::string shown;
  // The call below returns only when the viewer is closed, so the script that reads the text and
  // closes it has to be queued first.
  Answers->ModalScripts.push_back([&](QDialog &viewer) {
    shown = S(Memo(viewer)->toPlainText());
    static_cast<TfmLogViewer &>(viewer).btnCancel()->click();
  });
  // No address is passed: the command finds the engine through the settings. Closing with the
  // Cancel button gives Rejected.
  EXPECT_EQ(TfmLogViewer::ShowForSettings(nullptr, 1), QDialog::Rejected);
  EXPECT_NE(shown, "");
  EXPECT_EQ(Answers->Texts(TRecordingAnswerService::TKind::Modal), std::vector<std::string>{"fmLogViewer"});
}

} // namespace
