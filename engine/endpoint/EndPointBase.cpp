/*
 * Turns endpoint settings into a running server and takes each request through admission and then
 * dispatch. The constructor settles the application folder, the certificate paths and the
 * credential digests, and Start hands the server two callbacks bound to this object. AdmitRequest
 * judges origin and credentials and marks the request as admitted. DispatchRequest relies on that
 * mark to skip a second credential check, then picks a virtual handler by verb. Both callbacks
 * read members of this object, so the server has to be stopped before the object goes away.
 */
#include "engine/endpoint/EndPointBase.h"

#include "engine/endpoint/OriginCheck.h"
#include "engine/endpoint/RequestText.h"
#include "engine/endpoint/StaticFiles.h"
#include "foundation/ClientText.h"
#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "foundation/platform/FileBytes.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

using namespace endpoint;

TEndPointBase::TSecret TEndPointBase::TSecret::Of(const std::string &AText) {
  // SHA256 writes its full digest through a bare pointer, so an array of another size must fail to
  // compile.
  static_assert(std::tuple_size_v<decltype(Digest)> == SHA256_DIGEST_LENGTH);
  TSecret secret;
  SHA256(reinterpret_cast<const unsigned char *>(AText.data()), AText.size(), secret.Digest.data());
  secret.Size = AText.size();
  return secret;
}

// The sent text is hashed too, and the digests compared with CRYPTO_memcmp, so
// neither its contents nor where it first differs show in the time taken.
bool TEndPointBase::TSecret::Matches(const std::string &AText) const {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char *>(AText.data()), AText.size(), digest);
  // CRYPTO_memcmp gives 0 for equal digests; the lengths are compared only once the digests agree.
  return CRYPTO_memcmp(digest, Digest.data(), sizeof digest) == 0 && AText.size() == Size;
}

TEndPointBase::TEndPointBase(const TEndPointSettings &ASettings, size_t ABodyRoomAfter)
    : FIP(ASettings.IP), FPort(ASettings.Port),
      FAppDir(ASettings.AppDir.empty() ? TUtilities::ExecutableDir() : ASettings.AppDir),
      FBodyRoomAfter(ABodyRoomAfter) {
  FLoopback = IsLoopbackAddress(FIP);
  // The folder must be settled before the HTTPS branch, because ResolveCertPath builds its
  // candidates from it.
  if (FAppDir.empty())
    FAppDir = ".";
  // Drops trailing slashes but keeps a lone root: "/opt/app//" becomes "/opt/app", while "/"
  // stays.
  while (FAppDir.size() > 1 && FAppDir.back() == '/')
    FAppDir.pop_back();
  // With any other protocol FTls stays empty and FCheckCredentials false, so Start passes no TLS
  // settings and no credentials are asked for. ResolveCertPath can throw here, and then
  // construction fails.
  if (UpperAscii(ASettings.Protocol) == "HTTPS") {
    FTls.CertPath = ResolveCertPath(ASettings.CertFile);
    FTls.KeyPath = ResolveCertPath(ASettings.KeyFile);
    FTls.RootCertPath = ResolveCertPath(ASettings.RootCertFile);
    LogInfo("Cert File = %s", FTls.CertPath);
    LogInfo("Key File = %s", FTls.KeyPath);
    LogInfo("Root Cert File = %s", FTls.RootCertPath);
    FUserName = TSecret::Of(ASettings.UserName);
    FPassword = TSecret::Of(ASettings.Password);
    FCheckCredentials = true;
  }
}

// The derived handlers are already gone when this runs, so a derived class must call Stop in its
// own destructor; this second call then finds no server and does nothing.
TEndPointBase::~TEndPointBase() { Stop(); }

// An absolute second part wins over the first: "/opt/app" and "Certs" give "/opt/app/Certs", but
// "/opt/app" and "/etc/a.pem" give "/etc/a.pem".
static std::string JoinPath(const std::string &first, const std::string &second) {
  if (!second.empty() && second.front() == '/')
    return second;
  if (!first.empty() && first.back() == '/')
    return first + second;
  return first + "/" + second;
}

// Returns the first candidate that exists, or an empty string for a blank name or when none does.
// With the folder "/opt/app", "a.pem" is tried as "/opt/app/a.pem", "/opt/app/Certs/a.pem" and
// then "a.pem" against the working directory. "sub/a.pem" skips the first of these.
std::string TEndPointBase::ResolveCertPath(const std::string &AFileName) const {
  if (AFileName.find('\0') != std::string::npos)
    throw std::invalid_argument("Illegal characters in path.");
  if (TrimBlanks(AFileName).empty())
    return {};
  std::string folder = fs::path(AFileName).parent_path().string();
  if (TrimBlanks(folder).empty()) {
    std::string candidate = JoinPath(FAppDir, TrimBlanks(AFileName));
    if (FileExists(candidate))
      return candidate;
  }
  // An absolute name passes through both joins unchanged, so it is tested here as it stands.
  std::string candidate = JoinPath(JoinPath(FAppDir, "Certs"), AFileName);
  if (FileExists(candidate))
    return candidate;
  if (FileExists(AFileName))
    return AFileName;
  return {};
}

// Calling this while the server is active changes nothing, so new limits or body admission need a
// Stop first.
bool TEndPointBase::Start() {
  if (FServer && FServer->Active())
    return true;
  try {
    auto server = std::make_unique<TEndPointServer>(
        [this](TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
          DispatchRequest(ARequest, AResponse);
        },
        FLimits,
        [this](TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
          return AdmitRequest(ARequest, AResponse);
        },
        FBodyRoomAfter, FBodyAdmission);
    server->Start(FIP, FPort, FCheckCredentials ? &FTls : nullptr);
    // Stored only after listening succeeded; a failed start destroys the local server and leaves
    // FServer as it was.
    FServer = std::move(server);
    return true;
  } catch (const std::exception &e) {
    // The reason alone ("bind: Cannot assign requested address") does not say
    // which address the configuration asked for. The engine ends for it, so
    // it is written at every log level.
    TFileLogger::EnsureFatalLevel();
    LogFatal("Exception starting REST Endpoint on %s:%d: %s", EscapeForLog(FIP), static_cast<int>(FPort),
             std::string(e.what()));
    return false;
  }
}

