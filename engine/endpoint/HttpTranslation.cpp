/*
 * Carries HTTP messages between Beast and the endpoint's own types in both directions. On the way
 * in, BuildRequest cuts the target down with OriginForm, splits and decodes path and query,
 * gathers the headers that CheckOrigin judges, and lets ReadAuthorization settle the result. On
 * the way out, BuildResponse fixes status, body and content type in that order, since a realm
 * replaces all three. No state is kept between calls, but both builders empty what they are given,
 * so a message can go through only once.
 */
#include "engine/endpoint/HttpTranslation.h"

#include "engine/endpoint/RequestText.h"
#include "foundation/Base64.h"
#include "foundation/platform/TextCodec.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>

namespace http = boost::beast::http;

namespace endpoint {

namespace {

// Basic credentials may carry blanks and tabs inside their Base64.
bool DecodeCredentials(const std::string &in, std::string &out) {
  // Blanks are dropped wherever they stand, so "dXNl cjpw" decodes like "dXNlcjpw", to "user:p".
  std::string s;
  for (char c : in)
    if (c != ' ' && c != '\t')
      s.push_back(c);
  return DecodeBase64(s, out);
}

} // namespace

std::string DefaultReason(int AStatus) {
  return std::string(http::obsolete_reason(static_cast<http::status>(AStatus)));
}

std::string OriginForm(std::string_view ATarget) {
  if (ATarget.empty() || ATarget.front() == '/')
    return std::string(ATarget);
  size_t scheme = ATarget.find("://");
  // Text without "://", such as "*", passes through unchanged.
  if (scheme == std::string_view::npos)
    return std::string(ATarget);
  size_t cut = ATarget.find_first_of("/?", scheme + 3);
  if (cut == std::string_view::npos)
    return "/";
  return ATarget[cut] == '?' ? "/" + std::string(ATarget.substr(cut)) : std::string(ATarget.substr(cut));
}

bool TargetAuthority(std::string_view ATarget, std::string &AAuthority) {
  if (ATarget.empty() || ATarget.front() == '/')
    return false;
  const size_t scheme = ATarget.find("://");
  if (scheme == std::string_view::npos)
    return false;
  const size_t start = scheme + 3;
  const size_t end = ATarget.find_first_of("/?#", start);
  AAuthority = std::string(ATarget.substr(start, end == std::string_view::npos ? end : end - start));
  return true;
}

bool ReadAuthorization(std::string_view AValue, TEndPointRequest &ARequest) {
  std::string value(AValue);
  std::string scheme = value.substr(0, value.find(' '));
  if (!EqualsIgnoreCaseAscii(scheme, "Basic"))
    return false;
  std::string decoded;
  // A value of just "Basic" has no blank, so the scheme is the whole value; the size test keeps
  // substr from starting past its end, which would throw.
  std::string rest = value.size() > scheme.size() ? value.substr(scheme.size() + 1) : std::string();
  // A failed decode still returns true: false is kept for another scheme, and the request goes on
  // without credentials.
  if (DecodeCredentials(TrimBlanks(rest), decoded)) {
    // Only the first colon separates, so "user:a:b" gives the password "a:b". Without a colon the
    // whole text is the user name and the password is empty.
    size_t colon = decoded.find(':');
    ARequest.HasCredentials = true;
    ARequest.UserName = decoded.substr(0, colon);
    ARequest.Password = colon == std::string::npos ? std::string() : decoded.substr(colon + 1);
  }
  return true;
}

bool BuildRequest(THttpRequest &AHttp, const std::string &ARemoteAddress, TEndPointRequest &ARequest) {
  ARequest.Verb = std::string(AHttp.method_string());
  const std::string target = OriginForm(std::string_view(AHttp.target().data(), AHttp.target().size()));
  // The target is split before it is decoded, so an escaped "%3F" stays in the path and "%26"
  // stays inside its query item.
  size_t q = target.find('?');
  ARequest.RawPath = target.substr(0, q);
  ARequest.Path = PercentDecode(ARequest.RawPath);
  if (q != std::string::npos) {
    std::string query = target.substr(q + 1);
    for (auto &item : SplitSegments(query, '&'))
      ARequest.QueryItems.push_back(PercentDecode(item));
  }
  ARequest.Version = AHttp.version();
  // Read from the raw target again, because OriginForm has already dropped the authority.
  ARequest.AbsoluteTarget = TargetAuthority(std::string_view(AHttp.target().data(), AHttp.target().size()),
                                            ARequest.TargetAuthority);
  // Every Host and Origin line is kept, not just the first, because CheckOrigin refuses a request
  // by their number.
  ARequest.Hosts.clear();
  for (auto [it, end] = AHttp.equal_range(http::field::host); it != end; ++it)
    ARequest.Hosts.emplace_back(it->value());
  ARequest.Origins.clear();
  for (auto [it, end] = AHttp.equal_range(http::field::origin); it != end; ++it)
    ARequest.Origins.emplace_back(it->value());
  ARequest.HasBody = AHttp.find(http::field::content_length) != AHttp.end() || AHttp.chunked();
  ARequest.Body = std::move(AHttp.body());
  ARequest.RemoteAddress = ARemoteAddress;
  // Comes last, so the other fields are filled even when the scheme is refused.
  auto auth = AHttp.find(http::field::authorization);
  if (auth == AHttp.end())
    return true;
  return ReadAuthorization(std::string_view(auth->value().data(), auth->value().size()), ARequest);
}

void RefuseScheme(TEndPointResponse &AResponse) {
  AResponse.Status = 401;
  AResponse.StatusText = DefaultReason(401);
  AResponse.SetText("<HTML><BODY><B>401 " + AResponse.StatusText + "</B></BODY></HTML>");
}

THttpResponse BuildResponse(const TEndPointRequest &ARequest, TEndPointResponse &AResponse, unsigned AVersion,
                            bool AKeepAlive) {
  TEndPointResponse &r = AResponse;
  THttpResponse res;
  res.version(AVersion);
  std::string body;
  // Taken out first, so that the challenge below can discard the resource's type and its page
  // falls back to the HTML default.
  std::string contentType = std::move(r.ContentType);
  r.ContentType.clear();
  if (!r.AuthRealm.empty()) {
    r.Status = 401;
    if (r.StatusText.empty())
      r.StatusText = DefaultReason(401);
    res.set(http::field::www_authenticate, "Basic realm=\"" + SafeReasonPhrase(r.AuthRealm) + "\"");
    r.SetText("<HTML><BODY><B>" + std::to_string(r.Status) + " " + r.StatusText + "</B></BODY></HTML>");
    contentType.clear();
  }
  res.result(static_cast<unsigned>(r.Status));
  res.reason(SafeReasonPhrase(r.StatusText.empty() ? DefaultReason(r.Status) : r.StatusText));
  if (r.HasText()) {
    const bool utf8 = EqualsIgnoreCaseAscii(r.CharSet, "utf-8");
    body = r.TakeBody();
    // Plain ASCII reads the same in either character set: it goes out as it is.
    if (!utf8 && !IsAscii(body))
      body = NarrowToWire(body);
    if (contentType.empty())
      contentType = "text/html; charset=ISO-8859-1";
    else if (!r.CharSet.empty())
      contentType += "; charset=" + r.CharSet;
  } else if (r.HasStream()) {
    // Stream bytes go out unconverted; the character set is only announced, and only beside a
    // type.
    body = r.TakeBody();
    if (!contentType.empty() && !r.CharSet.empty())
      contentType += "; charset=" + r.CharSet;
  }
  if (!contentType.empty())
    res.set(http::field::content_type, SafeReasonPhrase(contentType));
  if (!r.ContentEncoding.empty())
    res.set(http::field::content_encoding, SafeReasonPhrase(r.ContentEncoding));
  res.set(http::field::server, "Quendrel");
  if (ARequest.Verb == "HEAD")
    body.clear();
  // Measured before the move, which leaves the string without its text.
  const size_t length = body.size();
  res.body() = std::move(body);
  res.content_length(length);
  res.keep_alive(AKeepAlive);
  return res;
}

} // namespace endpoint
