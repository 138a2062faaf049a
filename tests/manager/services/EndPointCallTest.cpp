// Requests to the engine made off the GUI thread: the window stays alive while
// a request waits, the busy box comes only for a long one, Cancel (or Escape)
// abandons the request and closes its connection, and the client's time-outs
// still end a request nobody answers.
#include "manager/services/EndPointCall.h"

#include "BusyBox.h"
#include "FakeHttpServer.h"
#include "GuiTest.h"
#include "LogCapture.h"

#include "foundation/Format.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using busybox::TWatcher;

// Exercises requests made for a window while its GUI thread goes on processing events. The fixture
// shows a window with a line edit and a running ticker, which tell whether typing gets through and
// whether events are served. A blocking call returns only when its request has ended or been
// abandoned, so the watcher and any timers must be set up before it. TSilentListener plays an
// engine that never answers, TFakeHttpServer one that does, and log lines are read back through a
// shared capture.
class EndPointCallTest : public TGuiTest {
protected:
  EndPointCallTest() {
    auto *layout = new QVBoxLayout(&Window);
    Edit = new QLineEdit(&Window);
    layout->addWidget(Edit);
    Window.setWindowTitle("Main window");
    Show(Window);
    Edit->setFocus();
    // Ticks while the GUI thread goes on with its events.
    QObject::connect(&Ticker, &QTimer::timeout, [this] { ++Ticks; });
    // At 10 ms a tick, the 400 ms or more before the busy box appears leave room for about 40
    // ticks, well above the 10 that the first test asks for.
    Ticker.start(10);
    // The capture is a single shared instance, so lines from an earlier test would otherwise count
    // in this one.
    TLogCapture::Instance().Clear();
  }

  QWidget Window;
  // Window is its Qt parent and deletes it.
  QLineEdit *Edit = nullptr;
  QTimer Ticker;
  int Ticks = 0;
};

TEST_F(EndPointCallTest, AnUnansweredRequestKeepsTheWindowAliveAndCancelAbandonsIt) {
  for (const auto leave : {TWatcher::TLeave::CancelButton, TWatcher::TLeave::Escape}) {
    SCOPED_TRACE(leave == TWatcher::TLeave::Escape ? "Escape" : "Cancel");
    TSilentListener engine;
    TEndpointClient client(engine.Url(), "", "", "Config");
    const std::string url = client.FullURL();
    // Without the reset, ticks from the Cancel round could satisfy the check in the Escape round.
    Ticks = 0;
    TWatcher watcher(leave);
    // Typing into the window while the request waits reaches nothing.
    QTimer::singleShot(100, [this] { QTest::keyClicks(Edit, "typed"); });
    const auto start = std::chrono::steady_clock::now();
    // Blocks until the watcher leaves the box. The 100 ms timer fires inside this call, before the
    // box is up, so the typing is held off by the waiting request itself. The 2 is the language,
    // the same one the Cancel text is looked up in below.
    const std::optional<std::string> body = TEndpointCall(&Window, 2).Get(client);
    const auto took = std::chrono::steady_clock::now() - start;

    // An empty optional means cancelled; a time-out gives an empty string instead.
    EXPECT_FALSE(body.has_value());
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_GE(watcher.FirstAfter(), 400ms); // about half a second, not at once
    EXPECT_EQ(watcher.Label(), "GET " + url);
    EXPECT_EQ(watcher.CancelText(), RowText(2, 3));
    // The window was served all along, and the request ended long before the
    // client's read time-out.
    EXPECT_GE(Ticks, 10);
    EXPECT_LT(took, std::chrono::milliseconds(TEndpointClient::DefaultReadTimeout) / 4);
    EXPECT_EQ(Edit->text(), "");
    EXPECT_EQ(busybox::Shown(), nullptr);
    // Nothing of the request reached the caller's client.
    EXPECT_EQ(client.ResponseCode(), 0);
    EXPECT_EQ(client.ResponseText(), "");
    ASSERT_TRUE(TLogCapture::Instance().WaitFor("GET " + url + " cancelled by the operator"));
    // The worker has let go of the engine: its connection ends.
    EXPECT_TRUE(engine.ClientClosedWithin(5000));
  }
  Ticker.stop();
  // The hold on input must end with the request, so the same edit takes keys again.
  QTest::keyClicks(Edit, "after");
  EXPECT_EQ(Edit->text(), "after");
}

