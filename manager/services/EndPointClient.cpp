#include "manager/services/EndPointClient.h"

#include "foundation/Base64.h"
#include "foundation/Format.h"
#include "foundation/TlsClientPolicy.h"
#include "foundation/Utilities.h"
#include "foundation/platform/TextCodec.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace {

bool StartsWithNoCase(const std::string &text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         TUtilities::SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

struct TTarget {
  std::string Host;   // without brackets
  std::string Port;   // decimal
  std::string Target; // "/resource..."
  std::string HostHeader;
};

// scheme://host[:port]/path, where the scheme may be missing.
TTarget SplitURL(const std::string &url, bool tls) {
  std::string rest = url;
  if (StartsWithNoCase(rest, "https://"))
    rest = rest.substr(8);
  else if (StartsWithNoCase(rest, "http://"))
    rest = rest.substr(7);
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  TTarget target;
  target.Target = slash == std::string::npos ? "/" : rest.substr(slash);
  target.Port = tls ? "443" : "80";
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
  if (target.Host.empty() || !TUtilities::TryStrToInt(target.Port, port) || port < 1 || port > 65535)
    throw std::runtime_error("Invalid URL: " + url);
  target.HostHeader = authority;
  return target;
}

// Runs the io_context until the operation started before has finished; the
// timer cancels it when the deadline passes first.
template <class Cancel>
void RunWithDeadline(asio::io_context &ioc, std::chrono::milliseconds limit, Cancel cancel, bool &timedOut) {
  asio::steady_timer timer(ioc, limit);
  timedOut = false;
  bool finished = false;
  timer.async_wait([&](const beast::error_code &ec) {
    if (!ec && !finished) {
      timedOut = true;
      cancel();
    }
  });
  ioc.restart();
  // The operation's handler stops the context, so run() returns once it is done.
  ioc.run();
  // The timer may have expired at the same moment; its handler must run now,
  // while what it refers to still exists, and not in the next step's run().
  finished = true;
  timer.cancel();
  ioc.restart();
  ioc.poll();
}

// The body as text: a declared Latin character set is converted, anything else
// is taken as UTF-8 (or by its byte-order mark, or Windows-1252 when invalid).
std::string BodyText(const http::response<http::string_body> &response) {
  std::string type = TUtilities::LowerCase(std::string(response[http::field::content_type]));
  size_t charset = type.find("charset=");
  if (charset != std::string::npos) {
    std::string name = type.substr(charset + 8);
    name = name.substr(0, name.find(';'));
    if (!name.empty() && name.front() == '"')
      name = name.substr(1, name.find('"', 1) - 1);
    name = TUtilities::Trim(name);
    if (name == "iso-8859-1" || name == "latin1" || name == "windows-1252" || name == "cp1252")
      return Windows1252ToUtf8(response.body());
    if (name == "utf-8" && IsValidUtf8(response.body()))
      return response.body();
  }
  return DecodeTextFile(response.body());
}

class TRequestFailed : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

void Check(const beast::error_code &ec, bool timedOut, const char *what) {
  if (timedOut)
    throw TRequestFailed(Format("%s timed out", what));
  if (ec)
    throw TRequestFailed(ec.message());
}

// Runs the operation started before; past the limit the socket is closed,
// which ends the operation with an error.
template <class Socket>
void RunOrClose(asio::io_context &ioc, std::chrono::milliseconds limit, Socket &socket, bool &timedOut) {
  RunWithDeadline(
      ioc, limit,
      [&] {
        beast::error_code ignored;
        socket.close(ignored);
      },
      timedOut);
}

// Connects the socket to the first of the endpoints that answers, within the limit.
void ConnectWithin(asio::io_context &ioc, tcp::socket &socket, const tcp::resolver::results_type &endpoints,
                   std::chrono::milliseconds limit) {
  beast::error_code ec;
  bool timedOut = false;
  asio::async_connect(socket, endpoints, [&](const beast::error_code &e, const tcp::endpoint &) {
    ec = e;
    ioc.stop();
  });
  RunOrClose(ioc, limit, socket, timedOut);
  Check(ec, timedOut, "Connecting");
}

} // namespace

