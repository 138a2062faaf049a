#include "engine/SysLogPlayer.h"
#include "foundation/AsciiText.h"

#include "engine/batches/CronThread.h"
#include "engine/batches/ReplayBatchList.h"
#include "engine/core/QueueSink.h"
#include "engine/endpoint/EndPoint.h"
#include "engine/transport/SysLogSender.h"
#include "engine/transport/SysLogSenders.h"
#include "foundation/ClientText.h"
#include "foundation/CryptoAPI.h"
#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/AtomicFile.h"
#include "model/EnginePaths.h"
#include "model/RecordText.h"
#include "model/SysLogMessage.h"
#include "model/SysLogSvcConfig.h"
#include "model/SyslogReceiver.h"

#include "QuendrelVersion.h"

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

namespace {

std::string JoinForwardList(const std::vector<std::string> &list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i)
      out += ", ";
    out += list[i];
  }
  return out;
}

// Whoever reads the key material can decrypt every password in the engine's
// configuration. Both programs read it, so its group may; every user may not.
void WarnOfOpenKeyMaterial() {
  const std::string file = TCryptoAPI::KeyMaterialFile();
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && (st.st_mode & S_IROTH) != 0)
    LogWarn("Key material file %s is readable by every user of this machine: anyone can decrypt the "
            "passwords of the configuration. Make it readable by its owner and group only (chmod 640).",
            file);
}

} // namespace

TSysLogPlayer::TSysLogPlayer(const std::string &AAppDir)
    : FAppDir(AAppDir.empty() ? TUtilities::ExecutableDir() : AAppDir) {
  FServiceConfig.ConfigFileName = DefaultConfigFileName();

  // A configuration write cut short by a kill leaves its temporary file beside
  // the configuration; nothing writes it before the endpoint starts.
  const int unfinished = atomicfile::RemoveUnfinishedWrites(FServiceConfig.ConfigFileName);
  LoadConfig();

  int32_t major = QUENDREL_VERSION_MAJOR, minor = QUENDREL_VERSION_MINOR, release = QUENDREL_VERSION_RELEASE,
          build = QUENDREL_VERSION_BUILD;
  TUtilities::GetVersionInfo(TUtilities::ExecutablePath(), major, minor, release, build);
  LogInfo("Application Started. Version: %d.%d.%d.%d", major, minor, release, build);
  LogInfo("How Are You Gentlemen?");
  LogInfo("All Your Base Are Belong To Us!");
  LogInfo("Config file %s successfully loaded", FServiceConfig.ConfigFileName);
  LogInfo("Log Level Set To %s", TFileLogger::LogLevelString());
  if (unfinished > 0)
    LogWarn("Removed %d unfinished write(s) of the config file", unfinished);
  // The caps are read once the log is up, so that a value they refuse is logged.
  FBudget = std::make_shared<TQueueBudget>(TQueueBudget::LimitFromEnvironment(),
                                           TQueueBudget::ByteLimitFromEnvironment());
  FMessageSink = std::make_shared<TSignalledQueueSink>(FMessageQueue, FBudget);

  LogDebug("Initialise Message Handler");
  LogDebug("Initialise BatchList");
  FReplayBatchList = std::make_unique<TReplayBatchList>();
  LogDebug("Initialise Cron Thread");
  const std::string cronIndex = DefaultCronIndexFileName();
  try {
    FCronThread = std::make_unique<TCronThread>(cronIndex);
  } catch (const std::exception &e) {
    // The start fails: its reason is logged at every log level, as a
    // configuration's is.
    TFileLogger::EnsureFatalLevel();
    LogFatal("Error loading cron index file %s: %s", cronIndex, std::string(e.what()));
    throw;
  }
  LogDebug("Initialise Queue");
  WarnOfOpenKeyMaterial();
}

TSysLogPlayer::~TSysLogPlayer() {
  FinalShutDown();
  if (FCronThread)
    FCronThread->ThreadStop(true, INFINITE_WAIT);
}

void TSysLogPlayer::LoadConfig() {
  auto config = std::make_unique<TSysLogSvcConfig>(FServiceConfig.ConfigFileName);
  try {
    config->Load();
    // An endpoint that cannot listen would leave the engine running unreachable;
    // a level or threshold it cannot read would log or send otherwise than written.
    if (!config->SettingsProblem().empty())
      throw std::runtime_error(config->SettingsProblem());
  } catch (const std::exception &e) {
    TFileLogger::SetFileLogLevel(LOG_FATAL);
    LogFatal("Error loading config file %s: %s", FServiceConfig.ConfigFileName, std::string(e.what()));
    throw;
  }
  TFileLogger::SetFileLogLevel(config->LogLevel());
  std::unique_lock<std::shared_mutex> lock(FServiceConfig.Lock());
  FServiceConfig.Replace(std::move(config));
}

