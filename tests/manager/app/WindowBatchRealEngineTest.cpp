// From the main window to a real rsyslog through the real QuendrelSvc: messages
// made with New, given hosts by Set Hosts (a sequential range), time stamps by
// Set Timestamp (a ranged series) and a process by Set Process, in the order the
// sorted grid shows them, then sent with Create Batch Job: an immediate batch
// to every receiver twice, a staged batch that arrives at its start time, and
// an exported batch file that, put to the engine, plays the same batch.
#include "manager/app/BatchCommands.h"
#include "manager/app/EngineCommands.h"
#include "manager/app/MainWindow.h"
#include "manager/app/MessageGrid.h"
#include "manager/services/EndPointClient.h"

#include "BatchForm.h"
#include "EditScripts.h"
#include "GuiTest.h"
#include "RunningService.h"
#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/Format.h"
#include "model/SysLogMessage.h"
#include "tests/support/TestPeers.h"

#include <QAction>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#ifdef QUENDREL_SVC_PATH

namespace {

using batchform::Count;
using batchform::Fields;
using batchform::FillBatchDialog;
using batchform::TBatchForm;
using TKind = TRecordingAnswerService::TKind;

// What each message should carry on the wire, by its text.
struct TExpected {
  const char *Text;
  const char *Host;
  int Minute; // of the series starting at 10:00
};
// Made in the order one, two, three on the hosts m-b, m-c and m-a; the grid
// sorted by host shows three, one, two, and the generators hand out their
// values in that order.
constexpr TExpected Expected[] = {
    {"window three", "10.0.0.1", 0}, {"window one", "10.0.0.2", 1}, {"window two", "10.0.0.3", 2}};

class WindowBatchRealEngineTest : public TGuiTest {
protected:
  void SetUp() override {
    if (!peers::TRsyslog::Available() || ::geteuid() != 0)
      GTEST_SKIP() << "rsyslogd (run as root, dropped to nobody) is not available";
    TUtilities::SetFormKey("MainForm", "LanguageID", "");
    FRsyslog = std::make_unique<peers::TRsyslog>(false);
    StartEngine([this](TSysLogSvcConfig &config) { batchform::AddReceivers(config, *FRsyslog); });
    ASSERT_TRUE(Engine->WaitListening());
    W = std::make_unique<TfmMain>();
  }
  void TearDown() override {
    W.reset();
    if (Engine && Engine->Pid > 0) {
      EXPECT_EQ(Engine->Stop(), 0);
    }
  }

  void Trigger(const char *name) { Find<QAction>(*W, name)->trigger(); }
  void Click(const char *name) { W->RibbonButton(name)->click(); }
  void Answer(editscripts::TScript script) { Answers->ModalScripts.push_back(std::move(script)); }

  // The three messages made and set in the window, all of them selected, and
  // the engine's receivers queried.
  void MakeMessages() {
    Answer(editscripts::Editor("m-b", "window one"));
    Trigger("ppmiBSDMessage");
    Answer(editscripts::Editor("m-c", "window two"));
    Trigger("ppmiIETFMessage");
    Answer(editscripts::Editor("m-a", "window three"));
    Trigger("ppmiBSDMessage");
    ASSERT_EQ(W->Messages().Count(), 3);
    W->tvMessages()->sortByColumn(TMessageGridModel::colHost, Qt::AscendingOrder);
    Trigger("ppmiSelectAll");

    Answer(editscripts::Addresses("10.0.0.1", "10.0.0.3", false));
    Click("btnSetHosts");
    Answer(editscripts::Stamps(SeriesDate(), QTime(10, 0, 0), 60, QTime(10, 2, 0), false));
    Click("btnSetTimestamp");
    Answer(editscripts::Process("winapp", 4242));
    Click("btnSetProcess");
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    ASSERT_TRUE(Answers->ModalScripts.empty());

    Click("btnConnect");
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    ASSERT_NE(W->EngineCommands().SvcCfg(), nullptr);
    ASSERT_EQ(W->SelectedMessages().size(), 3u);
  }

  // The first of this month: rsyslog gives a BSD stamp the current year, and
  // a day of this month cannot be taken for one of another year.
  static QDate SeriesDate() {
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1);
  }

