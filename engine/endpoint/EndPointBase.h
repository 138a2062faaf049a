#pragma once
// The transport half of the engine's REST endpoint: one listener on one address
// and port, HTTP or HTTPS (TLS 1.2 only), Basic credentials under HTTPS, one
// thread per connection, a log line per request, and dispatch by verb to the
// resource handlers of a derived class. HTTP itself stays inside the .cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One request as the resource handlers see it.
struct TEndPointRequest {
  std::string Verb;                    // as sent
  std::string Path;                    // percent-decoded, without the query
  std::string RawPath;                 // as sent, without the query; split this before decoding
  std::vector<std::string> QueryItems; // the query split at "&", each item percent-decoded
  std::string Body;
  bool HasBody = false; // a Content-Length or a chunked body was announced
  std::string RemoteAddress;
  std::string UserName; // Basic credentials, when sent
  std::string Password;
  bool HasCredentials = false;
};

// One answer. StatusText goes out as the reason phrase of the status line.
struct TEndPointResponse {
  int Status = 200;
  std::string StatusText;
  std::string ContentType;
  std::string CharSet;
  std::string ContentEncoding;
  std::string AuthRealm; // set: 401 with a Basic challenge
  // A text body is sent in its character set (ISO-8859-1 unless the handler names
  // utf-8); a stream body goes out byte for byte.
  void SetText(std::string text) {
    FBody = std::move(text);
    FKind = Text;
  }
  void SetStream(std::string bytes) {
    FBody = std::move(bytes);
    FKind = Stream;
  }
  void ClearBody() {
    FBody.clear();
    FKind = None;
  }
  bool HasText() const { return FKind == Text; }
  bool HasStream() const { return FKind == Stream; }
  const std::string &Body() const { return FBody; }

private:
  enum { None, Text, Stream } FKind = None;
  std::string FBody;
};

// Guards against slow or hostile clients; generous by default.
struct TEndPointLimits {
  size_t MaxHeaderBytes = 64 * 1024;
  uint64_t MaxBodyBytes = 512ull * 1024 * 1024;
  int IdleTimeoutSeconds = 60; // per request read and per answer write
  int MaxConnections = 128;    // connections served at once; more are answered 503

  // The defaults, overridden by QUENDREL_HTTP_MAX_HEADER_BYTES,
  // QUENDREL_HTTP_MAX_BODY_BYTES, QUENDREL_HTTP_IDLE_SECONDS and
  // QUENDREL_HTTP_MAX_CONNECTIONS when they hold positive numbers.
  static TEndPointLimits FromEnvironment();
};

class TEndPointBase {
public:
  // AAppDir: the folder the certificate files and the shipped pages are looked
  // for in; empty means the executable's folder.
  TEndPointBase(const std::string &AIP, uint16_t APort, const std::string &AProtocol,
                const std::string &ACertFile, const std::string &AKeyFile, const std::string &ARootCertFile,
                const std::string &AUserName, const std::string &APassword, const std::string &AAppDir = {});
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

  std::string ResolveCertPath(const std::string &AFileName) const;
  const std::string &AppDir() const { return FAppDir; }
  bool IsHttps() const { return FCheckCredentials; }
  uint16_t Port() const { return FPort; }
  const std::string &IP() const { return FIP; }

  // Fill a response from a file that exists; throw when it cannot be read.
  static void ServeIcon(TEndPointResponse &AResponse, const std::string &AFileName);
  static void ServePng(TEndPointResponse &AResponse, const std::string &AFileName);
  static void ServeCss(TEndPointResponse &AResponse, const std::string &AFileName);
  static void ServeJavaScript(TEndPointResponse &AResponse, const std::string &AFileName);

  // Runs the credential check, the request log line and the verb dispatch of one
  // request; the connection threads call it, and tests may call it directly.
  void DispatchRequest(TEndPointRequest &ARequest, TEndPointResponse &AResponse);

protected:
  virtual void HandleGet(TEndPointRequest &ARequest, TEndPointResponse &AResponse) = 0;
  virtual void HandlePut(TEndPointRequest &ARequest, TEndPointResponse &AResponse) = 0;
  virtual void HandlePost(TEndPointRequest &ARequest, TEndPointResponse &AResponse) = 0;
  virtual void HandleDelete(TEndPointRequest &ARequest, TEndPointResponse &AResponse) = 0;

private:
  bool CheckCredentials(const TEndPointRequest &ARequest, TEndPointResponse &AResponse) const;

  std::string FIP;
  uint16_t FPort;
  std::string FProtocol;
  std::string FAppDir;
  std::string FCertPath, FKeyPath, FRootCertPath;
  std::string FUserName;
  std::string FPassword;
  bool FCheckCredentials = false;
  TEndPointLimits FLimits;

  struct TServer;
  std::unique_ptr<TServer> FServer;
};

namespace endpoint {
// gzip (zlib deflate, default level, window bits 31) of a byte string.
std::string GzipBytes(const std::string &ABytes);

// The folder of the running executable, without a trailing "/".
std::string ExecutableFolder();
} // namespace endpoint
