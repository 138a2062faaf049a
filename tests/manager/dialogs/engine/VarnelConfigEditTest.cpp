// The engine configuration editor against a fake endpoint and on files: how it
// opens, what it refuses, what it puts to the engine, its receiver commands and
// its export.
#include "manager/dialogs/engine/VarnelConfigEdit.h"
#include "manager/dialogs/engine/ReceiverConflict.h"
#include "manager/dialogs/engine/ReceiverGridModel.h"
#include "manager/services/AnswerService.h"

#include "BusyBox.h"
#include "FakeHttpServer.h"
#include "GuiTest.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "model/json/Json.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using TKind = TRecordingAnswerService::TKind;

// Leaves the transport and the other fields at the defaults of TSyslogReceiver. The grid test
// counts on this for alpha, whose delimiter cell is expected to be empty as for UDP.
TSyslogReceiver Receiver(const std::string &name, const std::string &host, uint16_t port) {
  TSyslogReceiver r;
  r.SetName(name);
  r.SetHost(host);
  r.SetPort(port);
  return r;
}

// Values that differ from the editor's defaults, such as port 7300 where an editor without a
// configuration shows 7200, so a loaded value can be told from a default. The tests also rely on
// the order: alpha is receiver 0 and beta is receiver 1.
TSysLogSvcConfig SampleConfig() {
  TSysLogSvcConfig config;
  config.SetIP("0.0.0.0");
  config.SetPort(7300);
  config.SetLogLevel(3);
  config.SetOutboundQueueCountThreshold(250);
  config.SetOutboundQueueSecondsThreshold(9);
  config.AddReceiver(std::make_unique<TSyslogReceiver>(Receiver("alpha", "10.0.0.1", 514)));
  TSyslogReceiver beta = Receiver("beta", "siem.example", 6514);
  beta.SetTransport(sltTLSv1_2);
  beta.SetForwardHeader("X-Forwarded-For:");
  beta.ForwardIPList() = {"1.2.3.4", "5.6.7.8"};
  config.AddReceiver(std::make_unique<TSyslogReceiver>(beta));
  return config;
}

// The sample served over HTTPS, with credentials and certificate files.
TSysLogSvcConfig HttpsSampleConfig() {
  TSysLogSvcConfig config = SampleConfig();
  config.SetProtocol("HTTPS");
  config.SetUserName("operator");
  config.SetPassword("s3cret pw");
  config.SetCertFile("c.pem");
  config.SetKeyFile("k.pem");
  config.SetRootCertFile("r.pem");
  return config;
}

// An endpoint that hands out one configuration and keeps what is put to it.
class TConfigEndpoint {
public:
  // A GET is answered with the body and getStatus, any other method with putStatus and no body.
  // The two are separate so that a test can let the editor open and then refuse its save, as with
  // 200 and 400.
  explicit TConfigEndpoint(std::string body, int getStatus = 200, int putStatus = 200)
      : FServer([body = std::move(body), getStatus, putStatus](const TFakeRequest &request) {
          TFakeResponse response;
          if (request.Method == "GET") {
            response.Status = getStatus;
            response.Reason = getStatus == 200 ? "OK" : "Internal Server Error";
            response.Body = body;
          } else {
            response.Status = putStatus;
            response.Reason = putStatus == 200 ? "OK" : "Bad Request";
          }
          return response;
        }) {}
  int Port() const { return FServer.Port(); }
  // Opening the editor already sends a GET, so the recorded requests are filtered by method. An
  // empty result means that nothing was sent to the engine.
  std::vector<TFakeRequest> Puts() const {
    std::vector<TFakeRequest> puts;
    for (const auto &r : FServer.Requests())
      if (r.Method == "PUT")
        puts.push_back(r);
    return puts;
  }

private:
  TFakeHttpServer FServer;
};

class VarnelConfigEditTest : public TGuiTest {
protected:
  testsupport::TempDir Dir;

  // The true selects server mode; the tests on files pass false in its place. The constructor
  // fetches the configuration itself, so a failed fetch comes out of this call as an exception and
  // no editor exists.
  std::unique_ptr<TfmVarnelConfigEdit> OpenServer(int port, int language = 1) {
    return std::make_unique<TfmVarnelConfigEdit>(nullptr, true, "http://127.0.0.1", "admin", "secret",
                                                 static_cast<uint16_t>(port), language);
  }
};

