#pragma once
// The manager's one HTTP client: one object per request to the engine's REST
// endpoint (or to the update site). It never raises: every failure ends in
// ResponseCode and ResponseText (-1 and the failure's text when no answer came),
// and the caller decides what to log or show. A request blocks the thread that
// makes it: the windows make theirs through TEndpointCall (EndPointCall.h).
//
// An endpoint whose first seven characters are "http://" (any case) is spoken to
// in plain HTTP, without credentials; any other endpoint (https:// or no scheme)
// through TLS 1.2 only, verifying the server's certificate chain and host name
// against the system's trust store and the CA file named by $QUENDREL_CA_FILE.
// Under TLS the request carries HTTP Basic credentials (user name and password)
// or, when a token is given, "Authorization: Bearer <token>".
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TEndpointClient {
public:
  // The resource is a path relative to the endpoint ("Config", "MessageSet",
  // "doc/log?textOnly", "Batch/" + EncodePathSegment(name)); FullURL is
  // endpoint[:port] + "/" + resource.
  TEndpointClient(const std::string &endpoint, int32_t port, const std::string &token,
                  const std::string &resource);
  TEndpointClient(const std::string &endpoint, const std::string &token, const std::string &resource);
  TEndpointClient(const std::string &endpoint, int32_t port, const std::string &userName,
                  const std::string &password, const std::string &resource);
  TEndpointClient(const std::string &endpoint, const std::string &userName, const std::string &password,
                  const std::string &resource);

  // A request fails when no answer comes or the answer's status is not 2xx.
  // GET: the response body; after a failure, its text (the status line when
  // the server answered with an error status).
  std::string Get();
  // PUT: the response body is discarded.
  void Put(const std::string &contents);
  // POST: the response body; empty after a failure.
  std::string Post(const std::string &contents);
  // DELETE: the response body; empty after a failure.
  std::string Delete();

  enum class TVerb { Get, Put, Post, Delete };
  static const char *VerbName(TVerb verb);

  // While the flag is set every request ends at once (or, when one is under
  // way, within a moment) with code -1 and "Request cancelled". Copies of the
  // client share the flag.
  void SetCancelFlag(std::shared_ptr<const std::atomic<bool>> flag);
  bool Cancelled() const;

  int32_t ResponseCode() const { return FResponseCode; }
  int32_t StatusCode() const { return FResponseCode; }
  // The response's status line ("HTTP/1.1 404 Not Found"), or the failure's text.
  const std::string &ResponseText() const { return FResponseText; }
  const std::string &StatusText() const { return FResponseText; }
  const std::string &FullURL() const { return FFullURL; }
  bool UsesTLS() const { return FUseTLS; }

  // Time allowed for name look-up, connection and TLS handshake, and for sending
  // the request and reading the whole answer.
  static constexpr std::chrono::milliseconds DefaultConnectTimeout{10000};
  static constexpr std::chrono::milliseconds DefaultReadTimeout{60000};
  void SetTimeouts(std::chrono::milliseconds connectTimeout, std::chrono::milliseconds readTimeout);

  // Percent-encodes a text as one path segment (everything but unreserved
  // characters), so a batch name with a blank, '/', '?' or '#' stays one name.
  static std::string EncodePathSegment(const std::string &text);
  // The host an endpoint text names (with or without scheme, port and path),
  // as a request looks it up; empty when the text names none. A request to a
  // host the look-up would read as another address than it shows
  // (NumericHostFault, model/SyslogReceiver.h) fails without a look-up.
  static std::string HostOf(const std::string &endpoint);

private:
  void Init(const std::string &endpoint, const std::string &endpointURL, const std::string &resource);
  std::string Perform(TVerb verb, const std::string &body, bool failureAsBody);

  std::string FEndpointURL;
  std::string FFullURL;
  int32_t FResponseCode = 0;
  std::string FResponseText;
  bool FUseTLS = false;
  std::string FUserName;
  std::string FPassword;
  std::string FToken;
  bool FBasicAuth = false;
  std::chrono::milliseconds FConnectTimeout = DefaultConnectTimeout;
  std::chrono::milliseconds FReadTimeout = DefaultReadTimeout;
  std::shared_ptr<const std::atomic<bool>> FCancel;
};