void TEndPointBase::Stop() {
  if (!FServer)
    return;
  // FServer stays set until the server has stopped, so a handler still finishing can reach it
  // through StopAccepting.
  FServer->Stop();
  FServer.reset();
}

void TEndPointBase::StopAccepting() {
  if (FServer)
    FServer->StopAccepting();
}

bool TEndPointBase::Started() const { return FServer && FServer->Active(); }

// Each refusal sets the same realm, so the answer does not tell which check failed; only the log
// does. The rejected user name is logged escaped, the password not at all.
bool TEndPointBase::CheckCredentials(const TEndPointRequest &ARequest, TEndPointResponse &AResponse) const {
  static const char realm[] = "Enter User name and Password";
  if (!ARequest.HasCredentials) {
    LogError("No AUTH Info From %s", ARequest.RemoteAddress);
    AResponse.AuthRealm = realm;
    return false;
  }
  if (!FUserName.Matches(ARequest.UserName)) {
    LogError("Bad User Name %s From %s", EscapeForLog(ARequest.UserName), ARequest.RemoteAddress);
    AResponse.AuthRealm = realm;
    return false;
  }
  if (!FPassword.Matches(ARequest.Password)) {
    LogError("Bad Password From %s", ARequest.RemoteAddress);
    AResponse.AuthRealm = realm;
    return false;
  }
  return true;
}

bool TEndPointBase::AdmitRequest(TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
  // A verdict status of 0 means the origin is accepted. This comes before the credentials, so a
  // request refused for its origin is never asked to log in.
  const TOriginVerdict verdict = CheckOrigin(ARequest, FCheckCredentials, FLoopback);
  if (verdict.Status != 0) {
    LogError("%s (%s %s from %s)", verdict.Reason, EscapeForLog(ARequest.Verb), EscapeForLog(ARequest.Path),
             ARequest.RemoteAddress);
    AResponse.Status = verdict.Status;
    AResponse.StatusText = verdict.Reason;
    return false;
  }
  if (FCheckCredentials && !CheckCredentials(ARequest, AResponse))
    return false;
  ARequest.Admitted = true;
  return true;
}

void TEndPointBase::DispatchRequest(TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
  // A request that did not pass AdmitRequest, such as one from a direct caller, still has its
  // credentials checked here.
  if (FCheckCredentials && !ARequest.Admitted && !CheckCredentials(ARequest, AResponse))
    return;
  const std::string &verb = ARequest.Verb;
  // GET, HEAD and POST arrive as one kind of command, every other verb as the other;
  // their log lines and error texts differ.
  bool getKind = verb == "GET" || verb == "HEAD" || verb == "POST";
  // The escaped texts serve the debug lines alone.
  const bool debug = LogLevelEnabled(LOG_DEBUG);
  const std::string path = debug ? EscapeForLog(ARequest.Path) : std::string();
  const std::string verbText = debug ? EscapeForLog(verb) : std::string();
  if (debug && getKind)
    LogDebug("[EndPoint] Got %s command %s from %s", verbText, path, ARequest.RemoteAddress);
  else if (debug)
    LogDebug("[EndPoint] Got new %s command %s from %s", verbText, path, ARequest.RemoteAddress);
  try {
    if (verb == "GET")
      HandleGet(ARequest, AResponse);
    else if (verb == "POST")
      HandlePost(ARequest, AResponse);
    else if (verb == "PUT")
      HandlePut(ARequest, AResponse);
    else if (verb == "DELETE")
      HandleDelete(ARequest, AResponse);
    else if (verb == "HEAD" || verb == "TRACE" || verb == "OPTIONS") {
      // These verbs succeed with an empty body whatever the path, since no handler is consulted;
      // HEAD therefore does not show whether a resource exists.
      AResponse.Status = 200;
      AResponse.ClearBody();
    } else {
      if (debug && getKind)
        LogDebug("[EndPoint] Got %s Command [%s]", verbText, path);
      else if (debug)
        LogDebug("Got %s Command [%s]", verbText, path);
      AResponse.Status = 404;
    }
  } catch (const std::exception &e) {
    // Replaces any status the handler had set before it threw, and keeps the exception from
    // reaching the connection thread.
    AResponse.Status = 500;
    if (getKind)
      AResponse.StatusText = Format("[EndPoint] Error processing %s: %s", verb, std::string(e.what()));
    else
      AResponse.StatusText =
          Format("Exception occurred prcessing Endpoint command %s: %s", verb, std::string(e.what()));
  }
}

// The namespace qualifier is needed: inside the member, the bare name would find the member itself
// and recurse.
void TEndPointBase::ServeIcon(TEndPointResponse &AResponse, const std::string &AFileName) {
  endpoint::ServeIcon(AResponse, AFileName);
}

void TEndPointBase::ServePng(TEndPointResponse &AResponse, const std::string &AFileName) {
  endpoint::ServePng(AResponse, AFileName);
}

void TEndPointBase::ServeCss(TEndPointResponse &AResponse, const std::string &AFileName) {
  endpoint::ServeCss(AResponse, AFileName);
}

void TEndPointBase::ServeJavaScript(TEndPointResponse &AResponse, const std::string &AFileName) {
  endpoint::ServeJavaScript(AResponse, AFileName);
}