// The first case has a usable configuration in its body, so it shows that the status is judged
// too. The other two answer 200 and fail on their content.
TEST_F(VarnelConfigEditTest, ServerModeOpensOnlyOnAConfigurationAnsweredWith200) {
  struct Case {
    const char *what;
    std::string body;
    int status;
    const char *message;
  } cases[] = {
      {"error status with a configuration body", SampleConfig().AsJSONString(), 500, "Error Code 500"},
      {"blank body", "  ", 200, "sent no configuration"},
      {"not JSON", "<html/>", 200, "no valid configuration"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TConfigEndpoint endpoint(c.body, c.status);
    try {
      // The returned editor is not kept. Should the constructor succeed, the next line reports
      // that the expected exception did not come.
      OpenServer(endpoint.Port());
      ADD_FAILURE() << "the editor opened";
    } catch (const std::runtime_error &e) {
      // Looks for a fragment, since the message may carry more text around it. The whole message
      // is printed on failure.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Nobody listening.
  const int closed = testsupport::FreeTcpPort();
  EXPECT_THROW(OpenServer(closed), std::runtime_error);
}

TEST_F(VarnelConfigEditTest, ServerModeShowsTheEngineConfiguration) {
  TSysLogSvcConfig sample = SampleConfig();
  TConfigEndpoint endpoint(sample.AsJSONString());
  auto editor = OpenServer(endpoint.Port());
  EXPECT_TRUE(Find<QGroupBox>(*editor, "gbFile")->isHidden());
  EXPECT_EQ(editor->windowTitle().toStdString(),
            "Distribution Engine Configuration http://127.0.0.1:" + std::to_string(endpoint.Port()));
  EXPECT_EQ(Find<QLineEdit>(*editor, "ebEndPointIP")->text(), "0.0.0.0");
  EXPECT_EQ(Find<QSpinBox>(*editor, "neEndPointPort")->value(), 7300);
  EXPECT_EQ(Find<QComboBox>(*editor, "cbProtocol")->currentText(), "HTTP");
  // The stored level is the position in this list: the sample's 3 is shown as "Warning".
  EXPECT_EQ(Find<QComboBox>(*editor, "cbLogLevel")->currentText(), "Warning");
  EXPECT_EQ(Find<QSpinBox>(*editor, "neQueueCount")->value(), 250);
  EXPECT_EQ(Find<QSpinBox>(*editor, "neQueueTimeout")->value(), 9);
  // The sample is served over HTTP, and the credential fields are open for HTTPS only.
  EXPECT_FALSE(Find<QLineEdit>(*editor, "ebUserName")->isEnabled());

  // The grid is read through the view's model, as the view itself reads it. Rows follow the order
  // of the receivers; of the columns checked here, 0 is the name, 3 the transport, 4 the delimiter
  // and 5 the forwarding.
  QAbstractItemModel *grid = Find<QTableView>(*editor, "tvSenders")->model();
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->index(1, 0).data().toString(), "beta");
  EXPECT_EQ(grid->index(1, 3).data().toString(), "TLSv1.2");
  EXPECT_EQ(grid->index(0, 4).data().toString(), ""); // UDP has no delimiter
  // The cell shows four visible characters, a backslash with r and a backslash with n, not a line
  // break. The sample sets no delimiter on beta, so this is what a receiver has when none was
  // chosen.
  EXPECT_EQ(grid->index(1, 4).data().toString(), "\\r\\n");
  // The forwarded addresses, one per line, the first right after the colon.
  EXPECT_EQ(grid->index(1, 5).data(Qt::ToolTipRole).toString(), "Forwarded IPs:1.2.3.4\n5.6.7.8\n");
  // alpha forwards nothing, so the model gives an invalid QVariant, which means no tooltip, and
  // not an empty text.
  EXPECT_FALSE(grid->index(0, 5).data(Qt::ToolTipRole).isValid());
}

TEST_F(VarnelConfigEditTest, ProtocolDecidesWhetherCredentialsCanBeEntered) {
  TConfigEndpoint endpoint(SampleConfig().AsJSONString());
  auto editor = OpenServer(endpoint.Port());
  auto *protocol = Find<QComboBox>(*editor, "cbProtocol");
  const char *names[] = {"lbUserName", "ebUserName", "lbPassword", "ebPassword",     "lbCertFile",
                         "ebCertFile", "lbKeyFile",  "ebKeyFile",  "lbRootCertFile", "ebRootCertFile"};
  // Index 1 is HTTPS. The order covers opening the fields, closing them for HTTP, keeping them
  // closed with no protocol selected, and opening them again from there.
  for (int index : {1, 0, -1, 1}) {
    // This emits currentIndexChanged but not activated, so the fields must follow the index itself
    // and not just a choice made by hand. Each value differs from the one before, since setting
    // the same index again emits nothing.
    protocol->setCurrentIndex(index);
    for (const char *name : names)
      EXPECT_EQ(Find<QWidget>(*editor, name)->isEnabled(), index == 1) << name << " " << index;
  }
}

TEST_F(VarnelConfigEditTest, EachValidationRowStopsTheSend) {
  // The entries, in the order the editor checks them; each case leaves one wrong.
  struct Case {
    // Each case passes all checks before its own and expects a single message. Credentials are
    // asked for with protocol 1 (HTTPS); the rows with protocol 0 leave them empty and fail on the
    // address or the port. A password of nothing but blanks counts as missing.
    const char *ip;
    int port, protocol;
    const char *user, *password, *cert, *key, *root;
    std::string error;
  } cases[] = {
      {"  ", 7300, 0, "", "", "", "", "", "You must enter an IP."},
      // An address the look-up would read as another one (127.0.0.8).
      {" 127.0.0.010 ", 7300, 0, "", "", "", "", "",
       "The host 127.0.0.010 would reach another address than it shows: write an IPv4 address as four "
       "decimal "
       "numbers from 0 to 255 without leading zeros, such as 127.0.0.10."},
      {"10.0.0.1", 0, 0, "", "", "", "", "", "You must enter a port."},
      // A port past 16 bits or below 1 is refused as typed, never cut to fit.
      {"10.0.0.1", 72736, 0, "", "", "", "", "", "The port 72736 is not a whole number from 1 to 65535."},
      {"10.0.0.1", -1, 0, "", "", "", "", "", "The port -1 is not a whole number from 1 to 65535."},
      {"10.0.0.1", 7300, -1, "", "", "", "", "", "You must select a protocol."},
      {"10.0.0.1", 7300, 1, " ", "p", "c", "k", "r", "You must enter a User Name."},
      {"10.0.0.1", 7300, 1, "u", "   ", "c", "k", "r", "You must enter a Password."},
      {"10.0.0.1", 7300, 1, "u", "p", "", "k", "r", "You must enter a Certificate file."},
      {"10.0.0.1", 7300, 1, "u", "p", "c", " ", "r", "You must enter a Key file."},
      {"10.0.0.1", 7300, 1, "u", "p", "c", "k", "", "You must enter a Root Certificate file."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    Answers->Asked.clear();
    // A fresh endpoint for each case, so the check on its PUT requests speaks for this case alone.
    TConfigEndpoint endpoint(SampleConfig().AsJSONString());
    auto editor = OpenServer(endpoint.Port());
    Show(*editor);
    Find<QLineEdit>(*editor, "ebEndPointIP")->setText(c.ip);
    // A QSpinBox limits setValue to its range, so -1 and 72736 reach the check only while the
    // control's range includes them. Cut to 16 bits, 72736 would be 7200 and pass as an ordinary
    // port.
    Find<QSpinBox>(*editor, "neEndPointPort")->setValue(c.port);
    Find<QComboBox>(*editor, "cbProtocol")->setCurrentIndex(c.protocol);
    const std::pair<const char *, const char *> edits[] = {{"ebUserName", c.user},
                                                           {"ebPassword", c.password},
                                                           {"ebCertFile", c.cert},
                                                           {"ebKeyFile", c.key},
                                                           {"ebRootCertFile", c.root}};
    // With HTTP or no protocol these fields are disabled, but setText works on a disabled field as
    // well, so the same steps serve every row.
    for (const auto &[name, text] : edits)
      Find<QLineEdit>(*editor, name)->setText(text);
    Find<QPushButton>(*editor, "btnOK")->click();
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    EXPECT_TRUE(editor->isVisible());
    // The refusal comes before any request: the engine has seen the GET from opening and no PUT.
    EXPECT_TRUE(endpoint.Puts().empty());
  }
}

// In the HTTP case credentials and certificate files are filled in all the same, and the
// configuration sent must leave them out. In the HTTPS case the user name is trimmed, while the
// password keeps the blanks at both ends.
TEST_F(VarnelConfigEditTest, OkPutsTheEditedConfiguration) {
  struct Case {
    const char *what;
    bool https;
    std::string password;
  } cases[] = {{"HTTP sends no credentials", false, ""},
               {"HTTPS keeps the password as typed", true, " pass word "}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Answers->Asked.clear();
    TConfigEndpoint endpoint(SampleConfig().AsJSONString());
    auto editor = OpenServer(endpoint.Port());
    Show(*editor);
    Find<QComboBox>(*editor, "cbLogLevel")->setCurrentIndex(5);
    Find<QSpinBox>(*editor, "neEndPointPort")->setValue(65535);
    Find<QComboBox>(*editor, "cbProtocol")->setCurrentIndex(c.https ? 1 : 0);
    Find<QLineEdit>(*editor, "ebUserName")->setText(" operator ");
    Find<QLineEdit>(*editor, "ebPassword")->setText(c.https ? QString::fromStdString(c.password) : "stale");
    Find<QLineEdit>(*editor, "ebCertFile")->setText("/etc/q/cert.pem");
    Find<QLineEdit>(*editor, "ebKeyFile")->setText("/etc/q/key.pem");
    Find<QLineEdit>(*editor, "ebRootCertFile")->setText("/etc/q/root.pem");
    Find<QPushButton>(*editor, "btnOK")->click();
    ASSERT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(Answers->Texts(TKind::Information),
              std::vector<std::string>{
                  "Configuration sent to http://127.0.0.1:" + std::to_string(endpoint.Port()) + "/Config."});
    ASSERT_EQ(endpoint.Puts().size(), 1u);
    // The body is read back with the configuration class itself, so the test compares values and
    // does not depend on how the JSON is laid out.
    auto sent = TSysLogSvcConfig::GetFromJSONString(endpoint.Puts()[0].Body);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->LogLevel(), 5);
    EXPECT_EQ(sent->Port(), 65535);
    EXPECT_EQ(sent->Protocol(), c.https ? "HTTPS" : "HTTP");
    EXPECT_EQ(sent->UserName(), c.https ? "operator" : "");
    EXPECT_EQ(sent->Password(), c.password);
    EXPECT_EQ(sent->RootCertFile(), c.https ? "/etc/q/root.pem" : "");
    EXPECT_EQ(sent->Receivers().Count(), 2);
    // One save writes one log line with the URL, so a request sent or logged twice would fail
    // here.
    EXPECT_EQ(TLogCapture::Instance()
                  .Matching("PUT http://127.0.0.1:" + std::to_string(endpoint.Port()) + "/Config")
                  .size(),
              1u);
    // The capture outlives this pass of the loop. Lines left in it could be counted in a later
    // case.
    TLogCapture::Instance().Clear();
  }
}

TEST_F(VarnelConfigEditTest, ARefusedPutKeepsTheEditorOpen) {
  // The GET is answered with 200, so the editor opens, and the PUT with 400, so the save is
  // refused.
  TConfigEndpoint endpoint(SampleConfig().AsJSONString(), 200, 400);
  auto editor = OpenServer(endpoint.Port());
  Show(*editor);
  Find<QPushButton>(*editor, "btnOK")->click();
  EXPECT_TRUE(editor->isVisible());
  const std::string url = "http://127.0.0.1:" + std::to_string(endpoint.Port()) + "/Config";
  // The refusal arrives as an information box, not as one of the errors that Errors() collects,
  // and it carries both the code and the HTTP status line.
  EXPECT_EQ(Answers->Texts(TKind::Information),
            std::vector<std::string>{"Error received from Endpoint " + url +
                                     ".\r\nError Code 400: HTTP/1.1 400 Bad Request."});
}

TEST_F(VarnelConfigEditTest, CancelAndTheCloseBoxAskOnlyAfterEditsAndTheKeysDoNothing) {
  // One endpoint serves all the passes. None of them may send a PUT, so each editor opens on the
  // same unchanged configuration.
  TConfigEndpoint endpoint(SampleConfig().AsJSONString());
  // Each way of leaving, after each kind of edit (none: it closes at once).
  const std::pair<const char *, std::function<void(TfmVarnelConfigEdit &)>> edits[] = {
      {"nothing changed", [](TfmVarnelConfigEdit &) {}},
      {"a typed entry",
       [](TfmVarnelConfigEdit &e) { QTest::keyClicks(Find<QLineEdit>(e, "ebEndPointIP"), "1"); }},
      {"a log level", [](TfmVarnelConfigEdit &e) { Find<QComboBox>(e, "cbLogLevel")->setCurrentIndex(5); }},
      {"digits not yet taken",
       [](TfmVarnelConfigEdit &e) { QTest::keyClicks(Find<QSpinBox>(e, "neQueueCount"), "7"); }},
      {"a receiver deleted",
       [this](TfmVarnelConfigEdit &e) {
         // The deletion asks a question of its own. It is answered here and then removed from the
         // record, because the test expects the record to be empty after the two keys.
         auto *view = Find<QTableView>(e, "tvSenders");
         view->setCurrentIndex(view->model()->index(0, 0));
         Answers->ConfirmAnswers.push_back(true);
         Find<QAction>(e, "ppmiDelete")->trigger();
         Answers->Asked.clear();
       }},
  };
  for (const bool closeBox : {false, true}) {
    for (const auto &[what, edit] : edits) {
      SCOPED_TRACE(std::string(what) + (closeBox ? ", close box" : ", Cancel"));
      auto editor = OpenServer(endpoint.Port());
      Show(*editor);
      edit(*editor);
      // The case without edits is recognised by its label, so the text here and the one in the
      // table have to change together.
      const bool changed = std::string(what) != "nothing changed";
      // A plain QDialog closes on Escape and presses its default button on Return. Here both keys,
      // sent to the dialog itself, must neither close it nor ask anything, even after an edit.
      QTest::keyClick(editor.get(), Qt::Key_Escape);
      QTest::keyClick(editor.get(), Qt::Key_Return);
      EXPECT_TRUE(editor->isVisible());
      EXPECT_TRUE(Answers->Asked.empty());
      // The first attempt to leave is answered with No, the second with Yes. Without edits no
      // question is asked and both answers stay unused, which is why they are cleared at the end
      // of the pass.
      Answers->ConfirmAnswers = {false, true};
      auto leave = [&] {
        if (closeBox)
          editor->close();
        else
          Find<QPushButton>(*editor, "btnCancel")->click();
      };
      leave();
      if (changed) {
        EXPECT_TRUE(editor->isVisible());
        // The No kept the editor open with its edits, so the second attempt must ask the same
        // question again before it closes.
        leave();
        EXPECT_EQ(Answers->Texts(TKind::Confirmation),
                  (std::vector<std::string>{"Cancel without saving?", "Cancel without saving?"}));
      } else {
        EXPECT_TRUE(Answers->Asked.empty());
      }
      EXPECT_FALSE(editor->isVisible());
      EXPECT_EQ(editor->result(), QDialog::Rejected);
      EXPECT_TRUE(endpoint.Puts().empty());
      Answers->Asked.clear();
      Answers->ConfirmAnswers.clear();
    }
  }
}

// An endpoint whose PUT the operator stops waiting for: the engine took the
// configuration (or did not) before it answers, late.
class TSlowConfigEndpoint {
public:
  // Applies keeps the body of the PUT, so a later GET returns it. Ignores accepts the PUT but goes
  // on giving the old configuration. FailsToAnswer answers the first GET, so that the editor can
  // open, and gives each later one a 500.
  enum class TRule { Applies, Ignores, FailsToAnswer };
  explicit TSlowConfigEndpoint(TRule rule)
      : FHeld(SampleConfig().AsJSONString()), FServer([this, rule](const TFakeRequest &request) {
          TFakeResponse response;
          if (request.Method == "PUT") {
            if (rule == TRule::Applies) {
              // The lock covers just the assignment and is released before the wait below. A
              // read-back that comes in during that wait can then get at FHeld.
              std::lock_guard<std::mutex> guard(FLock);
              FHeld = request.Body;
            }
            // Long enough for the busy box and its Cancel.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return response;
          }
          // The counter goes up only under this rule. The GET that opens the editor makes it 1 and
          // is answered as usual; the read-back makes it 2 and gets the 500.
          if (rule == TRule::FailsToAnswer && ++FGets > 1) {
            response.Status = 500;
            response.Reason = "Internal Server Error";
            return response;
          }
          std::lock_guard<std::mutex> guard(FLock);
          response.Body = FHeld;
          return response;
        }) {}
  int Port() const { return FServer.Port(); }

private:
  // FServer comes last on purpose: its handler uses the members above it, so they must be built
  // before the server and destroyed after it.
  std::mutex FLock;
  std::string FHeld;
  std::atomic<int> FGets{0};
  TFakeHttpServer FServer;
};

// A cancelled PUT leaves it open whether the engine took the configuration, so the editor asks for
// it again and compares. A match closes the editor as after a normal save; otherwise it stays open
// with a message for the case.
TEST_F(VarnelConfigEditTest, ACancelledSaveIsReadBackBeforeTheEditorSaysAnything) {
  struct TCase {
    const char *what;
    TSlowConfigEndpoint::TRule rule;
    // A text with a place for the URL, which is filled in when the boxes are compared, as the port
    // is not known before the endpoint runs.
    std::string box; // after the URL
    bool closes;
  } cases[] = {
      {"the engine applied it", TSlowConfigEndpoint::TRule::Applies, "Configuration sent to %s.", true},
      {"the engine holds the old one", TSlowConfigEndpoint::TRule::Ignores, RowText(1, 402), false},
      {"the engine does not give it", TSlowConfigEndpoint::TRule::FailsToAnswer, RowText(1, 403), false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    Answers->Asked.clear();
    TLogCapture::Instance().Clear();
    TSlowConfigEndpoint endpoint(c.rule);
    auto editor = OpenServer(endpoint.Port());
    Show(*editor);
    // Makes the edited configuration differ from the one held, whose count is 250. Otherwise the
    // read-back would match even under Ignores and prove nothing.
    Find<QSpinBox>(*editor, "neQueueCount")->setValue(4321);
    // The first busy box (the PUT's) is cancelled; the read-back is awaited.
    int boxes = 0;
    // The click on OK below does not return while the save is running, so the Cancel has to come
    // from a timer that fires inside that wait.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (QProgressDialog *box = busybox::Shown(); box && boxes == 0) {
        ++boxes;
        EXPECT_NE(box->labelText().toStdString().find(RowText(1, 400)), std::string::npos);
        // The first push button found in the busy box is its Cancel. Clicking it ends the wait for
        // the PUT, while the endpoint is still in its 1500 ms pause.
        box->findChild<QPushButton *>()->click();
      }
    });
    // Started before the click on OK, because no line after that click runs until both the save
    // and the read-back are over. At 20 ms the timer has many chances to see the box within the
    // 1500 ms.
    poll.start(20);
    Find<QPushButton>(*editor, "btnOK")->click();
    poll.stop();
    EXPECT_EQ(boxes, 1);
    const std::string url = "http://127.0.0.1:" + std::to_string(endpoint.Port()) + "/Config";
    EXPECT_EQ(Answers->Texts(TKind::Information), std::vector<std::string>{FormatRow(c.box.c_str(), url)});
    EXPECT_EQ(editor->isVisible(), !c.closes);
    // Rejected is also the result of a dialog that is still open, so the check on visibility above
    // is what tells staying open from closing.
    EXPECT_EQ(editor->result(), c.closes ? QDialog::Accepted : QDialog::Rejected);
    // What was typed stays for another OK.
    EXPECT_EQ(Find<QSpinBox>(*editor, "neQueueCount")->value(), 4321);
    EXPECT_EQ(TLogCapture::Instance()
                  .Matching("PUT " + url +
                            " cancelled by the operator: the answer is no longer awaited, and the engine may "
                            "still carry the request out")
                  .size(),
              1u);
  }
}

