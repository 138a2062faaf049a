// The batch manager against a fake endpoint: the list, the details of the
// selected batch, Terminate, and what failures leave behind.
#include "manager/dialogs/batches/BatchManager.h"
#include "manager/services/AnswerService.h"
#include "manager/services/EndPointClient.h"
#include "manager/services/MyConfig.h"

#include "FakeHttpServer.h"
#include "GuiTest.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "manager/services/QtText.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using TKind = TRecordingAnswerService::TKind;

// These tests run the batch dialog against an in-memory endpoint served over a local HTTP server.
// SetUp saves the server's port in the configuration before a test builds its dialog, because the
// dialog asks for the list in its constructor and again after Terminate. So a test fills the
// endpoint or sets its GET status first, then builds the dialog, selects a row and clicks. Results
// are read from four places: the widgets, the recorded requests, the recorded message boxes and
// the log.
TBatchSettings Batch(const std::string &name, int receivers) {
  TBatchSettings settings;
  settings.SetBatchName(name);
  settings.SetBatchRepeatInterval(30);
  settings.SetRandomizeBatchRepeatInterval(true);
  settings.SetMsgCount(12);
  settings.SetBatchCreated(EncodeDateTime(2026, 3, 4, 5, 6, 7, 0));
  for (int i = 0; i < receivers; ++i)
    settings.AddReceiver(std::make_unique<TDestinationHost>("", "10.0.0." + std::to_string(i + 1), 514 + i));
  return settings;
}

// An endpoint holding a list of batches; DELETE removes the one named.
class TBatchEndpoint {
public:
  TBatchEndpoint()
      : FServer([this](const TFakeRequest &request) {
          // Held for the whole answer, so a list being turned into JSON or searched cannot change
          // under an Add or Remove from the test.
          std::lock_guard<std::mutex> guard(FLock);
          TFakeResponse response;
          if (request.Method == "GET" && request.Target == "/Batch") {
            response.Status = GetStatus;
            response.Reason = GetStatus == 200 ? "OK" : "Unauthorized";
            response.Body = GetStatus == 200 ? FList.AsJSONString() : "denied";
            return response;
          }
          if (request.Method == "DELETE") {
            // The stored names are encoded and compared with the raw target, so nothing has to be
            // decoded. The return right after the deletion ends the loop before the shifted
            // indexes matter, and of two batches with one name only the first goes.
            for (int i = 0; i < FList.Count(); ++i)
              if ("/Batch/" + Encoded(FList[i].BatchName()) == request.Target) {
                FList.DeleteSettings(i);
                return response;
              }
            // No stored batch has this name. The test of a batch that ended meanwhile relies on
            // this 500.
            response.Status = 500;
            response.Reason = "Internal Server Error";
            return response;
          }
          response.Status = 404;
          response.Reason = "Not Found";
          return response;
        }) {}
  // This is the client's own encoder, so a change in it would match here as well. The Terminate
  // test therefore also compares the target with a literal.
  static std::string Encoded(const std::string &name) { return TEndpointClient::EncodePathSegment(name); }
  // Stores a copy, so the caller may go on using or changing its own settings.
  void Add(const TBatchSettings &settings) {
    std::lock_guard<std::mutex> guard(FLock);
    FList.AddSettings(std::make_unique<TBatchSettings>(settings));
  }
  void Remove(int index) {
    std::lock_guard<std::mutex> guard(FLock);
    FList.DeleteSettings(index);
  }
  int Port() const { return FServer.Port(); }
  std::vector<TFakeRequest> Requests() const { return FServer.Requests(); }
  // Applies to GET /Batch alone. DELETE ignores it, which lets a test have a deletion succeed and
  // the following read of the list fail.
  int GetStatus = 200;

private:
  std::mutex FLock;
  TBatchSettingsList FList;
  // Declared last on purpose: the handler uses the lock and the list, so both must exist before
  // the server is built and outlive it on destruction.
  TFakeHttpServer FServer;
};

class BatchManagerTest : public TGuiTest {
protected:
  // Fixes the zone so that the created time compares as the same text on any machine. It stands
  // before Endpoint and is therefore set before the server is built.
  testsupport::ScopedEnv Tz{"TZ", "UTC"};
  TBatchEndpoint Endpoint;

  void SetUp() override {
    // The dialog takes the port from the saved configuration, so this must happen before a test
    // constructs one. Clearing the log keeps the counted matches to those of the current test.
    TQuestroConfig settings;
    settings.Port = static_cast<uint16_t>(Endpoint.Port());
    settings.SaveConfig();
    TLogCapture::Instance().Clear();
  }
  static QTableView *Grid(QDialog &d) { return d.findChild<QTableView *>("tvBatches"); }
  static QTreeWidget *Details(QDialog &d) { return d.findChild<QTreeWidget *>("vgBatchSettings"); }
  // The resource comes without a leading slash and already encoded, as in "Batch/gone".
  std::string Url(const std::string &resource) {
    return "http://127.0.0.1:" + std::to_string(Endpoint.Port()) + "/" + resource;
  }
};

