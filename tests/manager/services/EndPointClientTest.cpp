/*
 * Drives TEndpointClient against a fake HTTP server and checks both ends of an exchange: what the
 * client reports and what the server recorded. Echo answers with the verb, target and body it
 * received, so the returned text proves what arrived. The first tests need no server, since they
 * only build URLs and encode path segments. The TLS fixture makes its certificates once, and its
 * tests set QUENDREL_CA_FILE before they connect. Failures are read from the client's state, with
 * a ResponseCode of -1 when no answer came, and not from exceptions.
 */
#include "manager/services/EndPointClient.h"

#include "FakeHttpServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::ScopedEnv;

// The blank before the body is sent even when the body is empty, so a GET of Config comes back as
// "GET /Config " with a trailing space, which later tests compare literally.
TFakeResponse Echo(const TFakeRequest &request) {
  TFakeResponse response;
  response.Body = request.Method + " " + request.Target + " " + request.Body;
  return response;
}

TEST(EndpointClient, SchemeDecidesBetweenPlainHttpAndTls) {
  struct Case {
    const char *endpoint;
    bool tls;
  } cases[] = {{"http://engine", false}, {"HTTP://engine", false}, {"hTtP://engine", false},
               {"https://engine", true}, {"engine", true},         {"httpgw01", true}};
  for (const auto &c : cases)
    EXPECT_EQ(TEndpointClient(c.endpoint, 7200, "u", "p", "Config").UsesTLS(), c.tls) << c.endpoint;
}

TEST(EndpointClient, FullUrlJoinsEndpointPortAndResource) {
  EXPECT_EQ(TEndpointClient("http://engine", 7200, "", "", "Config").FullURL(), "http://engine:7200/Config");
  // Without a port argument the endpoint has to carry the port itself, and the resource is
  // appended as it stands, query included.
  EXPECT_EQ(TEndpointClient("http://engine:7200", "", "", "doc/log?textOnly").FullURL(),
            "http://engine:7200/doc/log?textOnly");
  // One text in place of user and password selects the token constructors, which join the URL in
  // the same way.
  EXPECT_EQ(TEndpointClient("https://engine", 443, "tok", "Batch").FullURL(), "https://engine:443/Batch");
  EXPECT_EQ(TEndpointClient("https://engine:1", "tok", "Batch").FullURL(), "https://engine:1/Batch");
}

TEST(EndpointClient, PathSegmentsAreEncodedWhole) {
  EXPECT_EQ(TEndpointClient::EncodePathSegment("nightly-run_1.~"), "nightly-run_1.~");
  // The text must stay one segment: a bare slash would split the path, "?" would begin a query,
  // "#" would begin a fragment and "%" would read as an escape.
  EXPECT_EQ(TEndpointClient::EncodePathSegment("my batch/1?x#y%"), "my%20batch%2F1%3Fx%23y%25");
  // Encoding works on UTF-8 bytes, not on characters: "ö" is the two bytes C3 B6 and becomes two
  // escapes.
  EXPECT_EQ(TEndpointClient::EncodePathSegment("Größe"), "Gr%C3%B6%C3%9Fe");
}

TEST(EndpointClient, PlainHttpRequestsCarryTheirVerbBodyAndNoCredentials) {
  TFakeHttpServer server(Echo);
  struct Case {
    const char *verb;
    std::string resource, body, target;
  } cases[] = {
      {"GET", "Config", "", "/Config"},
      {"PUT", "Config", R"({"port":7200})", "/Config"},
      {"POST", "MessageSet", R"({"messageSet":[]})", "/MessageSet"},
      {"POST", "Config", "", "/Config"},
      {"DELETE", "Batch/" + TEndpointClient::EncodePathSegment("night run/2"), "", "/Batch/night%20run%2F2"},
      {"GET", "doc/log?textOnly", "", "/doc/log?textOnly"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    SCOPED_TRACE(std::string(c.verb) + " " + c.resource);
    // The client is given credentials although the endpoint is plain HTTP, so that the missing
    // Authorization header below means they were held back.
    TEndpointClient client("HTTP://127.0.0.1", server.Port(), "admin", "secret", c.resource);
    std::string result;
    std::string verb = c.verb;
    if (verb == "GET")
      result = client.Get();
    else if (verb == "PUT")
      client.Put(c.body);
    else if (verb == "POST")
      result = client.Post(c.body);
    else
      result = client.Delete();
    EXPECT_EQ(client.ResponseCode(), 200);
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.ResponseText(), "HTTP/1.1 200 OK");
    // Put's result is not taken, so there is no echo to compare; its body is checked on the
    // server's side instead.
    if (verb != "PUT") {
      EXPECT_EQ(result, verb + " " + c.target + " " + c.body);
    }

    auto requests = server.Requests();
    // One server serves the whole loop and keeps its requests, so after case i it must hold i + 1.
    // A request sent twice or lost breaks the count, and the assertion also guards the call of
    // back().
    ASSERT_EQ(requests.size(), i + 1);
    const auto &request = requests.back();
    EXPECT_EQ(request.Method, verb);
    EXPECT_EQ(request.Target, c.target);
    EXPECT_EQ(request.Version, "HTTP/1.1");
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_FALSE(request.HasHeader("Authorization"));
    EXPECT_EQ(request.Body, c.body);
    if (verb == "PUT" || verb == "POST") {
      // The POST with an empty body must still declare its length, as "0".
      EXPECT_EQ(request.Header("Content-Length"), std::to_string(c.body.size()));
      EXPECT_EQ(request.Header("Content-Type"), "application/json");
    }
  }
}