// Names are compared without regard to case, hosts exactly as written. An address clashes when
// host and port are both the same, so host.a on port 515 is free beside host.a on 514.
TEST_F(VarnelConfigEditTest, ReceiverConflicts) {
  TSyslogReceiverList list;
  list.Add(std::make_unique<TSyslogReceiver>(Receiver("Alpha", "host.a", 514)));
  list.Add(std::make_unique<TSyslogReceiver>(Receiver("beta", "10.0.0.2", 601)));
  struct Case {
    const char *what;
    TSyslogReceiver candidate;
    // The position of the receiver being edited, which is left out of the comparison; -1 compares
    // with the whole list. With 1, beta does not clash with itself, but it still clashes with the
    // name at position 0.
    int skip;
    TReceiverConflict::TKind kind;
    int index;
  } cases[] = {
      {"name differing in case", Receiver("ALPHA", "x", 1), -1, TReceiverConflict::TKind::Name, 0},
      {"same host and port", Receiver("gamma", "10.0.0.2", 601), -1, TReceiverConflict::TKind::Address, 1},
      {"host differing in case", Receiver("gamma", "HOST.A", 514), -1, TReceiverConflict::TKind::None, -1},
      {"same host, other port", Receiver("gamma", "host.a", 515), -1, TReceiverConflict::TKind::None, -1},
      {"editing itself unchanged", Receiver("beta", "10.0.0.2", 601), 1, TReceiverConflict::TKind::None, -1},
      {"edited onto another's name", Receiver("alpha", "10.0.0.2", 601), 1, TReceiverConflict::TKind::Name,
       0},
  };
  for (const auto &c : cases) {
    const TReceiverConflict conflict = FindReceiverConflict(list, c.candidate, c.skip);
    EXPECT_EQ(conflict.Kind, c.kind) << c.what;
    EXPECT_EQ(conflict.Index, c.index) << c.what;
  }
}

