#include "engine/endpoint/EndPoint.h"

#include "engine/batches/BatchPlayer.h"
#include "engine/batches/ReplayBatchList.h"
#include "engine/core/EngineCommandQueue.h"
#include "engine/core/MessageSink.h"
#include "engine/core/QueueBudget.h"
#include "engine/core/ServiceConfig.h"
#include "engine/core/SinkReservation.h"
#include "engine/core/StopWatch.h"
#include "engine/endpoint/RequestChecks.h"
#include "engine/endpoint/RequestText.h"
#include "engine/endpoint/StaticFiles.h"
#include "foundation/AsciiText.h"
#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/MarkupEscape.h"
#include "foundation/platform/IpAddress.h"
#include "foundation/platform/TextCodec.h"
#include "model/BatchSettings.h"
#include "model/SysLogMessage.h"
#include "model/SysLogSvcConfig.h"
#include "model/json/Json.h"
#include "model/json/JsonSetReader.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

using namespace endpoint;

namespace {

// A request the engine has no room for: answered 503, nothing queued.
struct EEngineFull : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string StripLeadingSlash(const std::string &path) {
  return (!path.empty() && path.front() == '/') ? path.substr(1) : path;
}

// A request body is JSON text in the system code page: a byte-order mark
// decides its encoding, else each string is UTF-8 when it is valid UTF-8 and
// Windows-1252 when not, so a value in Windows-1252 leaves a UTF-8 one beside
// it as it is. The common case (plain ASCII or UTF-8) is handed on without a
// copy.
const std::string &BodyText(TEndPointRequest &ARequest) {
  const std::string &body = ARequest.Body;
  // The JSON of this system is plain ASCII: one quick pass settles it.
  if (ReadsAsItself(body))
    return body;
  ARequest.Body = DecodeJsonText(body);
  return ARequest.Body;
}

// Reads message APosition (counted from 1) of a set or batch through ARead: a
// field the message cannot be read from exactly refuses the request, naming
// the message.
template <class F> auto ReadMessageAt(size_t APosition, F &&ARead) -> decltype(ARead()) {
  try {
    return ARead();
  } catch (const EJSONInvalidCast &) {
    throw std::runtime_error(Format("Message %d is not a JSON object", static_cast<int>(APosition)));
  } catch (const EStructuredDataError &e) {
    RefuseStructuredData(e, APosition);
  } catch (const ESyslogParseError &e) {
    throw std::runtime_error(
        Format("Message %d: %s", static_cast<int>(APosition), EscapeForLog(std::string(e.what()))));
  }
}

// Once the set reader has read a body, it holds all it needs of it: a large
// set's body goes then, instead of staying beside every message built from it.
void ReleaseBody(TEndPointRequest &ARequest) { std::string().swap(ARequest.Body); }

} // namespace

TEndPoint::TEndPoint(const TEndPointSettings &ASettings, TEngineCommandQueue *AControl,
                     std::shared_ptr<TMessageSink> ASink, TReplayBatchList &ABatchList,
                     TServiceConfigHolder &AConfig)
    : TEndPointBase(ASettings, TJSONSetReader::KReadPadding), FControlWindow(AControl),
      FSink(std::move(ASink)), FBatchList(ABatchList), FConfig(AConfig),
      FBodyGate(FSink ? FSink->ByteCapacity() : UINT64_MAX) {
  // Every body is let in here before it is read, waiting for room at most the
  // time the server gives and no longer than a stop; its turn is held until
  // its handler is done.
  SetBodyAdmission([this](uint64_t ABytes, std::chrono::steady_clock::duration AWait,
                          const std::function<bool()> &AGiveUp) -> std::shared_ptr<void> {
    auto turn = FBodyGate.TryEnter(ABytes, AWait, AGiveUp);
    if (!turn)
      return nullptr;
    return std::make_shared<TBodyGate::TTurn>(std::move(*turn));
  });
}

TEndPointSettings TEndPoint::SettingsFrom(const TSysLogSvcConfig &AConfig, const std::string &AAppDir) {
  TEndPointSettings settings;
  settings.IP = AConfig.IP();
  settings.Port = AConfig.Port();
  settings.Protocol = AConfig.Protocol();
  settings.CertFile = AConfig.CertFile();
  settings.KeyFile = AConfig.KeyFile();
  settings.RootCertFile = AConfig.RootCertFile();
  settings.UserName = AConfig.UserName();
  settings.Password = AConfig.Password();
  settings.AppDir = AAppDir;
  return settings;
}

