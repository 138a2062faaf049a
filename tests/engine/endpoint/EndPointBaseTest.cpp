#include "engine/endpoint/EndPointBase.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "engine/endpoint/RequestText.h"
#include "tests/support/HttpTestClient.h"
#include "tests/support/Inflate.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <filesystem>
#include <stdexcept>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A request body of a size, sent with a length or chunked, and the status it gets.
struct TBodyCase {
  const char *Name;
  size_t Size;
  bool Chunked;
  int Status;
};

// Answers every verb with a text naming it; a few paths make a handler fail or
// serve one of the shipped-file kinds, name the thread that serves them, or wait
// until the test opens the gate.
class TEchoEndPoint : public TEndPointBase {
public:
  using TEndPointBase::TEndPointBase;

  // Lets "/wait" requests answer; before, they wait in their handler.
  void OpenGate() {
    std::lock_guard<std::mutex> g(FGateLock);
    FGateOpen = true;
    FGateChanged.notify_all();
  }
  // Whether ACount "/wait" requests are in their handler, after waiting a while for them.
  bool WaitingAtGate(int ACount = 1) {
    std::unique_lock<std::mutex> lk(FGateLock);
    return FGateChanged.wait_for(lk, std::chrono::seconds(10), [&] { return FAtGate >= ACount; });
  }

protected:
  void HandleGet(TEndPointRequest &q, TEndPointResponse &r) override { Answer("GET", q, r); }
  void HandlePut(TEndPointRequest &q, TEndPointResponse &r) override { Answer("PUT", q, r); }
  void HandlePost(TEndPointRequest &q, TEndPointResponse &r) override { Answer("POST", q, r); }
  void HandleDelete(TEndPointRequest &q, TEndPointResponse &r) override { Answer("DELETE", q, r); }

private:
  void Answer(const char *verb, TEndPointRequest &q, TEndPointResponse &r) {
    if (q.Path == "/boom")
      throw std::runtime_error("boom");
    if (q.Path == "/thread") {
      r.SetText(std::to_string(::gettid()));
      return;
    }
    if (q.Path == "/wait") {
      std::unique_lock<std::mutex> lk(FGateLock);
      ++FAtGate;
      FGateChanged.notify_all();
      FGateChanged.wait(lk, [this] { return FGateOpen; });
    }
    if (q.Path == "/evil-reason") {
      r.Status = 500;
      r.StatusText = "bad\r\nSet-Cookie: x=1";
      return;
    }
    if (q.Path.rfind("/file/", 0) == 0) {
      std::string name = AppDir() + "/" + q.Path.substr(6);
      if (name.size() > 3 && name.substr(name.size() - 3) == ".js")
        ServeJavaScript(r, name);
      else if (name.size() > 4 && name.substr(name.size() - 4) == ".css")
        ServeCss(r, name);
      else if (name.size() > 4 && name.substr(name.size() - 4) == ".png")
        ServePng(r, name);
      else
        ServeIcon(r, name);
      return;
    }
    std::string text =
        std::string(verb) + " " + q.Path + " body=" + q.Body + " hasBody=" + (q.HasBody ? "1" : "0");
    for (auto &item : q.QueryItems)
      text += " q=" + item;
    r.SetText(text);
  }

  std::mutex FGateLock;
  std::condition_variable FGateChanged;
  int FAtGate = 0;
  bool FGateOpen = false;
};

class EndPointBaseHttp : public ::testing::Test {
protected:
  void SetUp() override {
    TLogCapture::Instance();
    Port = FreeTcpPort();
    EndPoint = std::make_unique<TEchoEndPoint>(TEndPointSettings{.IP = "127.0.0.1",
                                                                 .Port = static_cast<uint16_t>(Port),
                                                                 .Protocol = "HTTP",
                                                                 .UserName = "user",
                                                                 .Password = "pass",
                                                                 .AppDir = Dir.str()});
  }
  void Start(const TEndPointLimits &limits = {}) {
    EndPoint->SetLimits(limits);
    ASSERT_TRUE(EndPoint->Start());
  }
  TempDir Dir;
  int Port = 0;
  std::unique_ptr<TEchoEndPoint> EndPoint;
};

} // namespace