  // Every message arrived rounds times over each receiver, with the host, time
  // stamp and process it was given.
  void ExpectArrived(const std::vector<std::string> &lines, size_t rounds) {
    ASSERT_EQ(lines.size(), 3 * 2 * rounds) << FRsyslog->Stderr();
    const QDate date = SeriesDate();
    for (const TExpected &expected : Expected) {
      SCOPED_TRACE(expected.Text);
      EXPECT_EQ(Count(lines, "msg=" + std::string(expected.Text)) +
                    Count(lines, "msg= " + std::string(expected.Text)),
                2 * rounds);
      for (const std::string &line : lines) {
        if (line.find(expected.Text) == std::string::npos)
          continue;
        auto fields = Fields(line);
        EXPECT_EQ(fields["host"], expected.Host) << line;
        EXPECT_EQ(fields["app"], "winapp") << line;
        EXPECT_EQ(fields["pid"], "4242") << line;
        EXPECT_EQ(fields["ts"].substr(0, 19),
                  Format("%.4d-%.2d-%.2dT10:%.2d:00", date.year(), date.month(), date.day(), expected.Minute))
            << line;
      }
    }
    EXPECT_EQ(Count(lines, "tcp "), 3 * rounds);
    EXPECT_EQ(Count(lines, "udp "), 3 * rounds);
  }

  static TBatchForm Immediate(const std::string &name) {
    TBatchForm form;
    form.Name = name;
    form.Repeat = true;
    form.RepeatCount = 2;
    form.RepeatSeconds = 1;
    form.Pattern = 2; // every message to every receiver
    return form;
  }

  // The engine runs in UTC; so does the window here, so that a staged start
  // time means the same moment to both.
  testsupport::ScopedEnv FZone{"TZ", std::string("UTC")};
  TScopedRunningService FRunningService;
  std::unique_ptr<peers::TRsyslog> FRsyslog;
  std::unique_ptr<TfmMain> W;
};

TEST_F(WindowBatchRealEngineTest, ImmediateBatchArrivesWithWhatTheWindowSet) {
  MakeMessages();
  const TBatchForm form = Immediate("window-now");
  Answer([&](QDialog &dialog) { FillBatchDialog(dialog, form); });
  Trigger("ppmiBatchJob");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  ASSERT_TRUE(testlog::WaitFor("Sent batch of 3 SysLog message(s) to 2 receiver(s)."));
  ExpectArrived(FRsyslog->WaitReceived(12, std::chrono::seconds(60)), 2);
}

TEST_F(WindowBatchRealEngineTest, StagedBatchArrivesAtItsStartTime) {
  MakeMessages();
  TBatchForm form;
  form.Name = "window-staged";
  form.Pattern = 2;
  form.Staged = true;
  const QDateTime start = QDateTime::currentDateTime().addSecs(5);
  form.StartAt =
      QDateTime(start.date(), QTime(start.time().hour(), start.time().minute(), start.time().second()));
  Answer([&](QDialog &dialog) { FillBatchDialog(dialog, form); });
  Trigger("ppmiBatchJob");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  ASSERT_TRUE(testlog::WaitFor("Sent batch of 3 SysLog message(s) to 2 receiver(s)."));
  // Nothing before the start time (a little early for clocks read apart).
  while (QDateTime::currentDateTime() < form.StartAt.addMSecs(-500)) {
    ASSERT_TRUE(FRsyslog->Received().empty()) << FRsyslog->Received().front();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto lines = FRsyslog->WaitReceived(6, std::chrono::seconds(60));
  EXPECT_GE(QDateTime::currentDateTime(), form.StartAt);
  ExpectArrived(lines, 1);
}

TEST_F(WindowBatchRealEngineTest, ExportedBatchFilePutToTheEngineIsTheSameBatch) {
  MakeMessages();
  TBatchForm form = Immediate("window-file");
  form.Export = true;
  const std::string file = (Engine->Dir / "batch.json").string();
  Answer([&](QDialog &dialog) { FillBatchDialog(dialog, form); });
  Answers->FileAnswers.push_back(file);
  Trigger("ppmiBatchJob");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  ASSERT_TRUE(testlog::WaitFor("Exported batch window-file to file " + file));
  EXPECT_TRUE(FRsyslog->Received().empty());

  // The file holds the selected rows, in the order shown, with the settings chosen.
  const std::string text = testsupport::ReadFileBytes(file);
  TReplayBatch exported;
  exported.SetAsJSONString(text);
  EXPECT_EQ(exported.Settings().BatchName(), "window-file");
  EXPECT_EQ(exported.Settings().ReceiverCount(), 2);
  TReplayBatch expected;
  expected.Settings() = exported.Settings();
  TBatchCommands::FillBatch(expected, W->SelectedMessages());
  EXPECT_EQ(exported.AsJSONString(), expected.AsJSONString());

  TEndpointClient client("http://127.0.0.1", Engine->Port, "", "", "Batch");
  client.Put(text);
  ASSERT_EQ(client.ResponseCode(), 200) << client.ResponseText();
  ExpectArrived(FRsyslog->WaitReceived(12, std::chrono::seconds(60)), 2);
}

} // namespace

#endif // QUENDREL_SVC_PATH