TEST(EndpointClient, ErrorStatusesAndFailuresNeverRaise) {
  TFakeHttpServer server([](const TFakeRequest &) {
    TFakeResponse response;
    response.Status = 500;
    response.Reason = "PUT Config failed: bad document";
    response.Body = "an error page";
    return response;
  });
  // One client makes several calls in a row; its code and text describe the latest one.
  TEndpointClient client("http://127.0.0.1", server.Port(), "", "", "Config");
  EXPECT_NO_THROW(client.Put("{}"));
  EXPECT_EQ(client.ResponseCode(), 500);
  // The text is the status line with the server's own reason, not the body: "an error page" turns
  // up in no result.
  EXPECT_EQ(client.ResponseText(), "HTTP/1.1 500 PUT Config failed: bad document");
  // An error status is a failure: GET gives the failure's text, the others nothing.
  EXPECT_EQ(client.Get(), "HTTP/1.1 500 PUT Config failed: bad document");
  EXPECT_EQ(client.ResponseCode(), 500);
  EXPECT_EQ(client.Post("{}"), "");
  EXPECT_EQ(client.Delete(), "");
  EXPECT_EQ(client.ResponseCode(), 500);

  // Nothing listens: no answer at all.
  int port = testsupport::FreeTcpPort();
  TEndpointClient absent("http://127.0.0.1", port, "", "", "Config");
  std::string body = absent.Get();
  EXPECT_EQ(absent.ResponseCode(), -1);
  // With no status line to show, ResponseText holds a description of the failure. Get returns the
  // same text, so a caller must look at ResponseCode to tell it from a body.
  EXPECT_FALSE(absent.ResponseText().empty());
  EXPECT_EQ(body, absent.ResponseText());
  EXPECT_EQ(absent.Post("{}"), "");
  EXPECT_EQ(absent.ResponseCode(), -1);
  EXPECT_EQ(absent.Delete(), "");

  // An address that is no URL at all.
  TEndpointClient broken("http://", "", "", "Config");
  EXPECT_NO_THROW(broken.Get());
  EXPECT_EQ(broken.ResponseCode(), -1);
}

// A request goes to the address its host text shows: a text the look-up would
// read as another address ("127.1" is 127.0.0.1 to it) makes no request.
TEST(EndpointClient, AHostIsTheAddressItShowsOrNoRequestIsMade) {
  TFakeHttpServer server(Echo);
  for (const std::string host : {"127.1", "127.0.0.001", "0x7f.0.0.1", "2130706433"}) {
    TEndpointClient client("http://" + host, server.Port(), "", "", "Config");
    EXPECT_EQ(client.Get(), "Host " + host +
                                " refused: an IPv4 address is written as four decimal numbers from 0 to 255 "
                                "without leading zeros (such as 127.0.0.10)");
    EXPECT_EQ(client.ResponseCode(), -1);
  }
  // The refusal comes before anything is sent; the plain address below then shows that the same
  // server does answer.
  EXPECT_TRUE(server.Requests().empty());
  TEndpointClient plain("http://127.0.0.1", server.Port(), "", "", "Config");
  EXPECT_EQ(plain.Get(), "GET /Config ");

  const struct {
    const char *endpoint, *host;
  } cases[] = {{"127.0.0.010", "127.0.0.010"},  {"https://127.1/x", "127.1"}, {"http://[::1]:80", "::1"},
               {"localhost:7200", "localhost"}, {"HTTP://engine", "engine"},  {"", ""}};
  for (const auto &c : cases)
    EXPECT_EQ(TEndpointClient::HostOf(c.endpoint), c.host) << c.endpoint;
}

TEST(EndpointClient, DeclaredLatinCharsetBecomesUtf8) {
  TFakeHttpServer server([](const TFakeRequest &) {
    TFakeResponse response;
    // F6 and DF are "ö" and "ß" in ISO-8859-1. The literal is split because a hex escape takes in
    // each hex digit that follows, so the "e" would become part of it.
    response.Body = "Gr\xF6\xDF"
                    "e";
    response.ContentType = "text/plain; charset=ISO-8859-1";
    return response;
  });
  TEndpointClient client("http://127.0.0.1", server.Port(), "", "", "doc/log?textOnly");
  EXPECT_EQ(client.Get(), "Größe");
}