TEST_F(EndPointBaseHttp, VerbsDispatchAndAnswer) {
  Start();
  struct Case {
    std::string Verb, Path;
    int Status;
    std::string Reason, Body;
  } cases[] = {
      {"GET", "/a%20b?x=1&textOnly", 200, "OK", "GET /a b body= hasBody=0 q=x=1 q=textOnly"},
      {"HEAD", "/anything", 200, "OK", ""},
      {"OPTIONS", "/anything", 200, "OK", ""},
      {"TRACE", "/anything", 200, "OK", ""},
      {"PATCH", "/thing", 404, "Not Found", ""},
      {"BREW", "/pot", 404, "Not Found", ""},
      {"GET", "/boom", 500, "[EndPoint] Error processing GET: boom", ""},
      {"POST", "/boom", 500, "[EndPoint] Error processing POST: boom", ""},
      {"PUT", "/boom", 500, "Exception occurred prcessing Endpoint command PUT: boom", ""},
      {"DELETE", "/boom", 500, "Exception occurred prcessing Endpoint command DELETE: boom", ""},
      {"GET", "/evil-reason", 500, "bad  Set-Cookie: x=1", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Verb + " " + c.Path);
    auto r = httptest::Send(Port, c.Verb, c.Path);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Reason, c.Reason);
    EXPECT_EQ(r.Body, c.Body);
    EXPECT_EQ(r.Header("set-cookie"), "");
  }
  // A target in absolute form reaches the handler as its path and query (its
  // authority stands for the Host header: a loopback one here).
  struct Absolute {
    std::string Target, Body;
  } absolute[] = {
      {"http://127.0.0.1/a%20b?x=1", "GET /a b body= hasBody=0 q=x=1"},
      {"HTTP://LocalHost:1?x=1", "GET / body= hasBody=0 q=x=1"},
      {"https://[::1]:1", "GET / body= hasBody=0"},
  };
  for (const auto &a : absolute) {
    auto r = httptest::Exchange(Port, "GET " + a.Target +
                                          " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(r.Body, a.Body) << a.Target;
  }
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("Got PATCH Command [/thing]"));
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("[EndPoint] Got new PATCH command /thing from 127.0.0.1"));
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("[EndPoint] Got GET command /a b from 127.0.0.1"));
  EXPECT_EQ(TLogCapture::Instance().CountLinesContaining("[EndPoint] Got PATCH command"), 0u);
}

TEST_F(EndPointBaseHttp, TextBodiesCarryTheDefaultTypeAndBodiesArrive) {
  Start();
  auto r = httptest::Send(Port, "POST", "/x", "{\"a\":1}");
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "POST /x body={\"a\":1} hasBody=1");
  EXPECT_EQ(r.Header("content-type"), "text/html; charset=ISO-8859-1");
  // A POST without any body announced is seen as such by the handler.
  r = httptest::Send(Port, "POST", "/x");
  EXPECT_EQ(r.Body, "POST /x body= hasBody=0");
  // Chunked bodies are read whole.
  r = httptest::Exchange(
      Port, "PUT /c HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
            "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  EXPECT_EQ(r.Body, "PUT /c body=abcde hasBody=1");
}

TEST_F(EndPointBaseHttp, KeepAliveServesSeveralRequestsOnOneConnection) {
  Start();
  int fd = httptest::Connect(Port);
  httptest::SendAll(fd, "GET /one HTTP/1.1\r\nHost: localhost\r\n\r\nGET /two HTTP/1.1\r\nHost: "
                        "localhost\r\nConnection: close\r\n\r\n");
  std::string got = httptest::ReadToClose(fd);
  ::close(fd);
  EXPECT_NE(got.find("GET /one body="), std::string::npos);
  EXPECT_NE(got.find("GET /two body="), std::string::npos);
}

TEST_F(EndPointBaseHttp, ForeignAuthorizationSchemeIsRefusedBeforeAnyHandler) {
  Start();
  auto r = httptest::Exchange(Port, httptest::Request("GET", "/x", nullptr, "Authorization: Bearer abc\r\n"));
  EXPECT_EQ(r.Status, 401);
  EXPECT_EQ(r.Body.find("GET /x"), std::string::npos);
}

TEST_F(EndPointBaseHttp, LimitsRefuseOversizedRequestsAndEndIdleOnes) {
  TEndPointLimits limits;
  limits.MaxBodyBytes = 1000;
  limits.MaxHeaderBytes = 2000;
  limits.IdleTimeoutSeconds = 1;
  Start(limits);

  EXPECT_EQ(httptest::Send(Port, "POST", "/x", std::string(1001, 'a')).Status, 413);
  EXPECT_EQ(httptest::Send(Port, "POST", "/x", std::string(1000, 'a')).Status, 200);
  EXPECT_EQ(httptest::Exchange(
                Port, httptest::Request("GET", "/x", nullptr, "X-Big: " + std::string(3000, 'b') + "\r\n"))
                .Status,
            413);
  // A body announced as huge behind "Expect: 100-continue" is refused before it is sent.
  EXPECT_EQ(
      httptest::Exchange(
          Port,
          "PUT /x HTTP/1.1\r\nHost: localhost\r\nContent-Length: 99999999\r\nExpect: 100-continue\r\n\r\n")
          .Status,
      413);
  EXPECT_EQ(httptest::Exchange(Port, "GARBAGE\r\n\r\n").Status, 400);

  // A client that stops half-way through its header is cut off, not waited for.
  int slow = httptest::Connect(Port);
  httptest::SendAll(slow, "GET /slow HTTP/1.1\r\nHost: localhost\r\n");
  EXPECT_EQ(httptest::ReadToClose(slow), "");
  ::close(slow);
}