void TSysLogPlayer::LogConfiguration() {
  std::shared_lock<std::shared_mutex> lock(FServiceConfig.Lock());
  const TSysLogSvcConfig *c = FServiceConfig.Get();
  if (!c)
    return;
  LogInfo("REST Endpoint: %s:%d", c->IP(), static_cast<int>(c->Port()));
  LogInfo("REST Protocol: %s", c->Protocol());
  LogInfo("User Name: %s", c->UserName());
  LogInfo(IsBlank(c->UserName()) ? "Password:" : "Password: ******");
  LogInfo("Cert File: %s", c->CertFile());
  LogInfo("Key File: %s", c->KeyFile());
  LogInfo("Root Cert File: %s", c->RootCertFile());
  LogInfo("Receiver Count: %d", c->Receivers().Count());
  for (int i = 0; i < c->Receivers().Count(); ++i) {
    const TSyslogReceiver &r = c->Receivers()[i];
    LogInfo("  Receiver[%d] Name = %s", i, r.Name());
    LogInfo("  Receiver[%d] Host = %s", i, r.Host());
    LogInfo("  Receiver[%d] Port = %d", i, static_cast<int>(r.Port()));
    LogInfo("  Receiver[%d] Transport = %s", i, TransportLogName(r.Transport()));
    if (r.Transport() != sltUDP) {
      if (const std::string d = DelimiterToString(r.TCPDelimiter()); !d.empty())
        LogInfo("  Receiver[%d] TCPDelimiter = %s", i, d);
      LogInfo("  Receiver[%d] Persistent TCP Connection = %s", i,
              std::string(recordtext::BoolText(r.PersistentConnection())));
      LogInfo("  Receiver[%d] NoDelimOnLast = %s", i, std::string(recordtext::BoolText(r.NoDelimOnLast())));
    }
    if (IsBlank(r.ForwardHeader())) {
      LogInfo("  Receiver[%d] ForwardedHeader = None", i);
    } else {
      LogInfo("  Receiver[%d] ForwardedHeader = %s", i, r.ForwardHeader());
      LogInfo("  Receiver[%d] ForwardIPList = %s", i, JoinForwardList(r.ForwardIPList()));
    }
  }
}

bool TSysLogPlayer::StartUp() {
  std::lock_guard<std::recursive_mutex> guard(FPlayerLock);
  LogConfiguration();
  if (!FCronThread->Started())
    FCronThread->ThreadStart(false, INFINITE_WAIT);

  TEndPointSettings settings;
  {
    std::shared_lock<std::shared_mutex> lock(FServiceConfig.Lock());
    if (const TSysLogSvcConfig *c = FServiceConfig.Get())
      settings = TEndPoint::SettingsFrom(*c);
  }
  settings.AppDir = FAppDir;
  // An engine without its endpoint cannot be reached or reconfigured: it ends
  // instead, so that the service manager sees the failure.
  bool started = false;
  try {
    FEndPoint =
        std::make_unique<TEndPoint>(settings, &FCommands, FMessageSink, *FReplayBatchList, FServiceConfig);
    FEndPoint->SetLimits(TEndPointLimits::FromEnvironment());
    started = FEndPoint->Start();
  } catch (const std::exception &e) {
    TFileLogger::EnsureFatalLevel();
    LogFatal("Exception starting REST Endpoint: %s", std::string(e.what()));
  }
  if (!started) {
    // The engine ends: why is written at every log level.
    TFileLogger::EnsureFatalLevel();
    LogFatal("Error starting REST EndPoint listener thread");
    FEndPoint.reset();
    throw std::runtime_error(
        Format("the REST endpoint cannot listen on %s:%d", settings.IP, static_cast<int>(settings.Port)));
  }
  InitSenders();
  return true;
}

