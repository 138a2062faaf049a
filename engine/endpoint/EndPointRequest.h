#pragma once
// One request and one answer as the endpoint's resource handlers see them, free
// of any HTTP library.
#include <string>
#include <vector>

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
  unsigned Version = 11;            // HTTP version times ten
  std::vector<std::string> Hosts;   // the values of every Host header
  std::vector<std::string> Origins; // the values of every Origin header
  // The target was in absolute form ("http://host:port/path"): its authority
  // names the host the request is for, and any Host header is not looked at for it.
  bool AbsoluteTarget = false;
  std::string TargetAuthority;
  bool Admitted = false; // the checks of the header section (origin, credentials) passed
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
  // Hands the body over (to the HTTP answer); what stays behind is empty.
  std::string TakeBody() {
    std::string body;
    body.swap(FBody);
    return body;
  }

private:
  enum { None, Text, Stream } FKind = None;
  std::string FBody;
};
