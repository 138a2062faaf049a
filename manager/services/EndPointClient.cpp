/*
 * Carries one REST request from URL text to decoded answer, blocking the calling thread
 * throughout. The constructors store the credentials and let Init choose between TLS and plain
 * HTTP; each verb then goes through Perform, which splits the URL, looks the host up, exchanges
 * the messages within the time limits and records the outcome in the response code and text.
 * Exceptions raised on the way are caught there and become code -1 with their text. The cancel
 * flag is shared with whoever set it, so another thread can end a request under way.
 */
#include "manager/services/EndPointClient.h"
#include "foundation/AsciiText.h"

#include "manager/services/HttpExchange.h"

#include "foundation/Base64.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/TextCodec.h"
#include "model/SyslogReceiver.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>

using namespace httpexchange;

namespace {

struct TTarget {
  std::string Host;   // without brackets
  std::string Port;   // decimal
  std::string Target; // "/resource..."
  std::string HostHeader;
};

// scheme://host[:port]/path, where the scheme may be missing.
TTarget SplitURL(const std::string &url, bool tls) {
  std::string rest = url;
  if (StartsWithIgnoreCaseAscii(rest, "https://"))
    rest = rest.substr(8);
  else if (StartsWithIgnoreCaseAscii(rest, "http://"))
    rest = rest.substr(7);
  // Without a slash, find gives npos and substr takes the whole rest as authority, so "host:8080"
  // has the target "/".
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  TTarget target;
  target.Target = slash == std::string::npos ? "/" : rest.substr(slash);
  // The default port follows the tls argument, not the scheme text, since an endpoint may have no
  // scheme. A port in the authority replaces it below.
  target.Port = tls ? "443" : "80";
  // A bracketed IPv6 address holds colons of its own, so the port is looked for only after the
  // bracket: "[::1]:8443" gives host "::1" and port "8443".
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos)
      throw std::runtime_error("Invalid URL: " + url);
    target.Host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':')
      target.Port = authority.substr(close + 2);
  } else {
    size_t colon = authority.rfind(':');
    target.Host = authority.substr(0, colon);
    if (colon != std::string::npos)
      target.Port = authority.substr(colon + 1);
  }
  int32_t port = 0;
  // Also rejects an empty port, as in "host:", because that text does not parse as a number.
  if (target.Host.empty() || !TUtilities::TryStrToInt(target.Port, port) || port < 1 || port > 65535)
    throw std::runtime_error("Invalid URL: " + url);
  // The authority goes out as written, with brackets and any explicit port, while Host has lost
  // both for the look-up.
  target.HostHeader = authority;
  return target;
}

// The body as text: a declared Latin character set is converted, anything else
// is taken as UTF-8 (or by its byte-order mark, or Windows-1252 when invalid).
std::string BodyText(const http::response<http::string_body> &response) {
  std::string type = LowerAscii(std::string(response[http::field::content_type]));
  size_t charset = type.find("charset=");
  if (charset != std::string::npos) {
    std::string name = type.substr(charset + 8);
    name = name.substr(0, name.find(';'));
    // A quoted name ends at its closing quote: "utf-8" in quotes is cut to the bare name. Without
    // a closing quote the rest of the text is taken.
    if (!name.empty() && name.front() == '"')
      name = name.substr(1, name.find('"', 1) - 1);
    name = TrimBlanks(name);
    if (name == "iso-8859-1" || name == "latin1" || name == "windows-1252" || name == "cp1252")
      return Windows1252ToUtf8(response.body());
    // A body declared as UTF-8 but not valid falls through to the detection below instead of being
    // returned broken.
    if (name == "utf-8" && IsValidUtf8(response.body()))
      return response.body();
  }
  return DecodeTextFile(response.body());
}

} // namespace

std::string TEndpointClient::HostOf(const std::string &endpoint) {
  try {
    // The tls argument affects only the default port, so its value does not change the host
    // returned.
    return SplitURL(endpoint, false).Host;
  } catch (const std::exception &) {
    return std::string();
  }
}

TEndpointClient::TEndpointClient(const std::string &endpoint, int32_t port, const std::string &token,
                                 const std::string &resource) {
  // Credentials must be stored before Init, which reads the token to choose the authorization
  // scheme and clears all credentials for plain HTTP.
  FToken = token;
  Init(endpoint, Format("%s:%d", endpoint, port), resource);
}

TEndpointClient::TEndpointClient(const std::string &endpoint, const std::string &token,
                                 const std::string &resource) {
  FToken = token;
  Init(endpoint, endpoint, resource);
}

TEndpointClient::TEndpointClient(const std::string &endpoint, int32_t port, const std::string &userName,
                                 const std::string &password, const std::string &resource) {
  FUserName = userName;
  FPassword = password;
  Init(endpoint, Format("%s:%d", endpoint, port), resource);
}

TEndpointClient::TEndpointClient(const std::string &endpoint, const std::string &userName,
                                 const std::string &password, const std::string &resource) {
  FUserName = userName;
  FPassword = password;
  Init(endpoint, endpoint, resource);
}

void TEndpointClient::Init(const std::string &endpoint, const std::string &endpointURL,
                           const std::string &resource) {
  FUseTLS = !StartsWithIgnoreCaseAscii(endpoint, "http://");
  // The engine checks credentials only under HTTPS; over plain HTTP none are sent.
  if (FUseTLS) {
    // A blank token selects Basic; any other token selects Bearer.
    FBasicAuth = IsBlank(FToken);
  } else {
    FToken.clear();
    FUserName.clear();
    FPassword.clear();
  }
  FEndpointURL = endpointURL;
  FFullURL = Format("%s/%s", FEndpointURL, resource);
}