TEST_F(EndPointBaseHttp, ConnectionsBeyondTheCapWaitForAThreadThenAreAnsweredBusy) {
  TEndPointLimits limits;
  limits.MaxConnections = 2;
  limits.HeaderTimeoutSeconds = 1;
  Start(limits);
  // Two requests held in their handler take every thread.
  int held[2];
  for (int &fd : held) {
    fd = httptest::Connect(Port);
    httptest::SendAll(fd, "GET /wait HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  }
  ASSERT_TRUE(EndPoint->WaitingAtGate(2));
  // Three times as many wait for a thread; none comes within the header
  // time-out and a little more, and each is answered 503 then.
  int waiting[6];
  for (int &fd : waiting) {
    fd = httptest::Connect(Port);
    httptest::SendAll(fd, "GET /waited HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  }
  // Beyond them the 503 comes at once.
  EXPECT_EQ(httptest::Send(Port, "GET", "/x").Status, 503);
  for (int fd : waiting) {
    EXPECT_EQ(httptest::Parse(httptest::ReadToClose(fd)).Status, 503);
    ::close(fd);
  }
  // The requests held are answered when their handler is done.
  EndPoint->OpenGate();
  for (int fd : held) {
    auto reply = httptest::Parse(httptest::ReadToClose(fd));
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, "GET /wait body= hasBody=0");
    ::close(fd);
  }
  // Once they are gone the endpoint serves again.
  EXPECT_TRUE(WaitUntil([&] { return httptest::Send(Port, "GET", "/again").Status == 200; }));
}

TEST_F(EndPointBaseHttp, StaticFileSenders) {
  std::string js = "function f() { return \"\\u00e9\"; }\n// " + std::string(5000, 'x') + "\n";
  WriteFileBytes(Dir / "app.js", js);
  WriteFileBytes(Dir / "site.css", "\xEF\xBB\xBF"
                                   "body { color: red }\nh1 { x: y }");
  WriteFileBytes(Dir / "pic.png", std::string("\x89PNG\r\n\x1a\n\0\1", 10));
  WriteFileBytes(Dir / "i.ico", std::string("\0\0\1\0", 4));
  Start();

  auto r = httptest::Send(Port, "GET", "/file/app.js");
  EXPECT_EQ(r.Header("content-encoding"), "gzip");
  EXPECT_EQ(r.Header("content-type"), "application/javascript");
  EXPECT_EQ(httptest::Inflate(r.Body), js);
  // curl agrees that it is a gzip body of the file's bytes.
  std::string viaCurl =
      httptest::Capture("curl -s --compressed http://127.0.0.1:" + std::to_string(Port) + "/file/app.js");
  EXPECT_EQ(viaCurl, js);

  r = httptest::Send(Port, "GET", "/file/site.css");
  EXPECT_EQ(r.Header("content-type"), "text/css; charset=utf-8");
  EXPECT_EQ(r.Body, "body { color: red }\r\nh1 { x: y }\r\n");

  r = httptest::Send(Port, "GET", "/file/pic.png");
  EXPECT_EQ(r.Header("content-type"), "image/png");
  EXPECT_EQ(r.Body, std::string("\x89PNG\r\n\x1a\n\0\1", 10));
  r = httptest::Send(Port, "GET", "/file/i.ico");
  EXPECT_EQ(r.Header("content-type"), "image/x-icon");
  EXPECT_EQ(r.Body, std::string("\0\0\1\0", 4));
}

TEST_F(EndPointBaseHttp, PortInUseFailsStartWithTheFatalLine) {
  Start();
  TEchoEndPoint second(TEndPointSettings{
      .IP = "127.0.0.1", .Port = static_cast<uint16_t>(Port), .Protocol = "HTTP", .AppDir = Dir.str()});
  // SO_REUSEADDR does not let two listeners share a port.
  EXPECT_FALSE(second.Start());
  // The line names the address and port asked for, and the reason.
  EXPECT_TRUE(TLogCapture::Instance().WaitFor(" FATAL - Exception starting REST Endpoint on 127.0.0.1:" +
                                              std::to_string(Port) + ": bind: Address already in use"))
      << TLogCapture::Instance().Dump();
  EndPoint->Stop();
  EXPECT_FALSE(EndPoint->Started());
  EXPECT_THROW(httptest::Send(Port, "GET", "/x"), std::runtime_error);
}

TEST(EndPointLimits, EnvironmentOverridesOnlyWithUsableNumbers) {
  struct Case {
    const char *Value;
    int Idle;         // QUENDREL_HTTP_IDLE_SECONDS as read
    uint64_t MaxBody; // QUENDREL_HTTP_MAX_BODY_BYTES as read
    bool IdleLogged;  // the value is refused in the log
    bool BodyLogged;
  } cases[] = {
      {"5", 5, 5, false, false},
      {"0", 60, 512ull * 1024 * 1024, true, true},
      {"-5", 60, 512ull * 1024 * 1024, true, true},
      {"12abc", 60, 512ull * 1024 * 1024, true, true},
      {" 7", 60, 512ull * 1024 * 1024, true, true},
      // Too large for the idle time-out's field: the default stays rather than a wrapped value.
      {"4294967297", 60, 4294967297ull, true, false},
      {"99999999999999999999999", 60, 512ull * 1024 * 1024, true, true},
  };
  for (const auto &c : cases) {
    ScopedEnv idle("QUENDREL_HTTP_IDLE_SECONDS", std::string(c.Value));
    ScopedEnv body("QUENDREL_HTTP_MAX_BODY_BYTES", std::string(c.Value));
    ScopedEnv header("QUENDREL_HTTP_MAX_HEADER_BYTES", std::nullopt);
    ScopedEnv conns("QUENDREL_HTTP_MAX_CONNECTIONS", std::string(""));
    TLogCapture::Instance().Clear();
    TEndPointLimits l = TEndPointLimits::FromEnvironment();
    EXPECT_EQ(l.IdleTimeoutSeconds, c.Idle) << c.Value;
    EXPECT_EQ(l.MaxBodyBytes, c.MaxBody) << c.Value;
    EXPECT_EQ(l.MaxHeaderBytes, 64u * 1024) << c.Value;
    EXPECT_EQ(l.MaxConnections, 128) << c.Value;
    const std::string value = c.Value;
    auto &log = TLogCapture::Instance();
    EXPECT_EQ(log.HasLineEndingWith("Ignoring QUENDREL_HTTP_IDLE_SECONDS=" + value +
                                    ": not a positive number of seconds"),
              c.IdleLogged)
        << log.Dump();
    EXPECT_EQ(log.HasLineEndingWith("Ignoring QUENDREL_HTTP_MAX_BODY_BYTES=" + value +
                                    ": not a positive number of bytes"),
              c.BodyLogged)
        << log.Dump();
    // Unset and empty say nothing.
    EXPECT_EQ(log.CountLinesContaining("Ignoring QUENDREL_HTTP_MAX_HEADER_BYTES"), 0u) << log.Dump();
    EXPECT_EQ(log.CountLinesContaining("Ignoring QUENDREL_HTTP_MAX_CONNECTIONS"), 0u) << log.Dump();
  }
}

TEST(EndPointLimits, EveryRefusedSettingIsLoggedWithItsUnit) {
  ScopedEnv header("QUENDREL_HTTP_MAX_HEADER_BYTES", std::string("-1"));
  ScopedEnv body("QUENDREL_HTTP_MAX_BODY_BYTES", std::string("lots"));
  ScopedEnv idle("QUENDREL_HTTP_IDLE_SECONDS", std::string("0"));
  ScopedEnv headerTime("QUENDREL_HTTP_HEADER_SECONDS", std::string("soon"));
  ScopedEnv bodyTime("QUENDREL_HTTP_BODY_SECONDS", std::string("-30"));
  ScopedEnv conns("QUENDREL_HTTP_MAX_CONNECTIONS", std::string("4294967296"));
  TLogCapture::Instance().Clear();
  const TEndPointLimits l = TEndPointLimits::FromEnvironment();
  const TEndPointLimits defaults;
  EXPECT_EQ(l.MaxHeaderBytes, defaults.MaxHeaderBytes);
  EXPECT_EQ(l.MaxBodyBytes, defaults.MaxBodyBytes);
  EXPECT_EQ(l.IdleTimeoutSeconds, defaults.IdleTimeoutSeconds);
  EXPECT_EQ(l.HeaderTimeoutSeconds, defaults.HeaderTimeoutSeconds);
  EXPECT_EQ(l.BodyTimeoutSeconds, defaults.BodyTimeoutSeconds);
  EXPECT_EQ(l.MaxConnections, defaults.MaxConnections);
  for (const char *line : {"Ignoring QUENDREL_HTTP_MAX_HEADER_BYTES=-1: not a positive number of bytes",
                           "Ignoring QUENDREL_HTTP_MAX_BODY_BYTES=lots: not a positive number of bytes",
                           "Ignoring QUENDREL_HTTP_IDLE_SECONDS=0: not a positive number of seconds",
                           "Ignoring QUENDREL_HTTP_HEADER_SECONDS=soon: not a positive number of seconds",
                           "Ignoring QUENDREL_HTTP_BODY_SECONDS=-30: not a positive number of seconds",
                           "Ignoring QUENDREL_HTTP_MAX_CONNECTIONS=4294967296: not a positive number of "
                           "connections"})
    EXPECT_EQ(TLogCapture::Instance().CountLinesEndingWith(line), 1u) << line << "\n"
                                                                      << TLogCapture::Instance().Dump();
}

TEST(EndPointBaseCerts, ResolveCertPathLooksBesideTheProgramThenInCertsThenAsGiven) {
  TempDir app, elsewhere;
  fs::create_directories(app / "Certs" / "sub");
  WriteFileBytes(app / "both.pem", "a");
  WriteFileBytes(app / "Certs" / "both.pem", "b");
  WriteFileBytes(app / "Certs" / "only.pem", "c");
  WriteFileBytes(app / "Certs" / "sub" / "in.pem", "d");
  WriteFileBytes(elsewhere / "abs.pem", "e");
  TEchoEndPoint ep(TEndPointSettings{.IP = "127.0.0.1", .Port = 1, .Protocol = "HTTP", .AppDir = app.str()});
  struct Case {
    std::string Name, Expected;
  } cases[] = {
      {"both.pem", (app / "both.pem").string()},
      {" both.pem ", (app / "both.pem").string()},
      {"only.pem", (app / "Certs" / "only.pem").string()},
      {"sub/in.pem", (app / "Certs" / "sub" / "in.pem").string()},
      {(elsewhere / "abs.pem").string(), (elsewhere / "abs.pem").string()},
      {"missing.pem", ""},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ep.ResolveCertPath(c.Name), c.Expected) << c.Name;
}

class EndPointBaseHttps : public ::testing::Test {
protected:
  void SetUp() override {
    TLogCapture::Instance();
    fs::create_directories(Dir / "Certs");
    ASSERT_TRUE(MakeTestCertificates(Dir / "Certs"));
    Port = FreeTcpPort();
    EndPoint = std::make_unique<TEchoEndPoint>(TEndPointSettings{.IP = "127.0.0.1",
                                                                 .Port = static_cast<uint16_t>(Port),
                                                                 .Protocol = "hTTpS",
                                                                 .CertFile = "server.pem",
                                                                 .KeyFile = "server.key",
                                                                 .RootCertFile = "ca.pem",
                                                                 .UserName = "Admin",
                                                                 .Password = "s3cret:x",
                                                                 .AppDir = Dir.str()});
    ASSERT_TRUE(EndPoint->Start());
  }
  std::string Curl(const std::string &args, int *status = nullptr) {
    return httptest::Capture("curl -s -i --cacert " + (Dir / "Certs" / "ca.pem").string() + " " + args +
                                 " https://localhost:" + std::to_string(Port) + "/x 2>/dev/null",
                             status);
  }
  TempDir Dir;
  int Port = 0;
  std::unique_ptr<TEchoEndPoint> EndPoint;
};

TEST_F(EndPointBaseHttps, CredentialsAreRequiredAndChecked) {
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("Root Cert File = " + (Dir / "Certs" / "ca.pem").string()));
  auto none = httptest::Parse(Curl(""));
  EXPECT_EQ(none.Status, 401);
  EXPECT_EQ(none.Header("www-authenticate"), "Basic realm=\"Enter User name and Password\"");
  EXPECT_EQ(none.Body, "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>");
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("No AUTH Info From 127.0.0.1"));

  EXPECT_EQ(httptest::Parse(Curl("-u 'admin:s3cret:x'")).Status, 401);
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("Bad User Name admin From 127.0.0.1"));
  EXPECT_EQ(httptest::Parse(Curl("-u 'Admin:wrong'")).Status, 401);
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("Bad Password From 127.0.0.1"));
  auto ok = httptest::Parse(Curl("-u 'Admin:s3cret:x'"));
  EXPECT_EQ(ok.Status, 200);
  EXPECT_EQ(ok.Body, "GET /x body= hasBody=0");
  // No line ever shows the password.
  EXPECT_EQ(TLogCapture::Instance().CountLinesContaining("s3cret"), 0u);
}

