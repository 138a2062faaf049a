#pragma once
// The fixture of the Create Batch Job suites against the real QuendrelSvc and a
// real rsyslog (its TCP and UDP listeners are the engine's two receivers). A
// suite says how it makes its three messages and how it reaches Create Batch
// Job; the fixture runs the three scenarios every such suite shares: an
// immediate batch sent to every receiver twice, a staged batch that arrives at
// its start time, and an exported batch file that, put to the engine, plays the
// same batch. Each scenario checks every line rsyslog wrote against what the
// suite says each message carries.
#include "manager/app/BatchCommands.h"
#include "manager/services/EndPointClient.h"

#include "BatchForm.h"
#include "GuiTest.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "foundation/Format.h"
#include "model/SysLogMessage.h"
#include "tests/support/TestPeers.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#ifdef QUENDREL_SVC_PATH

class TBatchRealEngineTest : public TGuiTest {
protected:
  // What one message carries on the wire.
  struct TExpected {
    std::string Text;
    std::string Host;
    std::string App;
    std::string Stamp; // "YYYY-MM-DDThh:nn:ss", the wall-clock time it was given
  };

  void SetUp() override {
    if (!peers::TRsyslog::Available() || ::geteuid() != 0)
      GTEST_SKIP() << "rsyslogd (run as root, dropped to nobody) is not available";
    FRsyslog = std::make_unique<peers::TRsyslog>(false);
    StartEngine([this](TSysLogSvcConfig &config) { batchform::AddReceivers(config, *FRsyslog); });
    ASSERT_TRUE(Engine->WaitListening());
  }
  void TearDown() override {
    if (Engine && Engine->Pid > 0) {
      EXPECT_EQ(Engine->Stop(), 0);
    }
  }

  // The suite's three messages, made and selected, and in FExpected what each carries.
  virtual void MakeMessages() = 0;
  // Create Batch Job as the suite reaches it (the dialog is answered by a script).
  virtual void OpenBatchJob() = 0;
  // The messages a batch is made of, in the order it sends them.
  virtual std::vector<const TBaseSysLogMessage *> Selected() = 0;

  // A batch of every message to every receiver, twice, a second apart.
  static batchform::TBatchForm Immediate(const std::string &name) {
    batchform::TBatchForm form;
    form.Name = name;
    form.Repeat = true;
    form.RepeatCount = 2;
    form.RepeatSeconds = 1;
    form.Pattern = 2; // every message to every receiver
    return form;
  }

  void ImmediateBatchReachesEveryReceiverTwice(const std::string &name) {
    MakeMessages();
    ASSERT_FALSE(HasFatalFailure());
    Submit(Immediate(name));
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    ASSERT_TRUE(TLogCapture::Instance().WaitFor("Sent batch of 3 SysLog message(s) to 2 receiver(s)."));
    ExpectArrived(FRsyslog->WaitReceived(12, std::chrono::seconds(60)), 2);
  }

  void StagedBatchArrivesAtItsStartTime(const std::string &name) {
    MakeMessages();
    ASSERT_FALSE(HasFatalFailure());
    batchform::TBatchForm form;
    form.Name = name;
    form.Pattern = 2;
    form.Staged = true;
    const QDateTime start = QDateTime::currentDateTime().addSecs(5);
    form.StartAt =
        QDateTime(start.date(), QTime(start.time().hour(), start.time().minute(), start.time().second()));
    Submit(form);
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    ASSERT_TRUE(TLogCapture::Instance().WaitFor("Sent batch of 3 SysLog message(s) to 2 receiver(s)."));
    // Nothing before the start time (a little early for clocks read apart).
    while (QDateTime::currentDateTime() < form.StartAt.addMSecs(-500)) {
      ASSERT_TRUE(FRsyslog->Received().empty()) << FRsyslog->Received().front();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto lines = FRsyslog->WaitReceived(6, std::chrono::seconds(60));
    EXPECT_GE(QDateTime::currentDateTime(), form.StartAt);
    ExpectArrived(lines, 1);
  }

  void ExportedFilePutToTheEngineIsTheSameBatch(const std::string &name) {
    MakeMessages();
    ASSERT_FALSE(HasFatalFailure());
    batchform::TBatchForm form = Immediate(name);
    form.Export = true;
    const std::string file = (Engine->Dir / "batch.json").string();
    Answers->FileAnswers.push_back(file);
    Submit(form);
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    ASSERT_TRUE(TLogCapture::Instance().WaitFor(Format("Exported batch %s to file %s", name, file)));
    EXPECT_TRUE(FRsyslog->Received().empty());

    // The file holds the messages in the order shown, with the settings chosen.
    const std::string text = testsupport::ReadFileBytes(file);
    TReplayBatch exported;
    exported.SetAsJSONString(text);
    EXPECT_EQ(exported.Settings().BatchName(), name);
    EXPECT_EQ(exported.MessageCount(), 3);
    ASSERT_EQ(exported.Settings().ReceiverCount(), 2);
    EXPECT_EQ(exported.Settings().GetReceiver(0).Host(), "localhost");
    TReplayBatch same;
    same.Settings() = exported.Settings();
    TBatchCommands::FillBatch(same, Selected());
    EXPECT_EQ(exported.AsJSONString(), same.AsJSONString());

    TEndpointClient client("http://127.0.0.1", Engine->Port, "", "", "Batch");
    client.Put(text);
    ASSERT_EQ(client.ResponseCode(), 200) << client.ResponseText();
    ExpectArrived(FRsyslog->WaitReceived(12, std::chrono::seconds(60)), 2);
  }

  std::unique_ptr<peers::TRsyslog> FRsyslog;
  std::vector<TExpected> FExpected;

private:
  void Submit(const batchform::TBatchForm &form) {
    Answers->ModalScripts.push_back([form](QDialog &dialog) { batchform::FillBatchDialog(dialog, form); });
    OpenBatchJob();
  }

  // Every message arrived rounds times over each receiver, with what it carries.
  void ExpectArrived(const std::vector<std::string> &lines, size_t rounds) {
    ASSERT_EQ(lines.size(), 3 * 2 * rounds) << FRsyslog->Stderr();
    for (const TExpected &message : FExpected) {
      SCOPED_TRACE(message.Text);
      EXPECT_EQ(batchform::Count(lines, "msg=" + message.Text) +
                    batchform::Count(lines, "msg= " + message.Text),
                2 * rounds);
      for (const std::string &line : lines) {
        if (line.find(message.Text) == std::string::npos)
          continue;
        auto fields = batchform::Fields(line);
        EXPECT_EQ(fields["host"], message.Host) << line;
        EXPECT_EQ(fields["app"], message.App) << line;
        EXPECT_EQ(fields["pid"], "4242") << line;
        EXPECT_EQ(fields["ts"].substr(0, 19), message.Stamp) << line;
      }
    }
    EXPECT_EQ(batchform::Count(lines, "tcp "), 3 * rounds);
    EXPECT_EQ(batchform::Count(lines, "udp "), 3 * rounds);
  }

  // The engine runs in UTC; so does the manager here, so that a staged start
  // time means the same moment to both.
  testsupport::ScopedEnv FZone{"TZ", std::string("UTC")};
};

#endif // QUENDREL_SVC_PATH