void TEndpointClient::SetTimeouts(std::chrono::milliseconds connectTimeout,
                                  std::chrono::milliseconds readTimeout) {
  FConnectTimeout = connectTimeout;
  FReadTimeout = readTimeout;
}

std::string TEndpointClient::EncodePathSegment(const std::string &text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, not characters: a blank (0x20) becomes "%20" and the two UTF-8 bytes of "é"
  // become "%C3%A9". The unsigned type keeps bytes above 127 from giving a negative index into
  // hex.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void TEndpointClient::SetCancelFlag(std::shared_ptr<const std::atomic<bool>> flag) {
  FCancel = std::move(flag);
}

// Without a flag the client counts as not cancelled.
bool TEndpointClient::Cancelled() const { return FCancel && FCancel->load(); }

const char *TEndpointClient::VerbName(TVerb verb) {
  switch (verb) {
  case TVerb::Get:
    return "GET";
  case TVerb::Put:
    return "PUT";
  case TVerb::Post:
    return "POST";
  case TVerb::Delete:
    return "DELETE";
  }
  return "";
}

std::string TEndpointClient::Get() { return Perform(TVerb::Get, std::string(), true); }

void TEndpointClient::Put(const std::string &contents) { Perform(TVerb::Put, contents, false); }

std::string TEndpointClient::Post(const std::string &contents) {
  return Perform(TVerb::Post, contents, false);
}

std::string TEndpointClient::Delete() { return Perform(TVerb::Delete, std::string(), false); }

// Runs the whole request for the four verbs. failureAsBody makes a failure's text the return
// value, which only GET asks for; the others return an empty string, so their callers must look at
// the response code.
std::string TEndpointClient::Perform(TVerb verb, const std::string &body, bool failureAsBody) {
  FResponseText.clear();
  // Until a status has been read the code stays -1, so a result from an earlier request on this
  // object cannot linger.
  FResponseCode = -1;
  try {
    const TTarget target = SplitURL(FFullURL, FUseTLS);
    // Checked before the resolver sees the host, so a refused one causes no look-up.
    if (const TReceiverHostFault fault = NumericHostFault(target.Host); fault != TReceiverHostFault::None)
      throw std::runtime_error(Format("Host %s refused: %s", target.Host, ReceiverHostFaultText(fault)));
    if (Cancelled())
      throw TRequestFailed("Request cancelled");
    asio::io_context ioc;

    tcp::resolver resolver(ioc);
    beast::error_code ec;
    tcp::resolver::results_type endpoints;
    // The handler writes to this function's locals by reference, and stopping the context ends its
    // run as soon as the look-up has finished.
    resolver.async_resolve(target.Host, target.Port,
                           [&](const beast::error_code &e, tcp::resolver::results_type results) {
                             ec = e;
                             endpoints = std::move(results);
                             ioc.stop();
                           });
    // A plain pointer is enough here, as the FCancel member keeps the flag alive during the call.
    const std::atomic<bool> *cancel = FCancel.get();
    Check(ec,
          RunWithDeadline(
              ioc, FConnectTimeout, [&] { resolver.cancel(); }, cancel),
          "Name look-up");

    TRequest request;
    switch (verb) {
    case TVerb::Get:
      request.method(http::verb::get);
      break;
    case TVerb::Put:
      request.method(http::verb::put);
      break;
    case TVerb::Post:
      request.method(http::verb::post);
      break;
    case TVerb::Delete:
      request.method(http::verb::delete_);
      break;
    }
    request.target(target.Target);
    request.version(11);
    request.set(http::field::host, target.HostHeader);
    request.set(http::field::user_agent, "QuendrelManager");
    request.set(http::field::accept, "*/*");
    // Each request uses a connection of its own, so the server is told not to keep it open.
    request.set(http::field::connection, "close");
    if (FUseTLS) {
      if (FBasicAuth)
        request.set(http::field::authorization, "Basic " + EncodeBase64(FUserName + ":" + FPassword));
      else
        request.set(http::field::authorization, "Bearer " + FToken);
    }
    if (verb == TVerb::Put || verb == TVerb::Post) {
      request.set(http::field::content_type, "application/json");
      request.body() = body;
    }
    // Derives Content-Length from the method and body, so it has to come after both are set.
    request.prepare_payload();

    TParser parser;
    // Allows answers up to 268,435,456 bytes (256 MiB), well above the parser's default for
    // responses. A longer body is an error and ends as a failed request.
    parser.body_limit(256u * 1024u * 1024u);
    const TLimits limits{FConnectTimeout, FReadTimeout, cancel};
    if (FUseTLS)
      ExchangeTls(ioc, endpoints, target.Host, request, parser, limits);
    else
      ExchangePlain(ioc, endpoints, request, parser, limits);

    const auto &response = parser.get();
    FResponseCode = static_cast<int32_t>(response.result_int());
    // The version is held as one number, so 11 prints as "HTTP/1.1" through the division and the
    // remainder.
    FResponseText = Format("HTTP/%d.%d %d %s", response.version() / 10, response.version() % 10,
                           FResponseCode, std::string(response.reason()));
    // An error status is a failed request like any other: GET gives its status
    // line, the other verbs nothing.
    if (FResponseCode < 200 || FResponseCode > 299)
      return failureAsBody ? FResponseText : std::string();
    // Still inside the try block: if the conversion raises, the status already stored is replaced
    // by -1 and the exception's text.
    return BodyText(response);
  } catch (const std::exception &e) {
    FResponseCode = -1;
    FResponseText = e.what();
  } catch (...) {
    FResponseCode = -1;
    FResponseText = "Request failed";
  }
  return failureAsBody ? FResponseText : std::string();
}