TEST_F(VarnelConfigEditTest, NewEditAndDeleteReceivers) {
  TConfigEndpoint endpoint(SampleConfig().AsJSONString());
  auto editor = OpenServer(endpoint.Port());
  Show(*editor);
  auto *view = Find<QTableView>(*editor, "tvSenders");
  QAbstractItemModel *grid = view->model();
  auto fill = [&](const char *name, const char *host, int port) {
    // Captures by value, because the script runs after fill has returned, when its parameters are
    // gone.
    Answers->ModalScripts.push_back([=](QDialog &d) {
      d.findChild<QLineEdit *>("ebName")->setText(name);
      d.findChild<QLineEdit *>("ebServerHost")->setText(host);
      d.findChild<QSpinBox *>("nePort")->setValue(port);
      d.findChild<QPushButton *>("btnOK")->click();
    });
  };
  // New: the two fixed English messages, then an accepted one.
  fill("BETA", "x", 1);
  Find<QAction>(*editor, "ppmiNew")->trigger();
  fill("gamma", "10.0.0.1", 514);
  Find<QAction>(*editor, "ppmiNew")->trigger();
  fill("gamma", "10.0.0.3", 514);
  Find<QAction>(*editor, "ppmiNew")->trigger();
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Configuration Name beta is already in use.",
                                      "Receiver alpha already has address 10.0.0.1:514 assigned to it."}));
  // Two receivers from the sample plus the one accepted; the two refused attempts added no row.
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->index(2, 0).data().toString(), "gamma");

  // Edit: needs a focused row, compares with the others only.
  Answers->Asked.clear();
  // An invalid index leaves the view without a current row, so Edit reports that a receiver must
  // be selected and no editor opens.
  view->setCurrentIndex(QModelIndex());
  Find<QAction>(*editor, "ppmiEdit")->trigger();
  view->setCurrentIndex(grid->index(2, 0));
  // gamma is taken through a clash of names with alpha, a clash of addresses with beta and then a
  // free address. The last two keep its own name, which must not count as taken.
  fill("Alpha", "10.0.0.3", 514);
  Find<QAction>(*editor, "ppmiEdit")->trigger();
  fill("gamma", "siem.example", 6514);
  Find<QAction>(*editor, "ppmiEdit")->trigger();
  fill("gamma", "10.0.0.9", 514);
  Find<QAction>(*editor, "ppmiEdit")->trigger();
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "You must select a Syslog receiver.", "Receiver name alpha is already in use.",
                          "Receiver beta already has address siem.example:6514 assigned to it."}));
  EXPECT_EQ(grid->index(2, 1).data().toString(), "10.0.0.9");

  // Delete asks first.
  view->setCurrentIndex(grid->index(0, 0));
  // The first Delete is declined and leaves three rows, the second is confirmed and leaves two.
  Answers->ConfirmAnswers = {false, true};
  Find<QAction>(*editor, "ppmiDelete")->trigger();
  EXPECT_EQ(grid->rowCount(), 3);
  Find<QAction>(*editor, "ppmiDelete")->trigger();
  EXPECT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(Answers->Texts(TKind::Confirmation).front(), "Delete Receiver alpha on 10.0.0.1:514?");
  // The configuration behind the grid must have lost the receiver as well: beta has moved up from
  // position 1 to 0.
  EXPECT_EQ(editor->ServiceConfig().Receivers()[0].Name(), "beta");
}