TEndPoint::~TEndPoint() { Stop(); }

std::string TEndPoint::ApiFilePath(const std::string &AName) const {
  return endpoint::ApiFilePath(AppDir(), AName);
}

void TEndPoint::PostReconfigure() {
  if (!FControlWindow)
    return;
  // Until the restart, whoever connects would still reach the old endpoint and
  // read the new configuration before it is live.
  StopAccepting();
  FControlWindow->Post(WM_RECONFIGURE, 0);
}

void TEndPoint::SetConfig(const std::string &AJSON) {
  // Receivers the engine cannot serve are refused before anything changes; an
  // existing configuration file keeps being read by its own, laxer rules. A
  // body that is no configuration ({"receiver": []}, a message set) is named
  // first: read as one, it would clear every receiver.
  {
    const TJSONObject body = TJSONObject::ParseJSONObject(AJSON);
    if (const std::string fault = TSysLogSvcConfig::JSONKeyFault(body); !fault.empty())
      throw std::runtime_error(fault);
    CheckConfigEndpoint(body);
    CheckConfigReceivers(body);
  }
  std::unique_lock<std::shared_mutex> lock(FConfig.Lock());
  TSysLogSvcConfig *live = FConfig.Get();
  // The new configuration is built beside the live one: a body that does not
  // parse, or a file that cannot be written, leaves both memory and disk as they were.
  auto next = live ? std::make_unique<TSysLogSvcConfig>(*live)
                   : std::make_unique<TSysLogSvcConfig>(FConfig.ConfigFileName);
  next->Receivers().Clear();
  next->SetAsJSONString(AJSON);
  // An address the endpoint cannot listen on would leave the engine unreachable.
  if (!IsIpAddressLiteral(next->IP()))
    throw std::runtime_error(Format("Invalid endpoint address %s", EscapeForLog(next->IP())));
  if (next->Port() == 0)
    throw std::runtime_error("Invalid endpoint port 0");
  // An address that is not this machine's, or a port another program holds,
  // would end the engine at the restart: refused while the endpoint still runs.
  if (next->IP() != IP() || next->Port() != Port())
    CheckCanListenOn(next->IP(), next->Port());
  // So would an HTTPS endpoint whose certificate or key cannot be loaded.
  if (UpperAscii(next->Protocol()) == "HTTPS")
    CheckHttpsFiles(*next);
  next->Save();
  FConfig.Replace(std::move(next));
  LogInfo("[EndPoint] Config Saved");
}

void TEndPoint::CheckHttpsFiles(const TSysLogSvcConfig &AConfig) const {
  auto resolve = [this](const std::string &name, const char *what) {
    std::string path = ResolveCertPath(name);
    if (path.empty() && !TrimBlanks(name).empty())
      throw std::runtime_error(Format("HTTPS %s file %s not found", std::string(what), EscapeForLog(name)));
    return path;
  };
  TEndPointTls tls;
  tls.CertPath = resolve(AConfig.CertFile(), "certificate");
  tls.KeyPath = resolve(AConfig.KeyFile(), "key");
  tls.RootCertPath = resolve(AConfig.RootCertFile(), "root certificate");
  try {
    TEndPointServer::CheckTls(tls);
  } catch (const std::exception &e) {
    throw std::runtime_error(Format("HTTPS certificate or key cannot be used: %s", EscapeForLog(e.what())));
  }
}

void TEndPoint::CheckCanListenOn(const std::string &AIP, uint16_t APort) const {
  try {
    TEndPointServer::CheckCanListen(AIP, APort);
  } catch (const boost::system::system_error &e) {
    // The port this endpoint holds on another address of the same family
    // collides with the new one when either is the wildcard; it is free once
    // this endpoint closes for the restart.
    const bool wildcard = AIP == "0.0.0.0" || AIP == "::" || IP() == "0.0.0.0" || IP() == "::";
    if (e.code() == boost::asio::error::address_in_use && APort == Port() && wildcard)
      return;
    throw std::runtime_error(Format("Cannot listen on %s:%d: %s", EscapeForLog(AIP), static_cast<int>(APort),
                                    std::string(e.code().message())));
  } catch (const std::exception &e) {
    throw std::runtime_error(Format("Cannot listen on %s:%d: %s", EscapeForLog(AIP), static_cast<int>(APort),
                                    std::string(e.what())));
  }
}