// The certificates live in one static directory shared by the tests of this fixture, which only
// read them, by name through File.
class EndpointClientTls : public ::testing::Test {
protected:
  static std::unique_ptr<testsupport::TempDir> Dir;

  static void SetUpTestSuite() {
    Dir = std::make_unique<testsupport::TempDir>();
    ASSERT_TRUE(testsupport::MakeTestCertificates(Dir->path()));
    // The second set, prefixed "other", supplies otherca.pem, a CA that did not sign server.pem.
    ASSERT_TRUE(testsupport::MakeTestCertificates(Dir->path(), "other"));
    // A certificate from the trusted CA, but for another host name.
    const std::string d = Dir->str();
    // With set -e the shell stops at the first failing step, so exit code 0 means that both
    // openssl runs worked. Signing with ca.pem leaves the host name as the reason to refuse
    // wrong.pem.
    ASSERT_EQ(
        testsupport::RunCommand(
            "bash -c \"set -e; cd '" + d +
            "'; openssl req -new -newkey rsa:2048 -nodes -subj '/CN=wronghost' -keyout wrong.key -out "
            "wrong.csr 2>/dev/null; printf 'subjectAltName=DNS:wronghost\\nextendedKeyUsage=serverAuth\\n' > "
            "wrong.cnf; openssl x509 -req -in wrong.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
            "-extfile wrong.cnf -out wrong.pem 2>/dev/null\""),
        0);
  }
  static void TearDownTestSuite() { Dir.reset(); }

  static std::string File(const char *name) { return (Dir->path() / name).string(); }
};

std::unique_ptr<testsupport::TempDir> EndpointClientTls::Dir;

TEST_F(EndpointClientTls, HttpsSendsBasicCredentialsOrTheBearerToken) {
  // The variable names the CA that signed server.pem; without it the handshakes below would fail,
  // as the next test shows.
  ScopedEnv ca("QUENDREL_CA_FILE", File("ca.pem"));
  TFakeTls tls{File("server.pem"), File("server.key"), false};
  TFakeHttpServer server(Echo, &tls);

  struct Case {
    std::string endpoint;
    bool basic;
    std::string token;
    std::string authorization;
  } cases[] = {
      {"https://localhost", true, "", "Basic YWRtaW46czNjcjN0IHc="},
      {"https://127.0.0.1", true, "", "Basic YWRtaW46czNjcjN0IHc="},
      {"localhost", true, "", "Basic YWRtaW46czNjcjN0IHc="},
      {"https://localhost", false, "tok123", "Bearer tok123"},
      {"https://localhost", false, "   ",
       "Basic Og=="}, // a blank token means Basic, here with no credentials
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.endpoint + " " + c.authorization);
    std::unique_ptr<TEndpointClient> client;
    // The argument count picks the constructor: user and password, or a single token.
    if (c.basic)
      client = std::make_unique<TEndpointClient>(c.endpoint, server.Port(), "admin", "s3cr3t w", "Config");
    else
      client = std::make_unique<TEndpointClient>(c.endpoint, server.Port(), c.token, "Config");
    EXPECT_EQ(client->Get(), "GET /Config ");
    EXPECT_EQ(client->ResponseCode(), 200) << client->ResponseText();
    // The server is shared by the cases, so the newest request is the one this case made.
    auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Header("Authorization"), c.authorization);
  }
}

TEST_F(EndpointClientTls, RefusesServersItCannotTrust) {
  // Each case spoils one thing in the setup that works in the test above: the CA, its presence,
  // the host name or the protocol version.
  struct Case {
    const char *name;
    std::string caFile, cert, key;
    bool tls11;
  } cases[] = {
      {"untrusted CA", File("otherca.pem"), File("server.pem"), File("server.key"), false},
      {"no CA file", "", File("server.pem"), File("server.key"), false},
      {"wrong host name", File("ca.pem"), File("wrong.pem"), File("wrong.key"), false},
      {"TLS 1.1 only", File("ca.pem"), File("server.pem"), File("server.key"), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // An empty caFile becomes nullopt, so that this case runs with no CA named in the environment.
    ScopedEnv ca("QUENDREL_CA_FILE", c.caFile.empty() ? std::nullopt : std::optional<std::string>(c.caFile));
    TFakeTls tls{c.cert, c.key, c.tls11};
    // A new server for each case keeps the check for no requests free of what earlier cases did.
    TFakeHttpServer server(Echo, &tls);
    TEndpointClient client("https://localhost", server.Port(), "admin", "secret", "Config");
    std::string body;
    EXPECT_NO_THROW(body = client.Get());
    EXPECT_NE(client.ResponseCode(), 200);
    // The connection fails before there is an HTTP answer, so there is no status, and Get returns
    // the failure's text.
    EXPECT_EQ(client.ResponseCode(), -1);
    EXPECT_EQ(body, client.ResponseText());
    EXPECT_FALSE(body.empty());
    // The credentials never left the client.
    EXPECT_TRUE(server.Requests().empty());
  }
}

} // namespace
