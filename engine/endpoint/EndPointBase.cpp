#include "engine/endpoint/EndPointBase.h"

#include "engine/endpoint/RequestText.h"
#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/platform/TextCodec.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
namespace fs = std::filesystem;

namespace endpoint {

std::string ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec)
    return ".";
  std::string dir = exe.parent_path().string();
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  return dir;
}

std::string GzipBytes(const std::string &ABytes) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib: deflateInit2 failed");
  std::string out;
  out.resize(deflateBound(&zs, static_cast<uLong>(ABytes.size())) + 32);
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(ABytes.data()));
  zs.avail_in = static_cast<uInt>(ABytes.size());
  zs.next_out = reinterpret_cast<Bytef *>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END)
    throw std::runtime_error("zlib: deflate failed");
  out.resize(zs.total_out);
  return out;
}

} // namespace endpoint

using namespace endpoint;

TEndPointLimits TEndPointLimits::FromEnvironment() {
  TEndPointLimits l;
  auto read = [](const char *name, auto &field) {
    const char *v = std::getenv(name);
    if (!v || !*v)
      return;
    using TField = std::remove_reference_t<decltype(field)>;
    if (*v < '0' || *v > '9')
      return;
    char *end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(v, &end, 10);
    // A number the field cannot hold would wrap (an idle time-out turned
    // negative cuts every connection at once): keep the default instead.
    if (errno == 0 && end && *end == '\0' && n > 0 &&
        n <= static_cast<unsigned long long>(std::numeric_limits<TField>::max()))
      field = static_cast<TField>(n);
  };
  read("QUENDREL_HTTP_MAX_HEADER_BYTES", l.MaxHeaderBytes);
  read("QUENDREL_HTTP_MAX_BODY_BYTES", l.MaxBodyBytes);
  read("QUENDREL_HTTP_IDLE_SECONDS", l.IdleTimeoutSeconds);
  read("QUENDREL_HTTP_MAX_CONNECTIONS", l.MaxConnections);
  return l;
}

namespace {

using Clock = std::chrono::steady_clock;

// One accepted connection. The watchdog shuts the socket down when a read or a
// write runs past its deadline, which wakes the blocked thread; Fd is cleared
// under the server's lock before the socket is closed, so the watchdog never
// touches a descriptor that has been reused.
struct TConnection {
  std::thread Thread;
  int Fd = -1;
  bool Armed = false;
  // Between reading a request and writing its answer: a stop lets the answer go
  // out (a reconfiguration answers the request that asked for it) and ends the
  // connection afterwards.
  bool Busy = false;
  Clock::time_point Deadline;
  std::atomic<bool> Done{false};
};

std::string DefaultReason(int status) {
  return std::string(http::obsolete_reason(static_cast<http::status>(status)));
}

// Base64 of Basic credentials; false when the text is not Base64.
bool DecodeBase64(const std::string &in, std::string &out) {
  std::string s;
  for (char c : in)
    if (c != ' ' && c != '\t')
      s.push_back(c);
  if (s.empty()) {
    out.clear();
    return true;
  }
  if (s.size() % 4 != 0)
    return false;
  std::string buf(s.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(buf.data()),
                          reinterpret_cast<const unsigned char *>(s.data()), static_cast<int>(s.size()));
  if (n < 0)
    return false;
  size_t pad = 0;
  if (s.size() >= 1 && s[s.size() - 1] == '=')
    ++pad;
  if (s.size() >= 2 && s[s.size() - 2] == '=')
    ++pad;
  buf.resize(static_cast<size_t>(n) - pad);
  out = buf;
  return true;
}

// Compares two secrets in time that depends on neither their contents nor where
// they first differ: both are hashed, and the digests compared with CRYPTO_memcmp.
bool ConstantTimeEquals(const std::string &a, const std::string &b) {
  unsigned char da[SHA256_DIGEST_LENGTH], db[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char *>(a.data()), a.size(), da);
  SHA256(reinterpret_cast<const unsigned char *>(b.data()), b.size(), db);
  return CRYPTO_memcmp(da, db, sizeof da) == 0 && a.size() == b.size();
}

bool IsLoopbackAddress(const std::string &ip) {
  boost::system::error_code ec;
  auto addr = asio::ip::make_address(ip, ec);
  return !ec && addr.is_loopback();
}

} // namespace