TEST_F(EndPointBaseHttps, OnlyTls12IsSpoken) {
  std::string base = "openssl s_client -connect 127.0.0.1:" + std::to_string(Port) + " -CAfile " +
                     (Dir / "Certs" / "ca.pem").string() + " </dev/null >/dev/null 2>&1";
  EXPECT_EQ(RunCommand(base.substr(0, base.find(" </dev")) + " -tls1_2" + base.substr(base.find(" </dev"))),
            0);
  EXPECT_NE(RunCommand(base.substr(0, base.find(" </dev")) + " -tls1_1 -cipher DEFAULT:@SECLEVEL=0" +
                       base.substr(base.find(" </dev"))),
            0);
  EXPECT_NE(RunCommand(base.substr(0, base.find(" </dev")) + " -tls1_3" + base.substr(base.find(" </dev"))),
            0);
  // Plain HTTP on the TLS port gets nothing useful, and the endpoint keeps serving.
  EXPECT_NE(httptest::Send(Port, "GET", "/x").Status, 200);
  EXPECT_EQ(httptest::Parse(Curl("-u 'Admin:s3cret:x'")).Status, 200);
}

TEST(EndPointBaseTls, EmptyConfiguredCredentialsMustStillBeSent) {
  TLogCapture::Instance();
  TempDir dir;
  // "HTTP " is not HTTPS: no check at all. "https" in any case checks, even for an
  // empty user name and password.
  struct Case {
    std::string Protocol;
    bool Sent;
    std::string User;
    bool Passes;
  } cases[] = {
      {"HTTP ", false, "", true},
      {"https", false, "", false},
      {"https", true, "", true},
      {"Https", true, "x", false},
  };
  for (const auto &c : cases) {
    TEchoEndPoint ep(
        TEndPointSettings{.IP = "127.0.0.1", .Port = 1, .Protocol = c.Protocol, .AppDir = dir.str()});
    TEndPointRequest q;
    q.Verb = "GET";
    q.Path = q.RawPath = "/x";
    q.RemoteAddress = "127.0.0.1";
    q.HasCredentials = c.Sent;
    q.UserName = c.User;
    TEndPointResponse r;
    ep.DispatchRequest(q, r);
    EXPECT_EQ(r.AuthRealm.empty(), c.Passes) << c.Protocol << " " << c.Sent << " " << c.User;
    EXPECT_EQ(r.HasText(), c.Passes) << c.Protocol << " " << c.Sent << " " << c.User;
    if (!c.Passes) {
      EXPECT_EQ(r.AuthRealm, "Enter User name and Password");
    }
  }
}

