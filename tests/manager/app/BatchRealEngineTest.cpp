// Create Batch Job against the real QuendrelSvc and a real rsyslog: an
// immediate batch sent to every receiver twice, a staged batch that arrives at
// its start time, and an exported batch file that, put to the engine, plays
// the same batch.
#include "manager/app/BatchCommands.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "manager/dialogs/batches/BatchSettings.h"
#include "manager/services/AnswerService.h"
#include "manager/services/EndPointClient.h"
#include "manager/services/MyConfig.h"
#include "model/SysLogMessage.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/TestPeers.h"

#include "BatchForm.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

using TKind = TRecordingAnswerService::TKind;

using batchform::Count;
using batchform::Fields;
using batchform::FillBatchDialog;
using batchform::TBatchForm;

class BatchRealEngine : public ::testing::Test {
protected:
  static constexpr size_t npos = std::string::npos;

  void SetUp() override {
    if (!peers::TRsyslog::Available() || ::geteuid() != 0)
      GTEST_SKIP() << "rsyslogd (run as root, dropped to nobody) is not available";
    FRsyslog = std::make_unique<peers::TRsyslog>(false);
    FConfig = std::make_unique<TSysLogSvcConfig>(FEngine.NewConfig());
    batchform::AddReceivers(*FConfig, *FRsyslog);
    FEngine.WriteConfig(*FConfig);
    FEngine.Start();
    ASSERT_TRUE(FEngine.WaitListening());

    TQuestroConfig settings;
    settings.Port = static_cast<uint16_t>(FEngine.Port);
    SetConfigFilePath((FEngine.Dir / "QuestroConfig.xml").string());
    settings.SaveConfig();

    FCommands = std::make_unique<TBatchCommands>(
        TBatchCommands::TWindow{nullptr, [] { return 1; }, [this] { return FConfig.get(); },
                                [this] {
                                  std::vector<const TBaseSysLogMessage *> out;
                                  for (const auto &m : FMessages)
                                    out.push_back(m.get());
                                  return out;
                                },
                                [](const std::string &) {}});
  }
  void TearDown() override {
    if (FEngine.Pid > 0) {
      EXPECT_EQ(FEngine.Stop(), 0);
    }
  }

  // Three messages as Set Hosts, Set Timestamp and Set Process would leave them.
  void MakeMessages(const std::string &tag) {
    int year, month, day;
    DecodeDate(Now(), year, month, day);
    for (int i = 0; i < 3; ++i) {
      std::unique_ptr<TBaseSysLogMessage> message;
      if (i == 1)
        message = std::make_unique<TIETFSysLogMessage>();
      else
        message = std::make_unique<TBSDSysLogMessage>();
      message->SetFacility(sfLocalUseZero);
      message->SetSeverity(slWarning);
      message->SetHost("10.0.0." + std::to_string(i + 1));
      message->SetProcess("app");
      message->SetProcessID(4242);
      const TDateTime local = EncodeDateTime(year, 1, 1, 10, i, 0, 0);
      if (message->Kind() == TSysLogMessageKind::IETF)
        message->SetTimeStamp(LocalToUTC(local));
      else
        message->SetTimeStamp(local);
      message->SetMessageContent(tag + " message " + std::to_string(i + 1));
      FMessages.push_back(std::move(message));
    }
  }

  testsupport::ScopedEnv FZone{"TZ", std::string("UTC")};
  enginetest::TEngine FEngine;
  std::unique_ptr<peers::TRsyslog> FRsyslog;
  std::unique_ptr<TSysLogSvcConfig> FConfig;
  std::unique_ptr<TBatchCommands> FCommands;
  std::vector<std::unique_ptr<TBaseSysLogMessage>> FMessages;
  TScopedRecordingAnswers Answers;
};