TEndpointClient::TEndpointClient(const std::string &endpoint, int32_t port, const std::string &token,
                                 const std::string &resource) {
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
  FUseTLS = !StartsWithNoCase(endpoint, "http://");
  // The engine checks credentials only under HTTPS; over plain HTTP none are sent.
  if (FUseTLS) {
    FBasicAuth = TUtilities::IsBlank(FToken);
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

std::string TEndpointClient::Get() { return Perform(TVerb::Get, std::string(), true); }

void TEndpointClient::Put(const std::string &contents) { Perform(TVerb::Put, contents, false); }

std::string TEndpointClient::Post(const std::string &contents) {
  return Perform(TVerb::Post, contents, false);
}

std::string TEndpointClient::Delete() { return Perform(TVerb::Delete, std::string(), false); }

std::string TEndpointClient::Perform(TVerb verb, const std::string &body, bool failureAsBody) {
  FResponseText.clear();
  FResponseCode = -1;
  try {
    const TTarget target = SplitURL(FFullURL, FUseTLS);
    asio::io_context ioc;
    bool timedOut = false;

    tcp::resolver resolver(ioc);
    beast::error_code ec;
    tcp::resolver::results_type endpoints;
    resolver.async_resolve(target.Host, target.Port,
                           [&](const beast::error_code &e, tcp::resolver::results_type results) {
                             ec = e;
                             endpoints = std::move(results);
                             ioc.stop();
                           });
    RunWithDeadline(
        ioc, FConnectTimeout, [&] { resolver.cancel(); }, timedOut);
    Check(ec, timedOut, "Name look-up");

    http::request<http::string_body> request;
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
    request.prepare_payload();

    http::response_parser<http::string_body> parser;
    parser.body_limit(256u * 1024u * 1024u);
    beast::flat_buffer buffer;

    auto exchange = [&](auto &stream, auto &lowest) {
      // Send the request and read the whole answer within the read time-out.
      http::async_write(stream, request, [&](const beast::error_code &e, std::size_t) {
        ec = e;
        if (e) {
          ioc.stop();
          return;
        }
        http::async_read(stream, buffer, parser, [&](const beast::error_code &e2, std::size_t) {
          ec = e2;
          ioc.stop();
        });
      });
      RunOrClose(ioc, FReadTimeout, lowest.socket(), timedOut);
      Check(ec, timedOut, "Reading the answer");
    };

    if (!FUseTLS) {
      beast::tcp_stream stream(ioc);
      ConnectWithin(ioc, stream.socket(), endpoints, FConnectTimeout);
      exchange(stream, stream);
      beast::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    } else {
      ssl::context context(ssl::context::tls_client);
      SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
      SSL_CTX_set_max_proto_version(context.native_handle(), TLS1_2_VERSION);
      ApplyClientTrust(context.native_handle()); // an unreadable CA file only trusts less

      beast::ssl_stream<beast::tcp_stream> stream(ioc, context);
      SSL *handle = stream.native_handle();
      ExpectPeerName(handle, target.Host);

      auto &lowest = beast::get_lowest_layer(stream);
      ConnectWithin(ioc, lowest.socket(), endpoints, FConnectTimeout);

      stream.async_handshake(ssl::stream_base::client, [&](const beast::error_code &e) {
        ec = e;
        ioc.stop();
      });
      RunOrClose(ioc, FConnectTimeout, lowest.socket(), timedOut);
      if (ec && SSL_get_verify_result(handle) != X509_V_OK)
        throw TRequestFailed(
            Format("TLS handshake failed: certificate verify failed (%s)",
                   std::string(X509_verify_cert_error_string(SSL_get_verify_result(handle)))));
      Check(ec, timedOut, "TLS handshake");

      exchange(stream, lowest);
      // A polite close; the answer is complete whatever the server does now.
      stream.async_shutdown([&](const beast::error_code &) { ioc.stop(); });
      RunOrClose(ioc, std::chrono::milliseconds(1000), lowest.socket(), timedOut);
    }

    const auto &response = parser.get();
    FResponseCode = static_cast<int32_t>(response.result_int());
    FResponseText = Format("HTTP/%d.%d %d %s", response.version() / 10, response.version() % 10,
                           FResponseCode, std::string(response.reason()));
    // An error status is a failed request like any other: GET gives its status
    // line, the other verbs nothing.
    if (FResponseCode < 200 || FResponseCode > 299)
      return failureAsBody ? FResponseText : std::string();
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