// The check for clashes runs while the receiver editor is still open, so a refused entry can be
// corrected and accepted in the same dialog, or given up with Cancel.
TEST_F(VarnelConfigEditTest, AClashKeepsTheReceiverEditorOpenWithWhatWasTyped) {
  TConfigEndpoint endpoint(SampleConfig().AsJSONString());
  auto editor = OpenServer(endpoint.Port());
  Show(*editor);
  QAbstractItemModel *grid = Find<QTableView>(*editor, "tvSenders")->model();
  struct TCase {
    int row; // -1: New
    const char *name, *host;
    int port;
    std::string error;
    const char *fixedName; // typed over the name after the refusal
  };
  const TCase cases[] = {
      {-1, "ALPHA", "10.0.0.7", 1514, "Configuration Name alpha is already in use.", "gamma"},
      {-1, "delta", "10.0.0.1", 514, "Receiver alpha already has address 10.0.0.1:514 assigned to it.",
       nullptr},
      {0, "Beta", "10.0.0.8", 2514, "Receiver name beta is already in use.", "alpha2"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.error);
    Answers->Asked.clear();
    // Taken anew in each pass, since the first case adds a receiver that stays for the later ones:
    // 2 rows, then 3. It is also the position at which New puts its receiver.
    const int rowsBefore = grid->rowCount();
    // Set from within the script. It stays false if the script does not run, so the check after
    // the trigger also shows that the receiver editor opened at all.
    bool stayedOpen = false;
    // Captures by reference, so that it can set stayedOpen. The trigger below runs the script
    // before this pass of the loop ends, while the variables still exist.
    Answers->ModalScripts.push_back([&](QDialog &d) {
      d.findChild<QLineEdit *>("ebName")->setText(c.name);
      d.findChild<QLineEdit *>("ebServerHost")->setText(c.host);
      d.findChild<QSpinBox *>("nePort")->setValue(c.port);
      // TCP and not the UDP a new receiver opens with, so a dialog that was reset after the
      // refusal would show up by its transport too.
      d.findChild<QComboBox *>("cbTransport")->setCurrentIndex(1);
      d.findChild<QPushButton *>("btnOK")->click();
      // Refused: nothing typed is lost.
      stayedOpen = d.result() != QDialog::Accepted;
      EXPECT_EQ(d.findChild<QLineEdit *>("ebName")->text(), c.name);
      EXPECT_EQ(d.findChild<QLineEdit *>("ebServerHost")->text(), c.host);
      EXPECT_EQ(d.findChild<QSpinBox *>("nePort")->value(), c.port);
      EXPECT_EQ(d.findChild<QComboBox *>("cbTransport")->currentIndex(), 1);
      // Typing another name settles a clash of names, and OK must then be accepted. The case with
      // an address clash has no name to offer and leaves by Cancel.
      if (c.fixedName) {
        d.findChild<QLineEdit *>("ebName")->setText(c.fixedName);
        d.findChild<QPushButton *>("btnOK")->click();
      } else {
        d.findChild<QPushButton *>("btnCancel")->click();
      }
    });
    if (c.row >= 0) {
      // Edit works on the current row, so that is set before the action is triggered.
      Find<QTableView>(*editor, "tvSenders")->setCurrentIndex(grid->index(c.row, 0));
      Find<QAction>(*editor, "ppmiEdit")->trigger();
    } else {
      Find<QAction>(*editor, "ppmiNew")->trigger();
    }
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    if (!c.fixedName) {
      EXPECT_EQ(grid->rowCount(), rowsBefore);
      continue;
    }
    // A new receiver is appended, so its row is the old count: with 2 rows before, it is row 2. An
    // edited one stays in its row.
    const int row = c.row >= 0 ? c.row : rowsBefore;
    EXPECT_EQ(grid->rowCount(), c.row >= 0 ? rowsBefore : rowsBefore + 1);
    // Only the name was typed again. Host, port and transport must be those entered before the
    // refusal.
    const TSyslogReceiver &kept = editor->ServiceConfig().Receivers()[row];
    EXPECT_EQ(kept.Name(), c.fixedName);
    EXPECT_EQ(kept.Host(), c.host);
    EXPECT_EQ(kept.Port(), c.port);
    EXPECT_EQ(kept.Transport(), sltTCP);
  }
}