struct TEndPointBase::TServer {
  TEndPointBase &Owner;
  TEndPointLimits Limits;
  asio::io_context Io;
  tcp::acceptor Acceptor{Io};
  std::unique_ptr<ssl::context> Tls;
  std::thread Listener;
  std::thread Watchdog;
  std::mutex Mutex; // guards Connections and each connection's Fd/Armed/Deadline
  std::condition_variable WatchdogWake;
  std::list<std::shared_ptr<TConnection>> Connections;
  std::atomic<bool> Stopping{false};
  std::atomic<bool> Active{false};

  explicit TServer(TEndPointBase &owner) : Owner(owner) {}

  void Arm(TConnection &c) {
    std::lock_guard<std::mutex> g(Mutex);
    c.Armed = true;
    c.Deadline = Clock::now() + std::chrono::seconds(Limits.IdleTimeoutSeconds);
  }
  void Disarm(TConnection &c) {
    std::lock_guard<std::mutex> g(Mutex);
    c.Armed = false;
  }
  // Waiting for the next request; false once the endpoint is stopping.
  bool BeginRead(TConnection &c) {
    std::lock_guard<std::mutex> g(Mutex);
    if (Stopping)
      return false;
    c.Busy = false;
    c.Armed = true;
    c.Deadline = Clock::now() + std::chrono::seconds(Limits.IdleTimeoutSeconds);
    return true;
  }
  void BeginWork(TConnection &c) {
    std::lock_guard<std::mutex> g(Mutex);
    c.Busy = true;
    c.Armed = false;
  }

  void WatchdogLoop() {
    std::unique_lock<std::mutex> lk(Mutex);
    while (!Stopping) {
      WatchdogWake.wait_for(lk, std::chrono::milliseconds(250));
      auto now = Clock::now();
      for (auto &c : Connections)
        if (c->Armed && c->Fd >= 0 && now >= c->Deadline) {
          ::shutdown(c->Fd, SHUT_RDWR);
          c->Armed = false;
        }
    }
  }

