#pragma once
// The resources of the engine's REST endpoint: configuration, batches, message
// sets, the log, the guide and the API pages. This is the REST protocol the
// manager and every other client speak.
#include "engine/core/BodyGate.h"
#include "engine/endpoint/EndPointBase.h"
#include "engine/endpoint/RequestChecks.h"

#include <cstdint>
#include <memory>
#include <string>

class TMessageSink;
class TReplayBatchList;
class TEngineCommandQueue;
class TServiceConfigHolder;
class TJSONSetReader;
class TSysLogSvcConfig;

class TEndPoint : public TEndPointBase {
public:
  // AControl receives WM_RECONFIGURE and is handed to batch players for
  // WM_REMOVEBATCH; it may be null (nothing is posted then). ASink takes the
  // messages of message sets and is shared with the batch players the endpoint
  // starts.
  TEndPoint(const TEndPointSettings &ASettings, TEngineCommandQueue *AControl,
            std::shared_ptr<TMessageSink> ASink, TReplayBatchList &ABatchList, TServiceConfigHolder &AConfig);
  // Stops the server while the resource handlers still exist.
  ~TEndPoint() override;

  // The endpoint's settings as a configuration gives them; AAppDir as in TEndPointSettings.
  static TEndPointSettings SettingsFrom(const TSysLogSvcConfig &AConfig, const std::string &AAppDir = {});

  std::string ApiFilePath(const std::string &AName) const;
  // Applies a configuration JSON to a copy of the live configuration (its
  // receivers replaced by those of the JSON), saves it and only then makes it
  // the live one. Throws, changing nothing, when the text is not a usable
  // configuration or cannot be saved.
  void SetConfig(const std::string &AJSON);
  // Builds one copy per destination of every message, then queues them all in
  // the order of the set and of each message's destinations (the distributor
  // groups them by receiver). Throws, queueing nothing, when any element is bad.
  // AReader has read the posted document with "messageSet" as its array.
  void ProcessMessageSet(TJSONSetReader &AReader);
  // The bytes of the bodies let in and not yet done with.
  uint64_t BodyRoomHeld() const { return FBodyGate.Inside(); }

protected:
  void HandleGet(TEndPointRequest &ARequest, TEndPointResponse &AResponse) override;
  void HandlePut(TEndPointRequest &ARequest, TEndPointResponse &AResponse) override;
  void HandlePost(TEndPointRequest &ARequest, TEndPointResponse &AResponse) override;
  void HandleDelete(TEndPointRequest &ARequest, TEndPointResponse &AResponse) override;

private:
  void GetDoc(const std::string &AName, TEndPointRequest &ARequest, TEndPointResponse &AResponse);
  void PostReconfigure();
  // Throws unless the HTTPS certificate, key and root certificate of a
  // configuration can be loaded.
  void CheckHttpsFiles(const TSysLogSvcConfig &AConfig) const;
  // Throws unless the endpoint could listen on that address and port.
  void CheckCanListenOn(const std::string &AIP, uint16_t APort) const;
  endpoint::TDestinationSet KnownDestinations() const;
  // The answer to a resource the endpoint does not have.
  static void NotFound(const TEndPointRequest &ARequest, TEndPointResponse &AResponse);

  TEngineCommandQueue *FControlWindow;
  std::shared_ptr<TMessageSink> FSink;
  TReplayBatchList &FBatchList;
  TServiceConfigHolder &FConfig;
  // The one gate of request bodies: large bodies are read and turned into
  // messages a few at a time, within the cap on message text.
  TBodyGate FBodyGate;
};