TEST(EndPointBaseTls, MissingCertificateFailsStart) {
  TLogCapture::Instance();
  TempDir dir;
  TEchoEndPoint ep(TEndPointSettings{.IP = "127.0.0.1",
                                     .Port = static_cast<uint16_t>(FreeTcpPort()),
                                     .Protocol = "HTTPS",
                                     .CertFile = "nope.pem",
                                     .KeyFile = "nope.key",
                                     .AppDir = dir.str()});
  EXPECT_FALSE(ep.Start());
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("Cert File = "));
}

TEST(RequestText, SafeFormsAndPathRules) {
  using namespace endpoint;
  EXPECT_EQ(SafeReasonPhrase("a\r\nb\tc\x7f"), "a  b c ");
  // A status line never carries a client's megabytes.
  EXPECT_EQ(SafeReasonPhrase(std::string(1 << 20, 'x')),
            std::string(KReasonLimit, 'x') + "... [1048576 bytes]");
  EXPECT_EQ(EscapeForLog("u\r\n\\x"), "u\\x0D\\x0A\\\\x");
  EXPECT_EQ(PercentDecode("%2e%2E/%5C%zz%4"), "../\\%zz%4");
  EXPECT_EQ(SplitSegments(""), std::vector<std::string>{});
  EXPECT_EQ(SplitSegments("a//b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitSegments("/Batch/x"), (std::vector<std::string>{"", "Batch", "x"}));
  for (const char *bad : {"", ".", "..", "a/b", "a\\b", "c:x", "a\nb"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  for (const char *good : {"index.html", "..x", "a b.js"})
    EXPECT_TRUE(IsPlainFileName(good)) << good;
}

TEST_F(EndPointBaseHttp, TheIdleTimeOutMeasuresSilenceNotTheWholeRequest) {
  TEndPointLimits limits;
  limits.IdleTimeoutSeconds = 1;
  Start(limits);
  // A body that keeps moving for well over the time-out arrives whole.
  const std::string body(60, 'x');
  int fd = httptest::Connect(Port);
  httptest::SendAll(fd, "POST /slow HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n");
  for (size_t i = 0; i < body.size(); i += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    httptest::SendAll(fd, body.substr(i, 10));
  }
  auto reply = httptest::Parse(httptest::ReadToClose(fd));
  ::close(fd);
  EXPECT_EQ(reply.Status, 200);
  EXPECT_NE(reply.Body.find("body=" + body), std::string::npos) << reply.Body;

  // An answer read slowly but steadily, for well over the time-out, arrives whole.
  const std::string large(3 << 20, 'y');
  int reader = httptest::Connect(Port);
  const int small = 16 * 1024;
  ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  httptest::SendAll(reader, httptest::Request("POST", "/large", &large));
  std::string got;
  char piece[32 * 1024];
  for (;;) {
    // About 600 KB a second: the pace of a slow client.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const ssize_t n = ::recv(reader, piece, sizeof piece, 0);
    if (n <= 0)
      break;
    got.append(piece, static_cast<size_t>(n));
  }
  ::close(reader);
  EXPECT_EQ(httptest::Parse(got).Status, 200);
  EXPECT_NE(got.find("body=" + large), std::string::npos) << got.size();

  // Silence in the middle of a body still ends the connection.
  int stalled = httptest::Connect(Port);
  httptest::SendAll(stalled, "POST /stalled HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10\r\n\r\nabc");
  EXPECT_EQ(httptest::ReadToClose(stalled), "");
  ::close(stalled);
}

// A body is let in against the room for bodies before it is read: one of known
// length whole, one of unknown length (chunked) a step at a time as it grows.
// One that finds no room gets 503 and never reaches its handler; the room goes
// back once the handler is done.
TEST_F(EndPointBaseHttp, BodiesAreLetInBeforeTheyAreRead) {
  constexpr uint64_t mb = 1 << 20;
  std::atomic<uint64_t> held{0};
  EndPoint->SetBodyAdmission([&held](uint64_t ABytes, std::chrono::steady_clock::duration,
                                     const std::function<bool()> &) -> std::shared_ptr<void> {
    if (held + ABytes > 10 * mb)
      return nullptr;
    held += ABytes;
    return std::shared_ptr<void>(new int(0), [&held, ABytes](void *p) {
      delete static_cast<int *>(p);
      held -= ABytes;
    });
  });
  Start();
  const TBodyCase cases[] = {
      {"known length within the room", 5 * mb, false, 200},
      {"unknown length within the room", 5 * mb, true, 200},
      {"known length beyond the room", 12 * mb, false, 503},
      {"unknown length beyond the room", 12 * mb, true, 503},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string body(c.Size, 'b');
    const std::string head = "POST /room HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" +
                             (c.Chunked ? std::string("Transfer-Encoding: chunked\r\n")
                                        : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                             "\r\n";
    int fd = httptest::Connect(Port);
    std::thread sender(
        [&] { httptest::SendAll(fd, head + (c.Chunked ? httptest::Chunked(body, mb) : body)); });
    auto reply = httptest::Parse(httptest::ReadToClose(fd));
    sender.join();
    ::close(fd);
    EXPECT_EQ(reply.Status, c.Status) << reply.Reason;
    if (c.Status == 200) {
      EXPECT_EQ(reply.Body.size(), std::string("POST /room body= hasBody=1").size() + body.size());
    } else {
      EXPECT_EQ(reply.Reason, "[EndPoint] No room for the request body now; try again later");
    }
    EXPECT_TRUE(WaitUntil([&] { return held.load() == 0; }));
  }
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("refused: no room for a body of 12582912 bytes now"));
}

TEST_F(EndPointBaseHttp, TransferCodingsOtherThanChunkedAreRefusedAndTheConnectionClosed) {
  Start();
  for (const char *coding : {"identity", "gzip, chunked", "gzip", "chunked, chunked"}) {
    // What follows the header would otherwise be read as a second request.
    std::string raw = std::string("POST /x HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: ") + coding +
                      "\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: localhost\r\n\r\n";
    int fd = httptest::Connect(Port);
    httptest::SendAll(fd, raw);
    std::string answer = httptest::ReadToClose(fd);
    ::close(fd);
    auto reply = httptest::Parse(answer);
    EXPECT_EQ(reply.Status, 400) << coding;
    EXPECT_EQ(answer.find("smuggled"), std::string::npos) << coding;
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << "one answer only: " << coding;
  }
  // The chunked coding alone is read, its body whole.
  auto chunked = httptest::Exchange(Port, "POST /x HTTP/1.1\r\nHost: localhost\r\nConnection: "
                                          "close\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.Status, 200);
  EXPECT_NE(chunked.Body.find("body=abc"), std::string::npos);
}

TEST_F(EndPointBaseHttp, LargeBodiesArriveWholeUpToTheLimitAndTheRequestBehindThemIsServed) {
  TEndPointLimits limits;
  limits.MaxBodyBytes = 300000;
  Start(limits);
  auto bodyOf = [](size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
      body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return body;
  };
  const TBodyCase cases[] = {
      {"length at the limit", 300000, false, 200},
      {"chunked at the limit", 300000, true, 200},
      {"chunked past the limit", 300001, true, 413},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string body = bodyOf(c.Size);
    std::string raw = "PUT /big HTTP/1.1\r\nHost: localhost\r\n";
    raw += c.Chunked ? "Transfer-Encoding: chunked\r\n\r\n" + httptest::Chunked(body, 7001)
                     : "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // A second request in the same stream: bytes read beyond the body belong to it.
    if (c.Status == 200)
      raw += "GET /next HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    int fd = httptest::Connect(Port);
    httptest::SendAll(fd, raw);
    std::string answer = httptest::ReadToClose(fd);
    ::close(fd);
    auto reply = httptest::Parse(answer);
    EXPECT_EQ(reply.Status, c.Status);
    if (c.Status == 200) {
      const size_t length = std::stoul(reply.Header("content-length"));
      EXPECT_TRUE(reply.Body.substr(0, length) == "PUT /big body=" + body + " hasBody=1");
      EXPECT_NE(reply.Body.find("GET /next body= hasBody=0", length), std::string::npos);
    }
  }
}

TEST_F(EndPointBaseHttp, ConnectionsOneAfterAnotherAreServedByTheThreadsAlreadyThere) {
  Start();
  // As curl does: a new connection for every request.
  std::set<std::string> threads;
  for (int i = 0; i < 20; ++i) {
    auto r = httptest::Send(Port, "GET", "/thread");
    ASSERT_EQ(r.Status, 200);
    threads.insert(r.Body);
  }
  // One thread would do; the listener may hand a connection on before the thread
  // that served the one before is back, and on a loaded machine that thread may
  // be kept from running for a while. A thread per connection would make 20.
  EXPECT_LE(threads.size(), 10u);
}

// The threads keep their read buffers from one connection to the next: bytes a
// connection sent and no request used never reach the one after it.
TEST_F(EndPointBaseHttp, WhatAConnectionLeftUnreadNeverReachesTheNextOne) {
  Start();
  for (int i = 0; i < 20; ++i) {
    const int fd = httptest::Connect(Port);
    httptest::SendAll(fd, httptest::Request("GET", "/first", nullptr, {}, true) + "GET /lef");
    ::shutdown(fd, SHUT_WR);
    const httptest::TReply first = httptest::Parse(httptest::ReadToClose(fd));
    ::close(fd);
    ASSERT_EQ(first.Status, 200);
    const httptest::TReply next = httptest::Send(Port, "GET", "/next");
    ASSERT_EQ(next.Status, 200) << i;
    EXPECT_EQ(next.Body.rfind("GET /next ", 0), 0u) << next.Body;
  }
}

// Idle threads and the listener all wait for connections: a burst from many
// clients at once, each opening a connection per request, is answered whole
// whichever of them accepts each connection.
TEST_F(EndPointBaseHttp, ABurstOfNewConnectionsIsAnsweredWhole) {
  Start();
  constexpr int KClients = 24;
  constexpr int KEach = 10;
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < KClients; ++c)
    clients.emplace_back([&] {
      for (int i = 0; i < KEach; ++i)
        if (httptest::Send(Port, "GET", "/x").Status == 200)
          ++answered;
    });
  for (auto &t : clients)
    t.join();
  EXPECT_EQ(answered.load(), KClients * KEach);
  // A stopped endpoint accepts nothing; started again, it serves again.
  EndPoint->Stop();
  EXPECT_THROW(httptest::Connect(Port, 2), std::runtime_error);
  ASSERT_TRUE(EndPoint->Start());
  EXPECT_EQ(httptest::Send(Port, "GET", "/x").Status, 200);
}

TEST_F(EndPointBaseHttp, StopEndsIdleConnectionsAndLetsTheAnswerBeingMadeGoOut) {
  Start();
  int idle = httptest::Connect(Port);
  int working = httptest::Connect(Port);
  httptest::SendAll(working, "GET /wait HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(EndPoint->WaitingAtGate());
  std::thread stopper([&] { EndPoint->Stop(); });
  // The idle connection is closed at once, while the request goes on.
  EXPECT_EQ(httptest::ReadToClose(idle), "");
  EndPoint->OpenGate();
  auto reply = httptest::Parse(httptest::ReadToClose(working));
  stopper.join();
  ::close(idle);
  ::close(working);
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body, "GET /wait body= hasBody=0");
  EXPECT_THROW(httptest::Connect(Port, 2), std::runtime_error);
}

// A client that never reads its answer cannot hold a stop: once the grace is
// over, the connection is cut in the middle of the answer's write.
TEST_F(EndPointBaseHttp, StopCutsAnAnswerTheClientNeverReadsAfterItsGrace) {
  TEndPointLimits limits;
  limits.StopGraceSeconds = 1;
  Start(limits);
  const int fd = httptest::ConnectNotReading(Port);
  // The echo of 8 MiB is more than the kernel's buffers hold: its write stalls.
  const std::string body(8 << 20, 'z');
  std::thread sender([&] { httptest::SendAll(fd, httptest::Request("POST", "/never-read", &body)); });
  ASSERT_TRUE(TLogCapture::Instance().WaitFor("[EndPoint] Got POST command /never-read"));
  sender.join();
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    EndPoint->Stop();
    stopped = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, std::chrono::seconds(30)));
  stopper.join();
  ::close(fd);
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("cut: the endpoint stopped and its grace is over"));
}

// Over HTTPS a connection the endpoint has no room for still reads a 503, not a
// broken handshake.
TEST_F(EndPointBaseHttps, TheBusyAnswerGoesThroughTls) {
  EndPoint->Stop();
  TEndPointLimits limits;
  limits.MaxConnections = 1;
  limits.HeaderTimeoutSeconds = 1;
  EndPoint->SetLimits(limits);
  ASSERT_TRUE(EndPoint->Start());
  // One request held in its handler, one connection waiting for the thread.
  std::string heldAnswer;
  std::thread held([&] {
    heldAnswer = httptest::Capture("curl -s -i --cacert " + (Dir / "Certs" / "ca.pem").string() +
                                   " -u 'Admin:s3cret:x' https://localhost:" + std::to_string(Port) +
                                   "/wait 2>/dev/null");
  });
  ASSERT_TRUE(EndPoint->WaitingAtGate());
  // Another connection waits for the thread beside curl's: both are answered
  // 503 once they have waited, whichever came first.
  int waiting = httptest::Connect(Port);
  int status = 0;
  auto busy = httptest::Parse(Curl("-u 'Admin:s3cret:x'", &status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(busy.Status, 503);
  EndPoint->OpenGate();
  held.join();
  ::close(waiting);
  EXPECT_EQ(httptest::Parse(heldAnswer).Status, 200);
}

// Credentials are checked once the header section is read: a body announced
// without them is never waited for.
TEST_F(EndPointBaseHttps, AnUnauthenticatedBodyIsNotReadBeforeThe401) {
  const auto before = std::chrono::steady_clock::now();
  const std::string answer = httptest::Capture(
      "printf 'PUT /x HTTP/1.1\\r\\nHost: localhost\\r\\nContent-Length: 100000000\\r\\n\\r\\n' | timeout 20 "
      "openssl s_client -quiet -ign_eof -connect 127.0.0.1:" +
      std::to_string(Port) + " 2>/dev/null");
  EXPECT_EQ(httptest::Parse(answer).Status, 401) << answer;
  EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15));
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("No AUTH Info From 127.0.0.1"));
}

