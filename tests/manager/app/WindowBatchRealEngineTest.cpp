// From the main window to a real rsyslog through the real QuendrelSvc: messages
// made with New, given hosts by Set Hosts (a sequential range), time stamps by
// Set Timestamp (a ranged series) and a process by Set Process, in the order the
// sorted grid shows them, then sent with Create Batch Job: an immediate batch
// to every receiver twice, a staged batch that arrives at its start time, and
// an exported batch file that, put to the engine, plays the same batch.
#include "BatchRealEngine.h"

#include "manager/app/EndpointCommands.h"
#include "manager/app/MainWindow.h"
#include "manager/app/MessageGrid.h"

#include "EditScripts.h"
#include "RunningService.h"
#include "foundation/Format.h"

#include <QAction>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#ifdef QUENDREL_SVC_PATH

namespace {

class WindowBatchRealEngineTest : public TBatchRealEngineTest {
protected:
  void SetUp() override {
    TBatchRealEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    TUtilities::SetFormKey("MainForm", "LanguageID", "");
    W = std::make_unique<TfmMain>();
  }
  void TearDown() override {
    W.reset();
    TBatchRealEngineTest::TearDown();
  }

  void Trigger(const char *name) { Find<QAction>(*W, name)->trigger(); }
  void Click(const char *name) { W->RibbonButton(name)->click(); }
  void Answer(editscripts::TScript script) { Answers->ModalScripts.push_back(std::move(script)); }

  // The three messages made and set in the window, all of them selected, and
  // the engine's receivers queried. Made in the order one, two, three on the
  // hosts m-b, m-c and m-a; the grid sorted by host shows three, one, two, and
  // the generators hand out their values in that order.
  void MakeMessages() override {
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
    ASSERT_NE(W->EndpointCommands().SvcCfg(), nullptr);
    ASSERT_EQ(W->SelectedMessages().size(), 3u);
    const QDate date = SeriesDate();
    const char *texts[] = {"window three", "window one", "window two"};
    for (int i = 0; i < 3; ++i)
      FExpected.push_back({texts[i], "10.0.0." + std::to_string(i + 1), "winapp",
                           Format("%.4d-%.2d-%.2dT10:%.2d:00", date.year(), date.month(), date.day(), i)});
  }
  void OpenBatchJob() override { Trigger("ppmiBatchJob"); }
  std::vector<const TBaseSysLogMessage *> Selected() override { return W->SelectedMessages(); }

  // The first of this month: rsyslog gives a BSD stamp the current year, and
  // a day of this month cannot be taken for one of another year.
  static QDate SeriesDate() {
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1);
  }

  TScopedRunningService FRunningService;
  std::unique_ptr<TfmMain> W;
};

TEST_F(WindowBatchRealEngineTest, ImmediateBatchArrivesWithWhatTheWindowSet) {
  ImmediateBatchReachesEveryReceiverTwice("window-now");
}

TEST_F(WindowBatchRealEngineTest, StagedBatchArrivesAtItsStartTime) {
  StagedBatchArrivesAtItsStartTime("window-staged");
}

TEST_F(WindowBatchRealEngineTest, ExportedBatchFilePutToTheEngineIsTheSameBatch) {
  ExportedFilePutToTheEngineIsTheSameBatch("window-file");
}

} // namespace

#endif // QUENDREL_SVC_PATH
