#pragma once
// The protocol half of the engine's REST endpoint: the listener it starts and
// stops (TEndPointServer), Basic credentials under HTTPS, a log line per request,
// dispatch by verb to the resource handlers of a derived class. The shipped files
// are served by StaticFiles.h.
#include "engine/endpoint/EndPointRequest.h"
#include "engine/endpoint/EndPointServer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// Where and how the endpoint listens and whom it lets in, as the configuration
// gives it.
// Every member has its initializer, so settings may name only what they set.
struct TEndPointSettings {
  std::string IP{};
  uint16_t Port = 0;
  std::string Protocol{}; // "HTTPS" (any letter case) listens over TLS and asks for credentials
  std::string CertFile{};
  std::string KeyFile{};
  std::string RootCertFile{};
  std::string UserName{};
  std::string Password{};
  // The folder the certificate files and the shipped pages are looked for in;
  // empty means the executable's folder.
  std::string AppDir{};
};

class TEndPointBase {
public:
  // ABodyRoomAfter: the bytes the server keeps free after each request body's
  // end, for handlers whose reader parses a body where it lies.
  explicit TEndPointBase(const TEndPointSettings &ASettings, size_t ABodyRoomAfter = 0);
  virtual ~TEndPointBase();
  TEndPointBase(const TEndPointBase &) = delete;
  TEndPointBase &operator=(const TEndPointBase &) = delete;

  // Binds and listens; logs "Exception starting REST Endpoint: %s" and answers
  // false when it cannot. Never throws.
  bool Start();
  // Closes the listener and every open connection and waits for their threads.
  void Stop();
  bool Started() const;

  // Takes effect at the next Start.
  void SetLimits(const TEndPointLimits &ALimits) { FLimits = ALimits; }
  const TEndPointLimits &Limits() const { return FLimits; }
  // How request bodies are let in before they are read (TEndPointServer);
  // takes effect at the next Start.
  void SetBodyAdmission(TEndPointServer::TBodyAdmission AAdmission) {
    FBodyAdmission = std::move(AAdmission);
  }

  std::string ResolveCertPath(const std::string &AFileName) const;
  const std::string &AppDir() const { return FAppDir; }
  bool IsHttps() const { return FCheckCredentials; }
  uint16_t Port() const { return FPort; }
  const std::string &IP() const { return FIP; }

  // Fill a response from a file that exists; throw when it cannot be read
  // (StaticFiles.h).
  static void ServeIcon(TEndPointResponse &AResponse, const std::string &AFileName);
  static void ServePng(TEndPointResponse &AResponse, const std::string &AFileName);
  static void ServeCss(TEndPointResponse &AResponse, const std::string &AFileName);
  static void ServeJavaScript(TEndPointResponse &AResponse, const std::string &AFileName);

  // The checks of a request's header section, made before its body is read:
  // that it is the operator's own (Host and Origin, OriginCheck.h; 400 or 403)
  // and, under HTTPS, its Basic credentials (401). False, with the answer set,
  // refuses the request.
  bool AdmitRequest(TEndPointRequest &ARequest, TEndPointResponse &AResponse);
  // Runs the credential check (unless AdmitRequest passed the request), the
  // request log line and the verb dispatch of one request; the connection
  // threads call it, and tests may call it directly.
  void DispatchRequest(TEndPointRequest &ARequest, TEndPointResponse &AResponse);

protected:
  // Refuses new connections from now on; the open ones finish. The endpoint is
  // about to restart, and a client asking again must reach the new one.
  void StopAccepting();

  virtual void HandleGet(TEndPointRequest &ARequest, TEndPointResponse &AResponse) = 0;
  virtual void HandlePut(TEndPointRequest &ARequest, TEndPointResponse &AResponse) = 0;
  virtual void HandlePost(TEndPointRequest &ARequest, TEndPointResponse &AResponse) = 0;
  virtual void HandleDelete(TEndPointRequest &ARequest, TEndPointResponse &AResponse) = 0;

private:
  // A configured secret as every request's is compared with it: its SHA-256
  // digest and its length, taken once.
  struct TSecret {
    std::array<unsigned char, 32> Digest{};
    size_t Size = 0;
    static TSecret Of(const std::string &AText);
    // In time that depends on neither text nor where the two first differ.
    bool Matches(const std::string &AText) const;
  };

  bool CheckCredentials(const TEndPointRequest &ARequest, TEndPointResponse &AResponse) const;

  std::string FIP;
  uint16_t FPort;
  std::string FAppDir;
  TEndPointTls FTls;
  TSecret FUserName;
  TSecret FPassword;
  bool FCheckCredentials = false;
  bool FLoopback = false; // listening on a loopback address: only loopback Host names are taken
  TEndPointLimits FLimits;
  TEndPointServer::TBodyAdmission FBodyAdmission;
  size_t FBodyRoomAfter;

  std::unique_ptr<TEndPointServer> FServer;
};