TEST_F(VarnelConfigEditTest, ReceiverColumnsFitTheirWidestCell) {
  // An empty configuration from a file: the columns start as wide as their
  // captions, then the receivers are added one by one.
  TfmVarnelConfigEdit editor(nullptr, false, "http://127.0.0.1", "", "", 1, 1);
  Show(editor);
  auto *view = Find<QTableView>(editor, "tvSenders");
  ASSERT_EQ(view->model()->rowCount(), 0);
  const struct {
    const char *name, *host;
    int port;
  } receivers[] = {{"rsyslog-central-collector", "127.0.0.1", 20514},
                   {"siem", "collector.long-domain-name.example.net", 6514}};
  for (const auto &r : receivers) {
    // The host of the second receiver is longer than the first one's and its name shorter, so the
    // columns must fit the widest cell and not the latest row.
    Answers->ModalScripts.push_back([=](QDialog &d) {
      d.findChild<QLineEdit *>("ebName")->setText(r.name);
      d.findChild<QLineEdit *>("ebServerHost")->setText(r.host);
      d.findChild<QSpinBox *>("nePort")->setValue(r.port);
      d.findChild<QPushButton *>("btnOK")->click();
    });
    Find<QAction>(editor, "ppmiNew")->trigger();
  }
  ASSERT_EQ(view->model()->rowCount(), 2);
  // Lets pending layout and resize events run, so that the widths are measured in their final
  // state.
  QApplication::processEvents();
  // QTableView declares sizeHintForColumn as protected, while it is public in QAbstractItemView.
  // The reference to the base class makes the call possible, and it still reaches the table's own
  // version.
  const QAbstractItemView &cells = *view;
  for (int column : {TReceiverGridModel::colName, TReceiverGridModel::colHost, TReceiverGridModel::colPort}) {
    SCOPED_TRACE(column);
    // The cells set one lower limit for the width, and the caption in the header, checked next,
    // sets the other.
    EXPECT_GE(view->columnWidth(column), cells.sizeHintForColumn(column));
    EXPECT_GE(view->columnWidth(column), view->horizontalHeader()->sectionSizeHint(column));
  }
}

