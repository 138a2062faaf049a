// The manager's REST client against the real QuendrelSvc on loopback.
#include "manager/services/EndPointClient.h"
#include "manager/services/MyConfig.h"

#include "model/BatchSettings.h"
#include "model/SysLogMessage.h"
#include "model/SysLogSvcConfig.h"
#include "tests/support/EngineProcess.h"

#include <gtest/gtest.h>

namespace {

// Follows one batch through its life: the engine starts, its configuration is read, the batch is
// put, found in the list, deleted by its encoded name and then deleted again in vain.
TEST(RealEngine, ManagerReadsTheConfigurationAndDeletesABatchByItsExactName) {
  enginetest::TEngine engine;
  TSysLogSvcConfig config = engine.NewConfig();
  // The engine takes batches only for receivers it has.
  auto receiver = std::make_unique<TSyslogReceiver>();
  receiver->SetName("discard");
  receiver->SetHost("127.0.0.1");
  // The batch below names this same host and port as its destination, which is what lets the
  // engine take it.
  receiver->SetPort(9);
  config.AddReceiver(std::move(receiver));
  ASSERT_TRUE(engine.StartWith(config));

  TQuestroConfig settings;
  settings.Port = static_cast<uint16_t>(engine.Port);
  // Only the port was changed, so address and protocol are the defaults. The endpoint carries no
  // port, which is why it is passed to each client separately.
  const std::string endPoint = settings.EndPoint();
  EXPECT_EQ(endPoint, "http://127.0.0.1");

  {
    TEndpointClient client(endPoint, settings.Port, settings.UserName, settings.Password, "Config");
    std::string body = client.Get();
    ASSERT_EQ(client.ResponseCode(), 200) << client.ResponseText();
    auto received = TSysLogSvcConfig::GetFromJSONString(body);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->Port(), engine.Port);
  }

  // A batch whose name needs encoding in a path.
  const std::string name = "night/run?#1";
  TReplayBatch batch;
  batch.Settings().SetBatchName(name);
  batch.Settings().SetBatchRepeatInterval(3600);
  batch.Settings().AddReceiver(std::make_unique<TDestinationHost>("", "127.0.0.1", 9));
  auto message = std::make_unique<TBSDSysLogMessage>();
  message->SetHost("host1");
  message->SetMessageContent("hello");
  batch.AddMessage(std::move(message));
  {
    TEndpointClient client(endPoint, settings.Port, "", "", "Batch");
    // Put hands back no text, so success shows only in the response code.
    client.Put(batch.AsJSONString());
    ASSERT_EQ(client.ResponseCode(), 200) << client.ResponseText();
  }
  {
    TEndpointClient client(endPoint, settings.Port, "", "", "Batch");
    TBatchSettingsList list;
    list.SetAsJSONString(client.Get());
    ASSERT_NE(list.AsJSONString().find(name), std::string::npos) << list.AsJSONString();
  }
  // The resource becomes "Batch/night%2Frun%3F%231". Unencoded, the slash would start a new
  // segment and everything from "?" on would no longer belong to the path.
  const std::string resource = "Batch/" + TEndpointClient::EncodePathSegment(name);
  {
    TEndpointClient client(endPoint, settings.Port, "", "", resource);
    client.Delete();
    EXPECT_EQ(client.ResponseCode(), 200) << client.ResponseText();
  }
  {
    // Gone now: the engine says so.
    TEndpointClient client(endPoint, settings.Port, "", "", resource);
    client.Delete();
    // An unknown batch is answered with 500, not 404, so the reason in the status line is what
    // tells it from other failures.
    EXPECT_EQ(client.ResponseCode(), 500);
    EXPECT_NE(client.ResponseText().find("not found"), std::string::npos) << client.ResponseText();
  }
  // Stopping must end with exit code 0, so a crash during the requests or the shutdown fails the
  // test too.
  EXPECT_EQ(engine.Stop(), 0);
}

} // namespace