namespace {
size_t ThreadCount() {
  size_t n = 0;
  for (const auto &entry : fs::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}
} // namespace

// The threads of a burst end once they have been idle for a while.
TEST_F(EndPointBaseHttp, IdlePoolThreadsEnd) {
  TEndPointLimits limits;
  limits.IdleThreadSeconds = 1;
  Start(limits);
  const size_t before = ThreadCount();
  int held[8];
  for (int &fd : held) {
    fd = httptest::Connect(Port);
    httptest::SendAll(fd, "GET /wait HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  }
  ASSERT_TRUE(EndPoint->WaitingAtGate(8));
  EXPECT_GE(ThreadCount(), before + 8);
  EndPoint->OpenGate();
  for (int fd : held) {
    EXPECT_EQ(httptest::Parse(httptest::ReadToClose(fd)).Status, 200);
    ::close(fd);
  }
  // One thread stays for the next connection.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= before + 1; }, std::chrono::seconds(20)))
      << ThreadCount() << " threads, " << before << " before";
  EXPECT_EQ(httptest::Send(Port, "GET", "/x").Status, 200);
}

// A kept-alive connection between two requests gives its thread up to a
// connection that waits for one, instead of holding it for the idle time-out.
TEST_F(EndPointBaseHttp, AnIdleKeptAliveConnectionMakesRoomForAWaitingOne) {
  TEndPointLimits limits;
  limits.MaxConnections = 1;
  limits.HeaderTimeoutSeconds = 5;
  Start(limits);
  int kept = httptest::Connect(Port);
  httptest::SendAll(kept, "GET /first HTTP/1.1\r\nHost: localhost\r\n\r\n");
  // The whole first answer, the connection left open.
  std::string first;
  char buf[4096];
  while (first.find("hasBody=0") == std::string::npos) {
    const ssize_t n = ::recv(kept, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    first.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(httptest::Parse(first).Status, 200);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(httptest::Send(Port, "GET", "/second").Status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(httptest::ReadToClose(kept), "");
  ::close(kept);
}