TEST_F(VarnelConfigEditTest, ExportedFileOpensAgainWithTheSameConfiguration) {
  const std::string file = (Dir.path() / "engine.json").string();
  TSysLogSvcConfig sample = HttpsSampleConfig();
  TConfigEndpoint endpoint(sample.AsJSONString());
  {
    // This editor is gone at the end of the block. What the next one shows can then come only from
    // the file and the stored settings.
    auto editor = OpenServer(endpoint.Port());
    Answers->FileAnswers = {file};
    Find<QPushButton>(*editor, "btnExport")->click();
  }
  // The export stores the file's name in the settings. The editor built below is given no file
  // name and finds the file through this entry.
  EXPECT_EQ(TUtilities::GetFormKey(TfmVarnelConfigEdit::SettingsSection, "FileName"), file);
  EXPECT_EQ(TUtilities::GetFormKey(TfmVarnelConfigEdit::SettingsSection, "LastSaveFileDir"),
            Dir.path().string());
  // Read as bytes, so that the line end and the start of the file are seen as written: it ends in
  // CR LF and does not start with a UTF-8 byte order mark.
  const std::string text = testsupport::ReadFileBytes(file);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");

  TfmVarnelConfigEdit fromFile(nullptr, false, "http://127.0.0.1", "", "", 1, 1);
  EXPECT_FALSE(fromFile.findChild<QGroupBox *>("gbFile")->isHidden());
  EXPECT_EQ(fromFile.findChild<QLineEdit *>("ebConfigFile")->text().toStdString(), file);
  EXPECT_EQ(fromFile.findChild<QLineEdit *>("ebPassword")->text(), "s3cret pw");
  EXPECT_EQ(fromFile.findChild<QComboBox *>("cbProtocol")->currentText(), "HTTPS");
  // Compares the length of the two JSON texts, not their content. The password, the protocol and
  // the receivers are compared on their own.
  EXPECT_EQ(fromFile.ServiceConfig().AsJSONString().size(), sample.AsJSONString().size());
  EXPECT_EQ(fromFile.ServiceConfig().Receivers().Count(), 2);
  EXPECT_TRUE(TSyslogReceiverList::AreEqual(fromFile.ServiceConfig().Receivers(), sample.Receivers()));
}

// The password of a configuration's JSON text as it is stored, read while the
// key cannot be read.
std::string StoredPassword(const std::string &json) {
  // The stored text is available when the JSON was read but its password came out empty. Any other
  // outcome, JSON that cannot be read included, gives "<read>".
  auto config = TSysLogSvcConfig::GetFromJSONString(json);
  return config && config->Password().empty() ? config->UnreadPassword() : "<read>";
}