TDestinationSet TEndPoint::KnownDestinations() const {
  std::shared_lock<std::shared_mutex> lock(FConfig.Lock());
  const TSysLogSvcConfig *config = FConfig.Get();
  return config ? DestinationsOf(*config) : TDestinationSet();
}

void TEndPoint::ProcessMessageSet(TJSONSetReader &AReader) {
  // A body without its set (a misspelled "messageset") or with a set of another
  // kind would otherwise answer as if it had been sent.
  const TJSONValue *set = AReader.Root().AsObject().GetValue("messageSet");
  if (!set)
    throw std::runtime_error("\"messageSet\" is missing");
  if (!set->IsArray())
    throw std::runtime_error(Format("\"messageSet\" %s is not an array", EscapeForLog(set->ToJSON())));
  // The reader hands the set's elements out one at a time: the set never stands
  // in memory as one tree.
  const size_t count = AReader.Count();
  LogInfo("[EndPoint] Processing %d message(s) in message set", static_cast<int>(count));
  // A set that cannot fit is refused before any message is built; its share of
  // the cap is set aside at once, so that sets posted together never build more
  // than fits, and its text is counted against the cap as its copies are made.
  uint64_t wanted = 0;
  for (size_t i = 0; i < count; ++i) {
    try {
      wanted += AReader.ArrayCountOf(i, "sendTo");
    } catch (const EJSONInvalidCast &) {
      throw std::runtime_error(
          Format("Message %d: \"sendTo\" is not an array of destination objects", static_cast<int>(i) + 1));
    }
  }
  std::string full;
  TSinkReservation room(*FSink);
  if (!room.AddMessages(wanted, full))
    throw EEngineFull(full);
  // Every copy is built before any is queued, so a bad element, structured data
  // that cannot go out whole, or a destination no receiver has queues nothing.
  const TDestinationSet known = KnownDestinations();
  TSysLogMessageList copies;
  copies.reserve(static_cast<size_t>(wanted));
  // A message's destinations are read into one list kept for the whole set: a
  // queued copy goes to one destination and carries no list of its own.
  std::vector<TDestinationHost> sendTo;
  // The destination checked last: the messages of a set mostly share theirs.
  std::string checkedHost;
  uint16_t checkedPort = 0;
  bool checked = false;
  for (size_t i = 0; i < count; ++i) {
    auto message =
        ReadMessageAt(i + 1, [&] { return TBaseSysLogMessage::CreateFromSetElement(AReader, i, sendTo); });
    CheckStructuredData(*message, i + 1);
    CheckHeader(*message, i + 1);
    const size_t destinations = sendTo.size();
    for (size_t d = 0; d < destinations; ++d) {
      const TDestinationHost &dest = sendTo[d];
      const uint16_t port = dest.Port();
      if (!checked || port != checkedPort || !EqualsShortText(dest.Host(), checkedHost)) {
        CheckDestination(known, Format("Message %d: \"sendTo\"", static_cast<int>(i) + 1), dest.Host(), port);
        checkedHost = dest.Host();
        checkedPort = port;
        checked = true;
      }
      // The last destination takes the parsed message itself: it is a copy no one
      // else holds, so one clone fewer per message.
      auto copy = (d + 1 < destinations) ? message->Clone() : std::move(message);
      copy->SetDestinationHost(dest.Host());
      copy->SetDestinationPort(port);
      if (!room.AddBytes(TQueueBudget::BytesOf(*copy), full))
        throw EEngineFull(full);
      copies.push_back(std::move(copy));
    }
  }
  const int queued = static_cast<int>(copies.size());
  std::string reason;
  if (!room.Enqueue(copies, reason))
    throw EEngineFull(reason);
  LogDebug("[EndPoint] Queued %d message(s) for their destinations", queued);
}