  void ReapFinished() {
    std::list<std::shared_ptr<TConnection>> done;
    {
      std::lock_guard<std::mutex> g(Mutex);
      for (auto it = Connections.begin(); it != Connections.end();) {
        if ((*it)->Done) {
          done.push_back(*it);
          it = Connections.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto &c : done)
      if (c->Thread.joinable())
        c->Thread.join();
  }

  size_t ActiveCount() {
    std::lock_guard<std::mutex> g(Mutex);
    return Connections.size();
  }

  // A connection beyond the cap gets a short 503 without blocking the listener.
  static void RefuseBusy(tcp::socket &sock) {
    boost::system::error_code ec;
    sock.non_blocking(true, ec);
    static const char busy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(sock.native_handle(), busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    sock.shutdown(tcp::socket::shutdown_both, ec);
    sock.close(ec);
  }

  void ListenLoop() {
    while (!Stopping) {
      tcp::socket sock(Io);
      boost::system::error_code ec;
      Acceptor.accept(sock, ec);
      if (Stopping)
        break;
      if (ec) {
        // Out of descriptors and the like: back off a little instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      ReapFinished();
      if (ActiveCount() >= static_cast<size_t>(std::max(1, Limits.MaxConnections))) {
        RefuseBusy(sock);
        continue;
      }
      auto conn = std::make_shared<TConnection>();
      conn->Fd = sock.native_handle();
      {
        std::lock_guard<std::mutex> g(Mutex);
        Connections.push_back(conn);
      }
      conn->Thread = std::thread([this, conn, s = std::move(sock)]() mutable { Serve(conn, std::move(s)); });
    }
  }

  void Serve(std::shared_ptr<TConnection> conn, tcp::socket sock) {
    boost::system::error_code ec;
    std::string remote;
    auto ep = sock.remote_endpoint(ec);
    if (!ec)
      remote = ep.address().to_string();
    try {
      if (Tls) {
        ssl::stream<tcp::socket &> stream(sock, *Tls);
        Arm(*conn);
        stream.handshake(ssl::stream_base::server, ec);
        Disarm(*conn);
        if (!ec) {
          Session(*conn, stream, remote);
          Arm(*conn);
          stream.shutdown(ec);
          Disarm(*conn);
        }
      } else {
        Session(*conn, sock, remote);
      }
    } catch (const std::exception &e) {
      LogError(Format("[EndPoint] Connection from %s ended: %s", remote, EscapeForLog(e.what())));
    } catch (...) {
    }
    {
      std::lock_guard<std::mutex> g(Mutex);
      conn->Fd = -1;
      conn->Armed = false;
    }
    sock.shutdown(tcp::socket::shutdown_both, ec);
    sock.close(ec);
    conn->Done = true;
  }

  template <class Stream>
  void WriteSimple(TConnection &conn, Stream &stream, http::status status, unsigned version) {
    http::response<http::string_body> res{status, version};
    res.set(http::field::connection, "close");
    res.content_length(0);
    boost::system::error_code ec;
    Arm(conn);
    http::write(stream, res, ec);
    Disarm(conn);
  }

  template <class Stream> void Session(TConnection &conn, Stream &stream, const std::string &remote) {
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(std::min<size_t>(Limits.MaxHeaderBytes, 0xFFFFFFFFu)));
      parser.body_limit(Limits.MaxBodyBytes);
      boost::system::error_code ec;
      if (!BeginRead(conn))
        return;
      http::read_header(stream, buffer, parser, ec);
      if (!ec) {
        auto &hdr = parser.get();
        auto expect = hdr[http::field::expect];
        if (EqualsIgnoreCaseAscii(std::string(expect), "100-continue")) {
          if (parser.content_length() && *parser.content_length() > Limits.MaxBodyBytes) {
            ec = http::error::body_limit;
          } else {
            http::response<http::empty_body> cont{http::status::continue_, hdr.version()};
            http::write(stream, cont, ec);
          }
        }
        if (!ec && !parser.is_done())
          http::read(stream, buffer, parser, ec);
      }
      BeginWork(conn);
      if (ec == http::error::body_limit || ec == http::error::header_limit ||
          ec == http::error::buffer_overflow) {
        LogError(Format("[EndPoint] Request from %s refused: %s", remote, ec.message()));
        WriteSimple(conn, stream, http::status::payload_too_large, 11);
        return;
      }
      if (ec) {
        // A malformed request gets a 400; a closed, reset or timed-out connection just ends.
        if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
          WriteSimple(conn, stream, http::status::bad_request, 11);
        return;
      }
      http::request<http::string_body> req = parser.release();
      bool keepAlive = req.keep_alive();

      TEndPointRequest request;
      request.Verb = std::string(req.method_string());
      std::string target = OriginForm(std::string(req.target()));
      size_t q = target.find('?');
      request.RawPath = target.substr(0, q);
      request.Path = PercentDecode(request.RawPath);
      if (q != std::string::npos) {
        std::string query = target.substr(q + 1);
        for (auto &item : SplitSegmentsAt(query, '&'))
          request.QueryItems.push_back(PercentDecode(item));
      }
      request.HasBody = req.find(http::field::content_length) != req.end() || req.chunked();
      request.Body = std::move(req.body());
      request.RemoteAddress = remote;
      auto auth = req.find(http::field::authorization);
      TEndPointResponse response;
      bool authSchemeRefused = false;
      if (auth != req.end()) {
        std::string value(auth->value());
        std::string scheme = value.substr(0, value.find(' '));
        if (EqualsIgnoreCaseAscii(scheme, "Basic")) {
          std::string decoded;
          std::string rest = value.size() > scheme.size() ? value.substr(scheme.size() + 1) : std::string();
          if (DecodeBase64(TrimBlanks(rest), decoded)) {
            size_t colon = decoded.find(':');
            request.HasCredentials = true;
            request.UserName = decoded.substr(0, colon);
            request.Password = colon == std::string::npos ? std::string() : decoded.substr(colon + 1);
          }
        } else {
          authSchemeRefused = true;
        }
      }
      if (authSchemeRefused) {
        response.Status = 401;
        response.StatusText = DefaultReason(401);
        response.SetText("<HTML><BODY><B>401 " + response.StatusText + "</B></BODY></HTML>");
      } else {
        Owner.DispatchRequest(request, response);
      }

      auto res = BuildResponse(request, response, req.version(), keepAlive);
      Arm(conn);
      http::write(stream, res, ec);
      Disarm(conn);
      if (ec || !keepAlive || Stopping)
        return;
    }
  }

  // A request may name its target in absolute form ("http://host:port/path?query",
  // as proxies send it); the resources see only the path and the query.
  static std::string OriginForm(const std::string &target) {
    if (target.empty() || target.front() == '/')
      return target;
    size_t scheme = target.find("://");
    if (scheme == std::string::npos)
      return target;
    size_t cut = target.find_first_of("/?", scheme + 3);
    if (cut == std::string::npos)
      return "/";
    return target[cut] == '?' ? "/" + target.substr(cut) : target.substr(cut);
  }

  static std::vector<std::string> SplitSegmentsAt(const std::string &text, char sep) {
    std::vector<std::string> out;
    if (text.empty())
      return out;
    size_t start = 0;
    for (;;) {
      size_t p = text.find(sep, start);
      out.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
      if (p == std::string::npos)
        return out;
      start = p + 1;
    }
  }

  static http::response<http::string_body>
  BuildResponse(const TEndPointRequest &request, TEndPointResponse &r, unsigned version, bool keepAlive) {
    http::response<http::string_body> res;
    res.version(version);
    std::string body;
    std::string contentType = r.ContentType;
    if (!r.AuthRealm.empty()) {
      r.Status = 401;
      if (r.StatusText.empty())
        r.StatusText = DefaultReason(401);
      res.set(http::field::www_authenticate, "Basic realm=\"" + SafeReasonPhrase(r.AuthRealm) + "\"");
      r.ContentType.clear();
      r.SetText("<HTML><BODY><B>" + std::to_string(r.Status) + " " + r.StatusText + "</B></BODY></HTML>");
      contentType.clear();
    }
    res.result(static_cast<unsigned>(r.Status));
    res.reason(SafeReasonPhrase(r.StatusText.empty() ? DefaultReason(r.Status) : r.StatusText));
    if (r.HasText()) {
      bool utf8 = EqualsIgnoreCaseAscii(r.CharSet, "utf-8");
      body = utf8 ? r.Body() : NarrowToWire(r.Body());
      if (contentType.empty())
        contentType = "text/html; charset=ISO-8859-1";
      else if (!r.CharSet.empty())
        contentType += "; charset=" + r.CharSet;
    } else if (r.HasStream()) {
      body = r.Body();
      if (!contentType.empty() && !r.CharSet.empty())
        contentType += "; charset=" + r.CharSet;
    }
    if (!contentType.empty())
      res.set(http::field::content_type, SafeReasonPhrase(contentType));
    if (!r.ContentEncoding.empty())
      res.set(http::field::content_encoding, SafeReasonPhrase(r.ContentEncoding));
    res.set(http::field::server, "Quendrel");
    size_t length = body.size();
    if (request.Verb == "HEAD")
      body.clear();
    res.body() = std::move(body);
    res.content_length(request.Verb == "HEAD" ? 0 : length);
    res.keep_alive(keepAlive);
    return res;
  }
};

TEndPointBase::TEndPointBase(const std::string &AIP, uint16_t APort, const std::string &AProtocol,
                             const std::string &ACertFile, const std::string &AKeyFile,
                             const std::string &ARootCertFile, const std::string &AUserName,
                             const std::string &APassword, const std::string &AAppDir)
    : FIP(AIP), FPort(APort), FProtocol(AProtocol), FAppDir(AAppDir.empty() ? ExecutableFolder() : AAppDir) {
  while (FAppDir.size() > 1 && FAppDir.back() == '/')
    FAppDir.pop_back();
  if (UpperAscii(AProtocol) == "HTTPS") {
    FCertPath = ResolveCertPath(ACertFile);
    FKeyPath = ResolveCertPath(AKeyFile);
    FRootCertPath = ResolveCertPath(ARootCertFile);
    LogInfo(Format("Cert File = %s", FCertPath));
    LogInfo(Format("Key File = %s", FKeyPath));
    LogInfo(Format("Root Cert File = %s", FRootCertPath));
    FUserName = AUserName;
    FPassword = APassword;
    FCheckCredentials = true;
  }
}

TEndPointBase::~TEndPointBase() { Stop(); }

static std::string JoinPath(const std::string &first, const std::string &second) {
  if (!second.empty() && second.front() == '/')
    return second;
  if (!first.empty() && first.back() == '/')
    return first + second;
  return first + "/" + second;
}

std::string TEndPointBase::ResolveCertPath(const std::string &AFileName) const {
  if (AFileName.find('\0') != std::string::npos)
    throw std::invalid_argument("Illegal characters in path.");
  if (TrimBlanks(AFileName).empty())
    return {};
  std::error_code ec;
  std::string folder = fs::path(AFileName).parent_path().string();
  if (TrimBlanks(folder).empty()) {
    std::string candidate = JoinPath(FAppDir, TrimBlanks(AFileName));
    if (fs::is_regular_file(candidate, ec))
      return candidate;
  }
  std::string candidate = JoinPath(JoinPath(FAppDir, "Certs"), AFileName);
  if (fs::is_regular_file(candidate, ec))
    return candidate;
  if (fs::is_regular_file(AFileName, ec))
    return AFileName;
  return {};
}

bool TEndPointBase::Start() {
  if (FServer && FServer->Active)
    return true;
  try {
    auto server = std::make_unique<TServer>(*this);
    server->Limits = FLimits;
    if (FCheckCredentials) {
      auto ctx = std::make_unique<ssl::context>(ssl::context::tlsv12_server);
      SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
      SSL_CTX_set_max_proto_version(ctx->native_handle(), TLS1_2_VERSION);
      ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::single_dh_use);
      ctx->set_verify_mode(ssl::verify_none);
      if (FCertPath.empty())
        throw std::runtime_error("Could not load certificate: no certificate file found");
      if (FKeyPath.empty())
        throw std::runtime_error("Could not load key: no key file found");
      ctx->use_certificate_chain_file(FCertPath);
      ctx->use_private_key_file(FKeyPath, ssl::context::pem);
      if (!FRootCertPath.empty())
        ctx->load_verify_file(FRootCertPath);
      server->Tls = std::move(ctx);
    }
    tcp::endpoint ep(asio::ip::make_address(FIP), FPort);
    server->Acceptor.open(ep.protocol());
    server->Acceptor.set_option(asio::socket_base::reuse_address(true));
    server->Acceptor.bind(ep);
    server->Acceptor.listen(asio::socket_base::max_listen_connections);
    if (!FCheckCredentials && !IsLoopbackAddress(FIP))
      LogWarn(
          Format("[EndPoint] Listening over plain HTTP on %s:%d: requests are accepted without credentials; "
                 "use HTTPS to require them",
                 FIP, static_cast<int>(FPort)));
    server->Active = true;
    TServer *s = server.get();
    server->Watchdog = std::thread([s] { s->WatchdogLoop(); });
    server->Listener = std::thread([s] { s->ListenLoop(); });
    FServer = std::move(server);
    return true;
  } catch (const std::exception &e) {
    LogFatal(Format("Exception starting REST Endpoint: %s", std::string(e.what())));
    return false;
  }
}

void TEndPointBase::Stop() {
  if (!FServer)
    return;
  try {
    TServer &s = *FServer;
    {
      std::lock_guard<std::mutex> g(s.Mutex);
      s.Stopping = true;
    }
    boost::system::error_code ec;
    // Wakes the blocked accept(); closing from this thread alone would not.
    ::shutdown(s.Acceptor.native_handle(), SHUT_RDWR);
    if (s.Listener.joinable())
      s.Listener.join();
    s.Acceptor.close(ec);
    std::list<std::shared_ptr<TConnection>> conns;
    {
      std::lock_guard<std::mutex> g(s.Mutex);
      for (auto &c : s.Connections)
        if (c->Fd >= 0 && !c->Busy)
          ::shutdown(c->Fd, SHUT_RDWR);
      conns = s.Connections;
    }
    for (auto &c : conns)
      if (c->Thread.joinable())
        c->Thread.join();
    {
      std::lock_guard<std::mutex> g(s.Mutex);
      s.Connections.clear();
    }
    s.WatchdogWake.notify_all();
    if (s.Watchdog.joinable())
      s.Watchdog.join();
    s.Active = false;
  } catch (...) {
  }
  FServer.reset();
}

bool TEndPointBase::Started() const { return FServer && FServer->Active; }

bool TEndPointBase::CheckCredentials(const TEndPointRequest &ARequest, TEndPointResponse &AResponse) const {
  static const char realm[] = "Enter User name and Password";
  if (!ARequest.HasCredentials) {
    LogError(Format("No AUTH Info From %s", ARequest.RemoteAddress));
    AResponse.AuthRealm = realm;
    return false;
  }
  if (!ConstantTimeEquals(ARequest.UserName, FUserName)) {
    LogError(Format("Bad User Name %s From %s", EscapeForLog(ARequest.UserName), ARequest.RemoteAddress));
    AResponse.AuthRealm = realm;
    return false;
  }
  if (!ConstantTimeEquals(ARequest.Password, FPassword)) {
    LogError(Format("Bad Password From %s", ARequest.RemoteAddress));
    AResponse.AuthRealm = realm;
    return false;
  }
  return true;
}

void TEndPointBase::DispatchRequest(TEndPointRequest &ARequest, TEndPointResponse &AResponse) {
  if (FCheckCredentials && !CheckCredentials(ARequest, AResponse))
    return;
  const std::string &verb = ARequest.Verb;
  // GET, HEAD and POST arrive as one kind of command, every other verb as the other;
  // their log lines and error texts differ.
  bool getKind = verb == "GET" || verb == "HEAD" || verb == "POST";
  std::string path = EscapeForLog(ARequest.Path);
  std::string verbText = EscapeForLog(verb);
  if (getKind)
    LogDebug("[EndPoint] Got %s command %s from %s", verbText, path, ARequest.RemoteAddress);
  else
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
      AResponse.Status = 200;
      AResponse.ClearBody();
    } else {
      if (getKind)
        LogDebug(Format("[EndPoint] Got %s Command [%s]", verbText, path));
      else
        LogDebug(Format("Got %s Command [%s]", verbText, path));
      AResponse.Status = 404;
    }
  } catch (const std::exception &e) {
    AResponse.Status = 500;
    if (getKind)
      AResponse.StatusText = Format("[EndPoint] Error processing %s: %s", verb, std::string(e.what()));
    else
      AResponse.StatusText =
          Format("Exception occurred prcessing Endpoint command %s: %s", verb, std::string(e.what()));
  }
}

void TEndPointBase::ServeIcon(TEndPointResponse &AResponse, const std::string &AFileName) {
  AResponse.ContentType = "image/x-icon";
  AResponse.CharSet.clear();
  AResponse.SetStream(ReadWholeFile(AFileName));
}

void TEndPointBase::ServePng(TEndPointResponse &AResponse, const std::string &AFileName) {
  AResponse.ContentType = "image/png";
  AResponse.CharSet.clear();
  AResponse.SetStream(ReadWholeFile(AFileName));
}

void TEndPointBase::ServeCss(TEndPointResponse &AResponse, const std::string &AFileName) {
  AResponse.ContentType = "text/css";
  AResponse.CharSet = "utf-8";
  AResponse.SetText(ReadTextLinesCrLf(AFileName));
}

void TEndPointBase::ServeJavaScript(TEndPointResponse &AResponse, const std::string &AFileName) {
  AResponse.ContentType = "application/javascript";
  AResponse.CharSet.clear();
  AResponse.ContentEncoding = "gzip";
  AResponse.SetStream(GzipBytes(ReadWholeFile(AFileName)));
}