TEST_F(BatchRealEngine, ImmediateBatchReachesEveryReceiverTwice) {
  MakeMessages("now");
  TBatchForm form;
  form.Name = "immediate";
  form.Repeat = true;
  form.RepeatCount = 2;
  form.RepeatSeconds = 1;
  form.Pattern = 2; // All
  Answers->ModalScripts.push_back([&](QDialog &dialog) { FillBatchDialog(dialog, form); });
  FCommands->ppmiBatchJobClick();
  ASSERT_TRUE(Answers->Texts(TKind::Error).empty()) << Answers->Texts(TKind::Error).front();
  EXPECT_TRUE(testlog::WaitFor("Sent batch of 3 SysLog message(s) to 2 receiver(s)."));

  // 3 messages, 2 receivers, 2 rounds.
  const auto lines = FRsyslog->WaitReceived(12);
  ASSERT_EQ(lines.size(), 12u) << FRsyslog->Stderr();
  int year, month, day;
  DecodeDate(Now(), year, month, day);
  for (int i = 0; i < 3; ++i) {
    const std::string text = "now message " + std::to_string(i + 1);
    EXPECT_EQ(Count(lines, "msg= " + text + "") + Count(lines, "msg=" + text), 4u) << text;
    for (const auto &line : lines) {
      if (line.find(text) == npos)
        continue;
      auto f = Fields(line);
      EXPECT_EQ(f["host"], "10.0.0." + std::to_string(i + 1)) << line;
      EXPECT_EQ(f["app"], "app") << line;
      EXPECT_EQ(f["pid"], "4242") << line;
      EXPECT_EQ(f["ts"].substr(0, 19), Format("%.4d-01-01T10:%.2d:00", year, i)) << line;
    }
  }
  EXPECT_EQ(Count(lines, "tcp "), 6u);
  EXPECT_EQ(Count(lines, "udp "), 6u);
}

TEST_F(BatchRealEngine, StagedBatchArrivesAtItsStartTime) {
  MakeMessages("staged");
  const QDateTime start = QDateTime::currentDateTime().addSecs(4);
  const QDateTime startAt(start.date(),
                          QTime(start.time().hour(), start.time().minute(), start.time().second()));
  TBatchForm form;
  form.Name = "staged";
  form.Pattern = 2;
  form.Staged = true;
  form.StartAt = startAt;
  Answers->ModalScripts.push_back([&](QDialog &dialog) { FillBatchDialog(dialog, form); });
  FCommands->ppmiBatchJobClick();
  ASSERT_TRUE(Answers->Texts(TKind::Error).empty());
  // Nothing before the start time.
  while (QDateTime::currentDateTime() < startAt.addMSecs(-500))
    ASSERT_TRUE(FRsyslog->Received().empty()) << FRsyslog->Received().front();
  const auto lines = FRsyslog->WaitReceived(6);
  EXPECT_EQ(lines.size(), 6u);
  EXPECT_GE(QDateTime::currentDateTime(), startAt);
}

TEST_F(BatchRealEngine, ExportedFilePutToTheEngineIsTheSameBatch) {
  MakeMessages("file");
  TBatchForm form;
  form.Name = "exported";
  form.Pattern = 2;
  form.Export = true;
  const std::string file = (FEngine.Dir / "batch.json").string();
  Answers->ModalScripts.push_back([&](QDialog &dialog) { FillBatchDialog(dialog, form); });
  Answers->FileAnswers.push_back(file);
  FCommands->ppmiBatchJobClick();
  ASSERT_TRUE(Answers->Texts(TKind::Error).empty());
  // Nothing was sent, and the file holds the batch the command would have sent.
  EXPECT_TRUE(FRsyslog->Received().empty());
  const std::string text = testsupport::ReadFileBytes(file);
  TReplayBatch exported;
  exported.SetAsJSONString(text);
  EXPECT_EQ(exported.Settings().BatchName(), "exported");
  ASSERT_EQ(exported.MessageCount(), 3);
  EXPECT_EQ(exported.Settings().GetReceiver(0).Host(), "localhost");
  TReplayBatch expected;
  expected.Settings() = exported.Settings();
  std::vector<const TBaseSysLogMessage *> rows;
  for (const auto &m : FMessages)
    rows.push_back(m.get());
  TBatchCommands::FillBatch(expected, rows);
  EXPECT_EQ(exported.AsJSONString(), expected.AsJSONString());

  TEndpointClient client("http://127.0.0.1", FEngine.Port, "", "", "Batch");
  client.Put(text);
  ASSERT_EQ(client.ResponseCode(), 200) << client.ResponseText();
  const auto lines = FRsyslog->WaitReceived(6);
  ASSERT_EQ(lines.size(), 6u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Count(lines, "file message " + std::to_string(i + 1)), 2u);
  EXPECT_TRUE(testlog::WaitFor("Exported batch exported to file " + file));
}

} // namespace
