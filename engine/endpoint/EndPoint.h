#pragma once
// The resources of the engine's REST endpoint: configuration, batches, message
// sets, the log, the guide and the API pages. This is the REST protocol the
// manager and every other client speak.
#include "engine/endpoint/EndPointBase.h"

#include <memory>
#include <string>

class TBaseSysLogMessage;
template <class T> class TSignalledQueue;
class TReplayBatchList;
class TCronThread;
class TEngineCommandQueue;
class TServiceConfigHolder;
class TJSONObject;

class TEndPoint : public TEndPointBase {
public:
  // AControl receives WM_RECONFIGURE and is handed to batch players for
  // WM_REMOVEBATCH; it may be null (nothing is posted then). ACronThread is kept
  // for the resources and may be null.
  TEndPoint(const std::string &AIP, uint16_t APort, const std::string &AProtocol,
            TEngineCommandQueue *AControl, TSignalledQueue<TBaseSysLogMessage> &AQueue,
            TReplayBatchList &ABatchList, TCronThread *ACronThread, TServiceConfigHolder &AConfig,
            const std::string &AUserName, const std::string &APassword, const std::string &ACertFile,
            const std::string &AKeyFile, const std::string &ARootCertFile, const std::string &AAppDir = {});
  // Stops the server while the resource handlers still exist.
  ~TEndPoint() override;

  std::string ApiFilePath(const std::string &AName) const;
  // Applies a configuration JSON to a copy of the live configuration (its
  // receivers replaced by those of the JSON), saves it and only then makes it
  // the live one. Throws, changing nothing, when the text is not a usable
  // configuration or cannot be saved.
  void SetConfig(const std::string &AJSON);
  // Builds one clone per destination of every message, then queues them as one
  // batch per "host:port". Throws, queueing nothing, when any element is bad.
  void ProcessMessageSet(const TJSONObject &AObject);

protected:
  void HandleGet(TEndPointRequest &ARequest, TEndPointResponse &AResponse) override;
  void HandlePut(TEndPointRequest &ARequest, TEndPointResponse &AResponse) override;
  void HandlePost(TEndPointRequest &ARequest, TEndPointResponse &AResponse) override;
  void HandleDelete(TEndPointRequest &ARequest, TEndPointResponse &AResponse) override;

private:
  void GetDoc(const std::string &AName, TEndPointRequest &ARequest, TEndPointResponse &AResponse);
  void PostReconfigure();

  TEngineCommandQueue *FControlWindow;
  TSignalledQueue<TBaseSysLogMessage> &FQueue;
  TReplayBatchList &FBatchList;
  TCronThread *FCronThread;
  TServiceConfigHolder &FConfig;
};