TEST_F(VarnelConfigEditTest, AnEnginePasswordTheKeyCannotReadGoesBackAsItCame) {
  TSysLogSvcConfig sample = HttpsSampleConfig();
  // Has to come before the key file is redirected, since writing the password into the JSON needs
  // a key that can be read.
  const std::string json = sample.AsJSONString();
  const std::string key = (Dir.path() / "no-such-key").string();
  // Points the key file at a path that does not exist, so from here on passwords can be neither
  // read nor encrypted.
  testsupport::ScopedEnv keyFile("QUENDREL_KEY_FILE", key);
  const std::string cipher = StoredPassword(json);
  // Stops the test if the key could still be read: StoredPassword would then give "<read>", which
  // has 6 characters and not 24.
  ASSERT_EQ(cipher.size(), 24u);
  const std::string unread =
      "The stored password cannot be read: the key material cannot be read (Cannot open "
      "file \"" +
      key + "\". No such file or directory).";
  struct TCase {
    const char *what;
    const char *typed; // nullptr: the password field left as it opens
    bool sent;
  } cases[] = {{"OK without a change", nullptr, true}, {"a new password typed", "new pw", false}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    Answers->Asked.clear();
    TConfigEndpoint endpoint(json);
    auto editor = OpenServer(endpoint.Port());
    // Said when the configuration is shown, before the editor opens.
    ASSERT_EQ(Errors().size(), 1u);
    // rfind with position 0 can match at the start alone, so this compares the beginning of the
    // message and leaves the rest of it open.
    EXPECT_EQ(Errors()[0].rfind(unread, 0), 0u) << Errors()[0];
    Show(*editor);
    auto *password = Find<QLineEdit>(*editor, "ebPassword");
    EXPECT_EQ(password->text(), "");
    if (c.typed)
      password->setText(c.typed);
    // Removes the message from opening, so that the errors counted next come from the click on OK.
    Answers->Asked.clear();
    Find<QPushButton>(*editor, "btnOK")->click();
    // A new password needs the key to be encrypted, so it is refused, the editor stays open and
    // nothing is sent. An untouched field needs no key, because the stored text is passed on as it
    // is.
    if (!c.sent) {
      ASSERT_EQ(Errors().size(), 1u);
      EXPECT_EQ(Errors()[0].rfind("The password you typed cannot be encrypted", 0), 0u) << Errors()[0];
      EXPECT_TRUE(editor->isVisible());
      EXPECT_TRUE(endpoint.Puts().empty());
      continue;
    }
    ASSERT_EQ(editor->result(), QDialog::Accepted);
    ASSERT_EQ(endpoint.Puts().size(), 1u);
    EXPECT_EQ(StoredPassword(endpoint.Puts()[0].Body), cipher);
  }
  // An export carries it as it came too.
  Answers->Asked.clear();
  TConfigEndpoint endpoint(json);
  auto editor = OpenServer(endpoint.Port());
  const std::string file = (Dir.path() / "kept.json").string();
  Answers->FileAnswers = {file};
  Find<QPushButton>(*editor, "btnExport")->click();
  // The file is read under the same missing key, so StoredPassword gives the stored text itself,
  // which must match the one that came from the engine.
  EXPECT_EQ(StoredPassword(testsupport::ReadFileBytes(file)), cipher);
}

TEST_F(VarnelConfigEditTest, ChoosingAnotherFileRefreshesEveryField) {
  const std::string bad = (Dir.path() / "bad.json").string();
  const std::string good = (Dir.path() / "good.json").string();
  // Both streams are temporaries and close at the end of their statement, so the files are
  // complete before an editor reads them.
  std::ofstream(bad) << "not json";
  std::ofstream(good) << SampleConfig().AsJSONString();
  // Must be stored before the editor is built, because the constructor takes the file to open from
  // this setting.
  TUtilities::SetFormKey(TfmVarnelConfigEdit::SettingsSection, "FileName", bad);
  TfmVarnelConfigEdit editor(nullptr, false, "http://127.0.0.1", "", "", 1, 1);
  // Unlike in server mode, where a bad configuration ends in an exception, the editor opens here
  // and reports the error in a box.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].rfind("Error Loding File " + bad + ": ", 0), 0u) << Errors()[0];
  // The defaults are shown.
  EXPECT_EQ(editor.findChild<QSpinBox *>("neEndPointPort")->value(), 7200);
  EXPECT_EQ(editor.findChild<QTableView *>("tvSenders")->model()->rowCount(), 0);

  // Answers the file dialog that the button opens, so this has to be in place before the click.
  Answers->FileAnswers = {good};
  editor.findChild<QAbstractButton *>("btnConfigFile")->click();
  EXPECT_EQ(editor.findChild<QLineEdit *>("ebConfigFile")->text().toStdString(), good);
  // The port goes from the default 7200 to the 7300 of the good file. The checks around it cover
  // the other kinds of control, down to the receiver grid going from 0 rows to 2.
  EXPECT_EQ(editor.findChild<QSpinBox *>("neEndPointPort")->value(), 7300);
  EXPECT_EQ(editor.findChild<QLineEdit *>("ebEndPointIP")->text(), "0.0.0.0");
  EXPECT_EQ(editor.findChild<QComboBox *>("cbLogLevel")->currentIndex(), 3);
  EXPECT_EQ(editor.findChild<QSpinBox *>("neQueueCount")->value(), 250);
  EXPECT_EQ(editor.findChild<QTableView *>("tvSenders")->model()->rowCount(), 2);
}

} // namespace