TEST_F(EndPointCallTest, CancelSaysTheEngineMayStillCarryOutARequestThatChangesSomething) {
  using TAfter = TEndpointCall::TAfterCancel;
  // The first two cases differ only in the verb: with the same Request setting a Get earns no
  // note, while a Put warns that the engine may still act. Messages picks row 401 instead of 400
  // and lengthens the log line.
  struct TCase {
    const char *what;
    TEndpointClient::TVerb verb;
    TAfter after;
    std::string note; // the busy box's second part
    std::string log;  // after "cancelled by the operator"
  } cases[] = {
      {"a read", TEndpointClient::TVerb::Get, TAfter::Request, "", ": the answer is no longer awaited"},
      {"a change", TEndpointClient::TVerb::Put, TAfter::Request, RowText(4, 400),
       ": the answer is no longer awaited, and the engine may still carry the request out"},
      {"messages to send", TEndpointClient::TVerb::Post, TAfter::Messages, RowText(4, 401),
       ": the answer is no longer awaited, and the engine may still carry the request out (the messages may "
       "still arrive)"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the count of one at the end covers this case's line alone.
    TLogCapture::Instance().Clear();
    TSilentListener engine;
    TEndpointClient client(engine.Url(), "", "", "MessageSet");
    const std::string what = std::string(TEndpointClient::VerbName(c.verb)) + " " + client.FullURL();
    TWatcher watcher;
    const TEndpointCall call(&Window, 4, c.after);
    // The verb handed to Run decides the label, the note and the log line. The function always
    // does a Get, which is enough here because the listener answers nothing.
    const std::optional<std::string> body =
        call.Run(client, c.verb, [](TEndpointClient &cl) { return cl.Get(); });
    EXPECT_FALSE(body.has_value());
    EXPECT_EQ(watcher.Label(), c.note.empty() ? what : what + "\n\n" + c.note);
    ASSERT_TRUE(TLogCapture::Instance().WaitFor(what + " cancelled by the operator" + c.log));
    EXPECT_EQ(TLogCapture::Instance().Matching("cancelled by the operator").size(), 1u);
  }
}

TEST_F(EndPointCallTest, NoSecondRequestStartsWhileOneWaitsHoweverItIsStarted) {
  TSilentListener engine;
  // This server would answer at once, so an empty result from the second call points to a refusal,
  // not to a silent engine.
  TFakeHttpServer other([](const TFakeRequest &) { return TFakeResponse(); });
  TEndpointClient client(engine.Url(), "", "", "Config");
  // A press that reaches no event filter (an assistive technology's action)
  // starts another request while the first waits.
  std::optional<std::optional<std::string>> second;
  // Runs inside the event processing of the first Get, so the second call is nested in the first
  // and has to come back without waiting for it.
  QTimer::singleShot(100, [&] {
    TEndpointClient otherClient("http://127.0.0.1", other.Port(), "", "", "Batch");
    EXPECT_TRUE(TEndpointCall::Waiting());
    second = TEndpointCall(&Window, 1).Delete(otherClient);
  });
  TWatcher watcher;
  EXPECT_FALSE(TEndpointCall(&Window, 1).Get(client).has_value());
  // The outer optional tells that the timer's call ran, the inner one whether it was given an
  // answer. The assertion also guards the dereference that follows.
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->has_value());
  EXPECT_TRUE(other.Requests().empty());
  EXPECT_FALSE(TEndpointCall::Waiting());
  EXPECT_EQ(TLogCapture::Instance()
                .Matching("DELETE http://127.0.0.1:" + std::to_string(other.Port()) +
                          "/Batch not sent: the answer to another request is awaited")
                .size(),
            1u);
  // Once the first has ended, the next one goes out.
  TEndpointClient otherClient("http://127.0.0.1", other.Port(), "", "", "Batch");
  // The call refused before now goes through. One request in total shows that the refused one was
  // not kept and sent later.
  EXPECT_TRUE(TEndpointCall(&Window, 1).Delete(otherClient).has_value());
  EXPECT_EQ(other.Requests().size(), 1u);
}

TEST_F(EndPointCallTest, ARequestNobodyWaitsForHandsItsAnswerOnLater) {
  TFakeHttpServer engine([](const TFakeRequest &) {
    // Longer than the half second after which a blocking call shows its box, so the count of 0
    // boxes below carries weight.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    TFakeResponse response;
    response.Body = "the log";
    return response;
  });
  TEndpointClient client("http://127.0.0.1", engine.Port(), "", "", "doc/log");
  TWatcher watcher(TWatcher::TLeave::Stay);
  std::optional<std::string> answer;
  int code = 0;
  // Start returns at once and the callback runs later, while events are processed. The handle must
  // be kept until then, since resetting it discards the answer, as the second half shows.
  auto pending = TEndpointCall::Start(
      &Window, client, [](TEndpointClient &c) { return c.Get(); },
      [&](const TEndpointClient &answered, const std::string &body) {
        // Read from the client passed to the callback, not from the caller's own.
        code = answered.ResponseCode();
        answer = body;
      });
  // Nothing waits: no box, the window takes what is typed.
  EXPECT_FALSE(TEndpointCall::Waiting());
  QTest::keyClicks(Edit, "typed");
  EXPECT_EQ(Edit->text(), "typed");
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
  EXPECT_EQ(*answer, "the log");
  EXPECT_EQ(code, 200);
  EXPECT_EQ(watcher.Seen(), 0);

  // A dropped request hands nothing on, even when its answer comes.
  std::atomic<bool> received{false}, release{false}, answered{false};
  TFakeHttpServer late([&](const TFakeRequest &) {
    // The flags are atomic because this handler runs on another thread than the test. It reports
    // the request's arrival, then holds the answer back until the test sets release.
    received = true;
    while (!release)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    answered = true;
    return TFakeResponse();
  });
  TEndpointClient lateClient("http://127.0.0.1", late.Port(), "", "", "doc/log");
  bool called = false;
  auto dropped = TEndpointCall::Start(
      &Window, lateClient, [](TEndpointClient &c) { return c.Get(); },
      [&](const TEndpointClient &, const std::string &) { called = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.load(); }, 10000));
  // The order matters: the request has reached the server and its answer is still held back, so
  // the answer is sent only after the drop.
  dropped.reset();
  release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 10000));
  // A callback already queued by mistake would run here, before the check.
  QApplication::processEvents();
  EXPECT_FALSE(called);
}