void TSysLogPlayer::InitSenders() {
  std::lock_guard<std::recursive_mutex> guard(FPlayerLock);
  LogInfo("Re-init Senders");
  if (!FDistributor)
    FDistributor = std::make_unique<TSysLogSenders>(FMessageQueue, FBudget);
  // A copy, so that no lock is held while persistent senders connect.
  std::unique_ptr<TSysLogSvcConfig> snapshot;
  {
    std::shared_lock<std::shared_mutex> lock(FServiceConfig.Lock());
    if (FServiceConfig.Get())
      snapshot = std::make_unique<TSysLogSvcConfig>(*FServiceConfig.Get());
  }
  if (snapshot) {
    // Each receiver the file holds that the engine cannot use as written is
    // named by its place among the file's receivers (counted from 1) and its
    // name, with why: it runs no sender and takes no message, so the operator
    // learns it before a message for it is refused.
    for (const TReceiverProblem &problem : snapshot->ReceiverProblems())
      LogError("Receiver[%d] %s cannot be used: %s", problem.Position + 1, EscapeForLog(problem.Name),
               problem.Reasons);
    for (int i = 0; i < snapshot->Receivers().Count(); ++i) {
      const TSyslogReceiver &r = snapshot->Receivers()[i];
      TSyslogSenderOptions options;
      options.ApplyTimeoutSettings();
      options.NoDelimOnLast = r.NoDelimOnLast();
      options.ForwardHeader = r.ForwardHeader();
      options.ForwardIPList = IsBlank(r.ForwardHeader()) ? std::string() : JoinForwardList(r.ForwardIPList());
      options.Persistent = r.PersistentConnection();
      options.QueueCountThreshold = snapshot->OutboundQueueCountThreshold();
      options.QueueSecondsThreshold = snapshot->OutboundQueueSecondsThreshold();
      // One receiver that cannot be served (a duplicate host and port, a
      // persistent connection that fails) must not keep the others from running.
      try {
        auto sender = std::make_unique<TSysLogSender>(r.Host(), r.Port(), r.Transport(), r.TCPDelimiter(),
                                                      r.Name(), options);
        FDistributor->AddSender(std::move(sender));
      } catch (const std::exception &e) {
        LogError("Receiver %s (%s:%d) not started: %s", r.Name(), r.Host(), static_cast<int>(r.Port()),
                 std::string(e.what()));
      }
    }
  }
  FDistributor->ThreadStart(false, INFINITE_WAIT);
}

void TSysLogPlayer::ShutDown() {
  std::lock_guard<std::recursive_mutex> guard(FPlayerLock);
  if (FEndPoint) {
    LogInfo("Stopping REST EndPoint");
    FEndPoint->Stop();
    FEndPoint.reset();
  }
  if (FReplayBatchList)
    FReplayBatchList->ClearAll();
  if (FCronThread)
    FCronThread->ThreadStop(false, INFINITE_WAIT);
  if (FDistributor) {
    LogInfo("Shut down senders");
    FDistributor->ThreadStop(true, INFINITE_WAIT);
    FDistributor->Clear();
    FDistributor.reset();
  }
  {
    std::unique_lock<std::shared_mutex> lock(FServiceConfig.Lock());
    if (FServiceConfig.Get()) {
      LogInfo("Free Config");
      FServiceConfig.Take();
    }
  }
  // At the final stop, what no distributor took is dropped here, counted per
  // receiver; a reconfiguration leaves it for the next distributor.
  if (FStopped) {
    std::map<std::string, std::pair<int, uint64_t>> left;
    for (auto &message : FMessageQueue.GetAll())
      if (message) {
        auto &[count, bytes] =
            left[TSysLogSenders::SenderKey(message->DestinationHost(), message->DestinationPort())];
        ++count;
        bytes += TQueueBudget::BytesOf(*message);
      }
    for (const auto &[key, held] : left) {
      LogWarn("[Senders] Stopped with %d queued message(s) for %s not sent", held.first, key);
      FBudget->Give(static_cast<uint64_t>(held.first), held.second);
    }
  }
  LogInfo("So long... and thanks for all the fish!");
}

void TSysLogPlayer::FinalShutDown() {
  std::lock_guard<std::recursive_mutex> guard(FPlayerLock);
  if (FStopped)
    return;
  FStopped = true;
  ShutDown();
}

bool TSysLogPlayer::Stopped() {
  std::lock_guard<std::recursive_mutex> guard(FPlayerLock);
  return FStopped;
}

void TSysLogPlayer::Reconfigure() {
  LogInfo("Shutting down for reconfigure");
  ShutDown();
  LogInfo("Clear Config");
  {
    std::unique_lock<std::shared_mutex> lock(FServiceConfig.Lock());
    FServiceConfig.Take();
  }
  LogInfo("Reload Config");
  LoadConfig();
  LogInfo("Starting up for reconfigure");
  StartUp();
}

void TSysLogPlayer::HandleCommand(const TEngineCommand &ACommand) {
  std::lock_guard<std::recursive_mutex> guard(FPlayerLock);
  // After the stop nothing is started again.
  if (FStopped)
    return;
  switch (ACommand.Command) {
  case WM_RECONFIGURE:
    try {
      Reconfigure();
    } catch (...) {
      // The engine stays shut down; the service ends with the error.
      FStopped = true;
      throw;
    }
    break;
  case WM_REMOVEBATCH:
    LogInfo("Removing One Time Batch");
    FReplayBatchList->Remove(ACommand.Param);
    break;
  default:
    break;
  }
}