void TEndPoint::HandleGet(TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
  std::string path = StripLeadingSlash(ARequest.RawPath);
  if (!path.empty() && path.back() == '/')
    path.pop_back();
  auto segments = SplitDecodedSegments(path);
  if (segments.empty()) {
    ServeStartPage(AppDir(), AResponse);
    return;
  }
  std::string first = UpperAscii(segments[0]);
  if (first == "FAVICON.ICO") {
    ServeFavicon(AppDir(), AResponse);
  } else if (first == "CONFIG") {
    AResponse.ContentType = "application/json";
    std::shared_lock<std::shared_mutex> lock(FConfig.Lock());
    TSysLogSvcConfig *config = FConfig.Get();
    AResponse.SetText(config ? config->AsJSONString() : std::string());
  } else if (first == "BATCH") {
    AResponse.ContentType = "application/json";
    AResponse.SetText(FBatchList.GetAllBatchSettings()->AsJSONString());
  } else if (first == "DOC") {
    if (segments.size() > 1)
      GetDoc(segments[1], ARequest, AResponse);
  } else {
    NotFound(ARequest, AResponse);
  }
}

void TEndPoint::NotFound(const TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
  const std::string path = EscapeForLog(ARequest.Path);
  LogWarn("[EndPoint] No resource %s %s", EscapeForLog(ARequest.Verb), path);
  AResponse.Status = 404;
  AResponse.StatusText = Format("[EndPoint] Resource %s not found", path);
  AResponse.ClearBody();
}

void TEndPoint::GetDoc(const std::string &AName, TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
  std::string upper = UpperAscii(AName);
  if (upper == "LOG") {
    std::string text;
    for (const auto &line : TFileLogger::CurrentLogFileContents()) {
      text += line;
      text += "\r\n";
    }
    bool textOnly = false;
    for (const auto &item : ARequest.QueryItems)
      textOnly = textOnly || EqualsIgnoreCaseAscii(item, "textOnly");
    if (textOnly)
      AResponse.SetText(std::move(text));
    else
      AResponse.SetText("<html><head><title>LogFile</title></head><body><pre>" +
                        EscapeMarkup(text, TMarkupPlace::Text, false) + "</pre></body></html>");
  } else if (upper == "HELP") {
    ServeGuide(AppDir(), AResponse);
  } else if (upper == "API") {
    ServeApiIndex(AppDir(), IsHttps(), AResponse);
  } else {
    ServeApiFile(AppDir(), AName, ARequest.Path, AResponse);
  }
}

void TEndPoint::HandlePut(TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
  auto segments = SplitDecodedSegments(StripLeadingSlash(ARequest.RawPath));
  std::string resource = segments.size() == 1 ? UpperAscii(segments[0]) : std::string();
  if (resource != "CONFIG" && resource != "BATCH") {
    NotFound(ARequest, AResponse);
    return;
  }
  if (!ARequest.HasBody)
    throw std::runtime_error("No request body");
  if (resource == "CONFIG") {
    SetConfig(BodyText(ARequest));
    PostReconfigure();
    return;
  }
  TStopWatch watch = TStopWatch::StartNew();
  TReplayBatch batch;
  TJSONSetReader reader;
  const std::string &text = BodyText(ARequest);
  const TJSONObject &body = reader.ReadObject(text, "messages", TJSONSetReader::RoomAfter(text));
  ReleaseBody(ARequest);
  CheckBatchParts(body);
  // The settings, read exactly or refused; "messages" stands empty in the body,
  // its elements come from the reader.
  batch.FromJSONObject(body);
  CheckBatchNameDeletable(batch.Settings().BatchName(), Limits().MaxHeaderBytes);
  for (size_t i = 0; i < reader.Count(); ++i) {
    auto message = ReadMessageAt(i + 1, [&] { return TBaseSysLogMessage::CreateFromSetElement(reader, i); });
    CheckStructuredData(*message, i + 1);
    CheckHeader(*message, i + 1);
    batch.AddMessage(std::move(message));
  }
  const TDestinationSet known = KnownDestinations();
  for (int i = 0; i < batch.Settings().ReceiverCount(); ++i) {
    const TDestinationHost &receiver = batch.Settings().GetReceiver(i);
    CheckDestination(known, "\"receivers\"", receiver.Host(), receiver.Port());
  }
  // A cycle queues every message once, or once per receiver with the "all" pattern.
  const uint64_t copies = batch.Settings().ReceiverSendPattern() == WireValue(TReceiverSendPattern::All)
                              ? static_cast<uint64_t>(std::max(1, batch.Settings().ReceiverCount()))
                              : 1u;
  const uint64_t cycle = static_cast<uint64_t>(batch.MessageCount()) * copies;
  uint64_t cycleBytes = 0;
  for (int i = 0; i < batch.MessageCount(); ++i)
    cycleBytes += TQueueBudget::BytesOf(batch.GetMessage(i)) * copies;
  std::string full;
  if (!FSink->Fits(cycle, cycleBytes, full)) {
    LogWarn("[EndPoint] Batch from %s refused: %s", ARequest.RemoteAddress, full);
    AResponse.Status = 503;
    AResponse.StatusText = Format("[EndPoint] %s", full);
    return;
  }
  try {
    FBatchList.Add(std::make_unique<TBatchPlayer>(batch, FSink, FControlWindow, FBatchList.Clock()));
  } catch (const std::system_error &e) {
    // Out of descriptors or threads: refused now, with the reason, rather than
    // a batch that stands in the list and never plays.
    const std::string reason = Format("Batch %s refused: the engine lacks the resources to run it: %s",
                                      EscapeForLog(batch.Settings().BatchName()), std::string(e.what()));
    LogError("[EndPoint] %s", reason);
    AResponse.Status = 503;
    AResponse.StatusText = Format("[EndPoint] %s", reason);
    return;
  }
  watch.Stop();
  if (LogLevelEnabled(LOG_INFO))
    LogInfo("[EndPoint] Processed Put Command to %s in %.3f  millisconds", EscapeForLog(ARequest.Path),
            watch.ElapsedMilliseconds());
}

