// Create Batch Job against the real QuendrelSvc and a real rsyslog, reached
// through the batch commands with messages made in code: an immediate batch
// sent to every receiver twice, a staged batch that arrives at its start time,
// and an exported batch file that, put to the engine, plays the same batch.
#include "BatchRealEngine.h"

#include "foundation/Format.h"
#include "manager/app/BatchCommands.h"
#include "model/SysLogMessage.h"

#include <gtest/gtest.h>

#ifdef QUENDREL_SVC_PATH

namespace {

class BatchRealEngine : public TBatchRealEngineTest {
protected:
  void SetUp() override {
    TBatchRealEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    FConfig = std::make_unique<TSysLogSvcConfig>(Engine->NewConfig());
    batchform::AddReceivers(*FConfig, *FRsyslog);
    FCommands = std::make_unique<TBatchCommands>(
        TBatchCommands::TWindow{nullptr, [] { return 1; }, [this] { return FConfig.get(); },
                                [this] { return Selected(); }, [](const std::string &) {}});
  }

  // Three messages as Set Hosts, Set Timestamp and Set Process would leave them.
  void MakeMessages() override {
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
      const std::string host = "10.0.0." + std::to_string(i + 1);
      message->SetHost(host);
      message->SetProcess("app");
      message->SetProcessID(4242);
      const TDateTime local = EncodeDateTime(year, 1, 1, 10, i, 0, 0);
      if (message->Kind() == TSysLogMessageKind::IETF)
        message->SetTimeStamp(LocalToUTC(local));
      else
        message->SetTimeStamp(local);
      const std::string text = "batch message " + std::to_string(i + 1);
      message->SetMessageContent(text);
      FMessages.push_back(std::move(message));
      FExpected.push_back({text, host, "app", Format("%.4d-01-01T10:%.2d:00", year, i)});
    }
  }
  void OpenBatchJob() override { FCommands->ppmiBatchJobClick(); }
  std::vector<const TBaseSysLogMessage *> Selected() override {
    std::vector<const TBaseSysLogMessage *> out;
    for (const auto &m : FMessages)
      out.push_back(m.get());
    return out;
  }

  std::unique_ptr<TSysLogSvcConfig> FConfig;
  std::unique_ptr<TBatchCommands> FCommands;
  std::vector<std::unique_ptr<TBaseSysLogMessage>> FMessages;
};

TEST_F(BatchRealEngine, ImmediateBatchReachesEveryReceiverTwice) {
  ImmediateBatchReachesEveryReceiverTwice("immediate");
}

TEST_F(BatchRealEngine, StagedBatchArrivesAtItsStartTime) { StagedBatchArrivesAtItsStartTime("staged"); }

TEST_F(BatchRealEngine, ExportedFilePutToTheEngineIsTheSameBatch) {
  ExportedFilePutToTheEngineIsTheSameBatch("exported");
}

} // namespace

#endif // QUENDREL_SVC_PATH