TEST_F(EndPointCallTest, AQuickAnswerShowsNoBoxAndASlowOneClosesItsBox) {
  // 0 ms stays below the half second before a box appears and 2000 ms goes well beyond it, hence 0
  // and 1 boxes.
  struct Case {
    std::chrono::milliseconds delay;
    int boxes;
  } cases[] = {{0ms, 0}, {2000ms, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.delay.count());
    TFakeHttpServer engine([&c](const TFakeRequest &request) {
      std::this_thread::sleep_for(c.delay);
      TFakeResponse response;
      // Echoing method and body lets one comparison prove that Post sent both.
      response.Body = request.Method + " " + request.Body;
      return response;
    });
    TEndpointClient client("http://127.0.0.1", engine.Port(), "", "", "MessageSet");
    // Stay leaves the box alone, so when it is gone afterwards the answer has closed it, not the
    // watcher.
    TWatcher watcher(TWatcher::TLeave::Stay);
    const std::optional<std::string> body = TEndpointCall(&Window, 1).Post(client, "{\"a\":1}");
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, "POST {\"a\":1}");
    EXPECT_EQ(client.ResponseCode(), 200);
    EXPECT_EQ(client.ResponseText(), "HTTP/1.1 200 OK");
    EXPECT_EQ(watcher.Seen(), c.boxes);
    EXPECT_EQ(busybox::Shown(), nullptr);
    EXPECT_TRUE(TLogCapture::Instance().Matching("cancelled").empty());
  }
}

TEST_F(EndPointCallTest, TheClientsTimeOutStillEndsARequestNobodyAnswers) {
  TSilentListener engine;
  TEndpointClient client(engine.Url(), "", "", "Batch");
  // Short enough for a test, yet longer than the half second before the box appears, so the box
  // does come up and the time-out has to close it.
  client.SetTimeouts(2000ms, 1500ms);
  TWatcher watcher(TWatcher::TLeave::Stay);
  const std::optional<std::string> body = TEndpointCall(&Window, 1).Delete(client);
  // A time-out counts as an ended request: the optional is filled, the body is empty and the code
  // is -1. A cancelled one leaves the optional empty and the code at 0.
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, "");
  EXPECT_EQ(client.ResponseCode(), -1);
  EXPECT_EQ(client.ResponseText(), "Reading the answer timed out");
  EXPECT_EQ(watcher.Seen(), 1);
  EXPECT_EQ(busybox::Shown(), nullptr);
  EXPECT_TRUE(TLogCapture::Instance().Matching("cancelled").empty());
}

TEST_F(EndPointCallTest, AFailureReadsAsTheEndpointErrorRowsOfTheLanguage) {
  TFakeHttpServer engine([](const TFakeRequest &) {
    TFakeResponse response;
    response.Status = 401;
    response.Reason = "Unauthorized";
    return response;
  });
  TEndpointClient client("http://127.0.0.1", engine.Port(), "", "", "Config");
  const TEndpointCall call(&Window, 3);
  // Even a 401 fills the optional, which only says that the request was not cancelled. Success has
  // to be read from the client's response code.
  ASSERT_TRUE(call.Put(client, "{}").has_value());
  // Two rows joined by a line break: 247 takes the address, 248 the code and the status line.
  EXPECT_EQ(call.FailureText(client),
            FormatRow(RowText(3, 247).c_str(), client.FullURL()) + "\r\n" +
                FormatRow(RowText(3, 248).c_str(), 401, "HTTP/1.1 401 Unauthorized"));
  call.ShowFailure(client);
  // Comparing the whole list checks the text and also that just one error box came up.
  EXPECT_EQ(Errors(), std::vector<std::string>{call.FailureText(client)});
  // A language outside 1..5 gives the English rows.
  EXPECT_EQ(TEndpointCall(&Window, 0).FailureText(client).substr(0, 26), "Error received from Endpoi");
}

} // namespace