void TEndPoint::HandlePost(TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
  TStopWatch watch = TStopWatch::StartNew();
  auto segments = SplitDecodedSegments(StripLeadingSlash(ARequest.RawPath));
  if (segments.size() == 1) {
    std::string resource = UpperAscii(segments[0]);
    if (resource == "MESSAGESET") {
      LogDebug("Processing MessageSet");
      if (!ARequest.HasBody) {
        LogError("No PostStream on Request");
        throw std::runtime_error("No request body");
      }
      LogDebug("Got PostStream on Request");
      try {
        std::string reason;
        // The body's room in the gate was taken before it was read, and is
        // held until this handler is done: the set's copies are queued or
        // refused and its parse is gone.
        const std::string &text = BodyText(ARequest);
        TJSONSetReader reader;
        const bool read = reader.Read(text, "messageSet", &reason, TJSONSetReader::RoomAfter(text));
        if (!read || !reader.Root().IsObject()) {
          LogError("Unable to crerate MessageSet from Request String");
          LogDebug(EscapeForLog(text));
          throw std::runtime_error(read ? std::string("the body is not a JSON object")
                                        : "the body is not JSON" + (reason.empty() ? "" : ": " + reason));
        }
        ReleaseBody(ARequest);
        ProcessMessageSet(reader);
      } catch (const EEngineFull &e) {
        LogWarn("[EndPoint] Message set from %s refused: %s", ARequest.RemoteAddress, std::string(e.what()));
        AResponse.Status = 503;
        AResponse.StatusText = Format("[EndPoint] %s", std::string(e.what()));
      } catch (const std::exception &e) {
        std::string text = Format("[EndPoint] Error Parsing Post Request Body: %s", std::string(e.what()));
        LogError(EscapeForLog(text));
        AResponse.Status = 500;
        AResponse.StatusText = text;
      }
    } else if (resource == "CONFIG") {
      LogDebug("Processing Config");
      PostReconfigure();
    } else {
      LogDebug("No Processing");
      NotFound(ARequest, AResponse);
    }
  } else {
    NotFound(ARequest, AResponse);
  }
  watch.Stop();
  if (LogLevelEnabled(LOG_INFO))
    LogInfo("[EndPoint] Processed Post Command from %s to %s in %.3f  millisconds", ARequest.RemoteAddress,
            EscapeForLog(ARequest.Path), watch.ElapsedMilliseconds());
}

void TEndPoint::HandleDelete(TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
  auto segments = SplitDecodedSegments(ARequest.RawPath);
  if (segments.size() != 3 || !segments[0].empty() || UpperAscii(segments[1]) != "BATCH") {
    NotFound(ARequest, AResponse);
    return;
  }
  const std::string &name = segments[2];
  LogInfo("[EndPoint] Got Delete command for Batch %s", EscapeForLog(name));
  if (!FBatchList.RemoveIfExists(name)) {
    AResponse.Status = 500;
    AResponse.StatusText = Format("[EndPoint] Batch %s not found", CutForEcho(name));
  }
}