TEST_F(BatchManagerTest, NoBatchRunning) {
  TfmBatchManager dialog(nullptr, 1);
  EXPECT_EQ(Grid(dialog)->model()->rowCount(), 0);
  EXPECT_EQ(Details(dialog)->topLevelItemCount(), 0);
  // With no row selected the click sends no DELETE and no second GET, so the request count stays
  // at one.
  dialog.findChild<QPushButton *>("btnTerminate")->click();
  EXPECT_EQ(Endpoint.Requests().size(), 1u); // the GET only
  EXPECT_EQ(TLogCapture::Instance().Matching("GET " + Url("Batch")).size(), 1u);
  dialog.show();
  // Return in the grid acts as OK: without a selection it is refused with a message and the dialog
  // stays open.
  QTest::keyClick(Grid(dialog), Qt::Key_Return);
  EXPECT_EQ(Answers->Texts(TKind::Error), std::vector<std::string>{"You must select a batch."});
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(BatchManagerTest, SelectedBatchShowsItsDetails) {
  Endpoint.Add(Batch("first", 1));
  Endpoint.Add(Batch("second", 3));
  TfmBatchManager dialog(nullptr, 1);
  EXPECT_EQ(dialog.windowTitle(), "Batch Management");
  EXPECT_FALSE(dialog.btnOK()->isVisible());
  EXPECT_EQ(CaptionOf(dialog.btnCancel()), "Close");
  ASSERT_EQ(Grid(dialog)->model()->rowCount(), 2);
  EXPECT_EQ(Grid(dialog)->model()->headerData(0, Qt::Horizontal).toString(), "Name");
  // Selecting the row is enough to fill the details. Row 1 is "second", as the grid keeps the
  // endpoint's order.
  Grid(dialog)->selectRow(1);
  QTreeWidgetItem *category = Details(dialog)->topLevelItem(0);
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(category->text(0), "second");
  // The values come from Batch(), in the order of the child rows. The wide-batch test below
  // reaches Receivers as child 4 and depends on that order.
  const std::pair<const char *, const char *> rows[] = {
      {"Created", "2026-03-04 05:06:07"},
      {"Msg Count", "12"},
      {"Repeat", "30"},
      {"Randomize", "True"},
      {"Receivers", "10.0.0.1:514, 10.0.0.2:515, 10.0.0.3:516"}};
  ASSERT_EQ(category->childCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(S(category->child(i)->text(0)), rows[i].first);
    EXPECT_EQ(S(category->child(i)->text(1)), rows[i].second);
  }
  dialog.show();
  QTest::keyClick(Grid(dialog), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.BatchName(), "second");
}

TEST_F(BatchManagerTest, EveryReceiverOfABatchIsShownWhole) {
  TBatchSettings batch = Batch("wide", 0);
  for (const char *host :
       {"collector-01.example.net", "siem.long-name.example.net", "10.200.200.200", "relay.example.org"})
    batch.AddReceiver(std::make_unique<TDestinationHost>("", host, 10514));
  Endpoint.Add(batch);
  TfmBatchManager dialog(nullptr, 1);
  Show(dialog);
  Grid(dialog)->selectRow(0);
  // Lets pending layout work finish, since the row height is measured next.
  QApplication::processEvents();
  QTreeWidget *details = Details(dialog);
  QTreeWidgetItem *receivers = details->topLevelItem(0)->child(4);
  ASSERT_NE(receivers, nullptr);
  const QRect cell = details->visualItemRect(receivers);
  const int width = details->header()->sectionSize(1);
  const QFontMetrics metrics = details->fontMetrics();
  // Too long for one line of the column: the row is as tall as the text needs.
  const int textWidth = metrics.horizontalAdvance(receivers->text(1));
  // Guards the test itself: if the text fitted on one line, the height check below would prove
  // nothing.
  ASSERT_GT(textWidth, width);
  // The division rounds up: a text of 500 pixels in a column of 200 gives (500 + 199) / 200 = 3
  // lines. It is a lower bound, because breaking between receivers can need more lines.
  EXPECT_GE(cell.height(), (textWidth + width - 1) / width * metrics.lineSpacing());
  // No receiver is wider than the column, so each can stand whole on a line.
  for (const QString &one : receivers->text(1).split(", "))
    EXPECT_LT(metrics.horizontalAdvance(one + ","), width - 4) << S(one);
}

TEST_F(BatchManagerTest, TerminateDeletesByTheEncodedNameAndReadsTheListAgain) {
  Endpoint.Add(Batch("keep", 1));
  Endpoint.Add(Batch("night run/2?", 1));
  TfmBatchManager dialog(nullptr, 1);
  Grid(dialog)->selectRow(1);
  dialog.findChild<QPushButton *>("btnTerminate")->click();
  EXPECT_TRUE(Answers->Asked.empty()); // no question asked
  ASSERT_EQ(Grid(dialog)->model()->rowCount(), 1);
  EXPECT_EQ(dialog.Batches()[0].BatchName(), "keep");
  EXPECT_EQ(Details(dialog)->topLevelItemCount(), 0);
  const auto requests = Endpoint.Requests();
  // The three are the GET on opening, the DELETE, and the GET that reads the list again.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Method, "DELETE");
  EXPECT_EQ(requests[1].Target, "/Batch/night%20run%2F2%3F");
  EXPECT_EQ(TLogCapture::Instance().Matching("DELETE " + Url("Batch/night%20run%2F2%3F")).size(), 1u);
  EXPECT_TRUE(TLogCapture::Instance().Matching("Error deleting").empty());
}

TEST_F(BatchManagerTest, ABatchThatEndedMeanwhileShowsTheDeleteErrorAndDisappears) {
  Endpoint.Add(Batch("gone", 1));
  TfmBatchManager dialog(nullptr, 1);
  Grid(dialog)->selectRow(0);
  // Removed behind the dialog's back after it has read the list, so the selected row names a batch
  // the endpoint no longer knows and the DELETE gets a 500.
  Endpoint.Remove(0);
  dialog.findChild<QPushButton *>("btnTerminate")->click();
  // The list is read again even though the deletion failed, and that is what removes the stale
  // row.
  EXPECT_EQ(Grid(dialog)->model()->rowCount(), 0);
  ASSERT_TRUE(TLogCapture::Instance().WaitFor("Error deleting batch gone."));
  EXPECT_EQ(
      TLogCapture::Instance()
          .Matching("Error deleting batch gone. Received error code 500: HTTP/1.1 500 Internal Server Error.")
          .size(),
      1u);
  // The failure shows where the operator is looking, not only in the log.
  EXPECT_EQ(Errors(), std::vector<std::string>{"Error received from Endpoint " + Url("Batch/gone") +
                                               ".\r\nError Code 500: HTTP/1.1 500 Internal Server Error."});
}

TEST_F(BatchManagerTest, AListThatCannotBeReadIsSaidInABoxBeforeAnEmptyGrid) {
  Endpoint.Add(Batch("first", 1));
  Endpoint.Add(Batch("second", 1));
  // Opening: the error box says why, then the dialog opens on an empty grid.
  Endpoint.GetStatus = 401;
  {
    // The box is recorded during construction, before the dialog is shown. The inner scope
    // destroys this dialog before the second one is built.
    TfmBatchManager dialog(nullptr, 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Error received from Endpoint " + Url("Batch") +
                                                 ".\r\nError Code 401: HTTP/1.1 401 Unauthorized."});
    Show(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Grid(dialog)->model()->rowCount(), 0);
    ASSERT_TRUE(TLogCapture::Instance().WaitFor("Error getting batch list"));
    EXPECT_EQ(TLogCapture::Instance().Matching("Error getting batch list").size(), 1u);
  }

  // After Terminate: the error box, and the list and details as they were.
  Answers->Asked.clear();
  Endpoint.GetStatus = 200;
  TfmBatchManager dialog(nullptr, 1);
  Grid(dialog)->selectRow(0);
  // Switched only after the second dialog has its list, so the DELETE still succeeds and just the
  // read after it is refused.
  Endpoint.GetStatus = 401;
  dialog.findChild<QPushButton *>("btnTerminate")->click();
  EXPECT_EQ(Errors(), std::vector<std::string>{"Error received from Endpoint " + Url("Batch") +
                                               ".\r\nError Code 401: HTTP/1.1 401 Unauthorized."});
  // Still two rows, although the endpoint now holds one batch: a failed read leaves the old list
  // in place.
  ASSERT_EQ(Grid(dialog)->model()->rowCount(), 2);
  EXPECT_EQ(Details(dialog)->topLevelItemCount(), 1);
  // Index 2, because each of the two dialogs sent a GET on opening before the deletion.
  EXPECT_EQ(Endpoint.Requests()[2].Method, "DELETE");
}

TEST_F(BatchManagerTest, ABodyThatIsNoBatchListKeepsTheDialogFromOpening) {
  TFakeHttpServer odd([](const TFakeRequest &) {
    TFakeResponse response;
    // A JSON array cut off in the middle, sent without setting an error status, so the failure
    // comes from reading the body.
    response.Body = "[1,2";
    return response;
  });
  // Replaces the port that SetUp saved, so the dialog talks to this server and not to Endpoint.
  TQuestroConfig settings;
  settings.Port = static_cast<uint16_t>(odd.Port());
  settings.SaveConfig();
  EXPECT_ANY_THROW(TfmBatchManager(nullptr, 1));
}

} // namespace
