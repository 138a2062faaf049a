// The real QuendrelSvc driven over HTTP and HTTPS, delivering to loopback
// receivers and to a real rsyslog.
#include "tests/engine/EngineDocuments.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/Inflate.h"

#include "model/SysLogSvcConfig.h"
#include "model/SyslogReceiver.h"
#include "model/json/Json.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace enginetest;
using testsupport::FreeTcpPort;
using testsupport::ReadFileBytes;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The three receivers differ in transport and framing, and the second message leaves out the
// counted one. Comparing each sink's whole content therefore checks both the bytes and the
// routing: a message sent to the wrong receiver shows up as extra data.
TEST(EngineEndToEnd, MessageSetArrivesAtEveryReceiverWithTheExactBytes) {
  TEngine engine;
  TTcpSink lf, counted;
  TUdpSink udp;
  auto config = engine.NewConfig();
  config.AddReceiver(Receiver("lf", lf.Port(), sltTCP, sdlLineFeed));
  config.AddReceiver(Receiver("counted", counted.Port(), sltTCP, sdlNone));
  config.AddReceiver(Receiver("udp", udp.Port(), sltUDP));
  ASSERT_TRUE(engine.StartWith(config));

  // A message picks its receivers by the ports in its destination list, so the first goes to all
  // three sinks and the second only to the line-feed and UDP ones.
  std::vector<int> all = {lf.Port(), counted.Port(), udp.Port()};
  auto r = engine.Send(
      "POST", "/MessageSet",
      MessageSet({BsdMessage("first \\u00e9", all), BsdMessage("second", {lf.Port(), udp.Port()})}));
  EXPECT_EQ(r.Status, 200);

  std::string first = BsdWire("first \xE9"), second = BsdWire("second");
  std::string expectLf = first + "\n" + second + "\n";
  ASSERT_TRUE(lf.WaitForSize(expectLf.size()));
  EXPECT_EQ(lf.Bytes(), expectLf);
  // With sdlNone the TCP stream is framed by length: the byte count in decimal, a space, then the
  // message with no delimiter after it. The header takes 36 bytes and the text 7, so this frame
  // starts with "43 <133>".
  std::string expectCounted = std::to_string(first.size()) + " " + first;
  ASSERT_TRUE(counted.WaitForSize(expectCounted.size()));
  EXPECT_EQ(counted.Bytes(), expectCounted);
  // Over UDP each message is a datagram of its own, with neither a delimiter nor a length. Waiting
  // for two of them first keeps the comparison from running on a half-filled list.
  ASSERT_TRUE(WaitUntil([&] { return udp.Datagrams().size() >= 2; }));
  EXPECT_EQ(udp.Datagrams(), (std::vector<std::string>{first, second}));

  EXPECT_EQ(engine.Stop(), 0);
}

// Takes the configuration the engine reports, splices in a second receiver and puts it back, then
// checks the order of the restart in the log and that the new receiver really gets messages.
TEST(EngineEndToEnd, PutConfigAddsAReceiverThroughAReconfiguration) {
  TEngine engine;
  TTcpSink one, two;
  auto config = engine.NewConfig();
  config.AddReceiver(Receiver("one", one.Port(), sltTCP));
  ASSERT_TRUE(engine.StartWith(config));
  // This batch exists so that the reconfiguration has something to end; the empty batch list
  // further down depends on it.
  EXPECT_EQ(engine.Send("PUT", "/Batch", BatchJson("Nightly", one.Port(), 3600)).Status, 200);

  // The splice works on text. It needs the receivers array to be the last member of the object, so
  // that cutting the final "]}" leaves the array open, and it needs one receiver already there, so
  // that the leading comma is valid.
  std::string body = engine.Send("GET", "/Config").Body;
  ASSERT_EQ(body.substr(body.size() - 2), "]}");
  // In this raw string "\\LF" is JSON for the text \LF, the name of the line-feed delimiter. That
  // is why the message to this receiver is expected to end in "\n".
  std::string added = R"({"name":"two","host":"127.0.0.1","port":)" + std::to_string(two.Port()) +
                      R"(,"transport":"TCP","tcpDelimiter":"\\LF"})";
  body = body.substr(0, body.size() - 2) + "," + added + "]}";
  EXPECT_EQ(engine.Send("PUT", "/Config", body).Status, 200);

  // The first start logged a count of 1, so a count of 2 can only come from the restart. Once it
  // is there, the steps before it can be read from a single snapshot of the log.
  ASSERT_TRUE(engine.LogHas("Receiver Count: 2"));
  auto lines = engine.LogLines();
  int a = TEngine::Find(lines, "Shutting down for reconfigure");
  // Each search starts from the previous hit, so a similar line from the first start cannot stand
  // in for a step of the reconfiguration.
  int b = TEngine::Find(lines, "Stopping REST EndPoint", a);
  int c = TEngine::Find(lines, "Clear Config", b);
  int d = TEngine::Find(lines, "Reload Config", c);
  int e = TEngine::Find(lines, "Starting up for reconfigure", d);
  int f = TEngine::Find(lines, "Receiver Count: 2", e);
  EXPECT_TRUE(a >= 0 && b > a && c > b && d > c && e > d && f > e)
      << a << " " << b << " " << c << " " << d << " " << e << " " << f;
  // The reconfiguration stopped the endpoint, so requests have to wait until it listens again.
  ASSERT_TRUE(engine.WaitListening());
  // The reconfiguration ended every batch.
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");

  EXPECT_EQ(engine.Send("POST", "/MessageSet", MessageSet({BsdMessage("to two", {two.Port()})})).Status, 200);
  std::string expect = BsdWire("to two") + "\n";
  ASSERT_TRUE(two.WaitForSize(expect.size()));
  EXPECT_EQ(two.Bytes(), expect);
  EXPECT_EQ(engine.Stop(), 0);
}

// One engine serves three groups of checks: the life of a batch from PUT to DELETE, the log as
// text and as a page, and the files installed next to the executable.
TEST(EngineEndToEnd, BatchesLogAndStaticFiles) {
  TEngine engine;
  TTcpSink sink;
  auto config = engine.NewConfig();
  config.AddReceiver(Receiver("sink", sink.Port(), sltTCP));
  ASSERT_TRUE(engine.StartWith(config));

  // The last argument decides whether the batch repeats: with 3600 it stays listed after its first
  // send, while the -1 used further down makes it run once.
  EXPECT_EQ(engine.Send("PUT", "/Batch", BatchJson("Nightly", sink.Port(), 3600)).Status, 200);
  std::string wire = BsdWire("from batch") + "\n";
  ASSERT_TRUE(sink.WaitForSize(wire.size()));
  EXPECT_EQ(sink.Bytes(), wire);
  auto list = TJSONObject::ParseJSONObject(engine.Send("GET", "/Batch").Body);
  ASSERT_EQ(list.GetArray("batches")->Count(), 1u);
  // Pins the number of members a listed batch has, so adding or dropping one in the reply must be
  // matched here.
  EXPECT_EQ(list.GetArray("batches")->Items(0).AsObject().Count(), 15u);
  EXPECT_EQ(engine.Send("DELETE", "/Batch/Nightly").Status, 200);
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");
  // The second DELETE finds nothing. The error text comes back in the reason phrase of the status
  // line, not in the body.
  auto missing = engine.Send("DELETE", "/Batch/Nightly");
  EXPECT_EQ(missing.Status, 500);
  EXPECT_EQ(missing.Reason, "[EndPoint] Batch Nightly not found");

  // A batch that does not repeat removes itself through the service thread.
  EXPECT_EQ(engine.Send("PUT", "/Batch", BatchJson("Once", sink.Port(), -1)).Status, 200);
  EXPECT_TRUE(engine.LogHas("Removing One Time Batch"));
  // The log line alone does not show that the batch has left the list, so the list is polled until
  // it is empty.
  EXPECT_TRUE(WaitUntil([&] { return engine.Send("GET", "/Batch").Body == R"({"batches":[]})"; }));

  // A bare textOnly gives the plain log, while "textOnly=1" below still gives the HTML page. The
  // second request also shows that the case of the path does not matter.
  auto log = engine.Send("GET", "/Doc/log?textOnly");
  EXPECT_EQ(log.Status, 200);
  EXPECT_NE(log.Body.find("All Your Base Are Belong To Us!\r\n"), std::string::npos);
  EXPECT_EQ(log.Body.find("<html>"), std::string::npos);
  auto page = engine.Send("GET", "/doc/LOG?textOnly=1");
  // Searching backwards from position 0 can match only at the start, so this is a "begins with"
  // test.
  EXPECT_EQ(page.Body.rfind("<html><head><title>LogFile</title></head><body><pre>", 0), 0u);

  // Files shipped beside the engine.
  std::string bin = fs::path(QUENDREL_SVC_PATH).parent_path().string();
  // The script is sent compressed, so the body has to be inflated before it can be compared with
  // the file on disk.
  auto js = engine.Send("GET", "/Doc/api.js");
  EXPECT_EQ(js.Header("content-encoding"), "gzip");
  EXPECT_EQ(httptest::Inflate(js.Body), ReadFileBytes(bin + "/api/api.js"));
  auto api = engine.Send("GET", "/doc/api");
  EXPECT_EQ(api.Header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(api.Body.find("POST /MessageSet"), std::string::npos);
  auto guide = engine.Send("GET", "/Doc/help");
  EXPECT_EQ(guide.Header("content-type"), "application/pdf");
  EXPECT_EQ(guide.Body.rfind("%PDF", 0), 0u);
  EXPECT_EQ(engine.Send("GET", "/favicon.ico").Body, ReadFileBytes(bin + "/favicon.ico"));
  EXPECT_EQ(engine.Send("PATCH", "/Config").Status, 404);
  EXPECT_EQ(engine.Stop(), 0);
}

// Drives the endpoint with outside clients: curl for certificate checking and Basic
// authentication, openssl for the protocol versions the server takes.
TEST(EngineEndToEnd, HttpsRequiresCredentialsAndTls12) {
  TEngine engine;
  ASSERT_TRUE(testsupport::MakeTestCertificates(engine.Dir.path()));
  auto config = engine.NewConfig();
  config.SetProtocol("HTTPS");
  config.SetUserName("operator");
  // The space and the colon are deliberate test values. Basic credentials are joined with a colon,
  // so the server must split at the first one only, or this password would be cut to "pa ss".
  config.SetPassword("pa ss:word");
  config.SetCertFile((engine.Dir / "server.pem").string());
  config.SetKeyFile((engine.Dir / "server.key").string());
  ASSERT_TRUE(engine.StartWith(config));

  // The -i option puts the status line and headers in the output, which the checks on status and
  // header need. Since --cacert names the test CA, curl refuses a server certificate that this CA
  // did not sign.
  std::string curl = "curl -s -i --cacert " + (engine.Dir / "ca.pem").string() +
                     " https://localhost:" + std::to_string(engine.Port) + "/Config";
  auto none = httptest::Parse(httptest::Capture(curl));
  EXPECT_EQ(none.Status, 401);
  EXPECT_EQ(none.Header("www-authenticate"), "Basic realm=\"Enter User name and Password\"");
  EXPECT_EQ(none.Body, "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>");
  auto ok = httptest::Parse(httptest::Capture(curl + " -u 'operator:pa ss:word'"));
  EXPECT_EQ(ok.Status, 200);
  EXPECT_NE(ok.Body.find("\"protocol\":\"HTTPS\""), std::string::npos);
  EXPECT_EQ(httptest::Parse(httptest::Capture(curl + " -u 'operator:wrong'")).Status, 401);

  std::string sclient = "openssl s_client -connect 127.0.0.1:" + std::to_string(engine.Port) + " -CAfile " +
                        (engine.Dir / "ca.pem").string();
  // With its input at /dev/null, s_client ends right after connecting, so its exit status tells
  // whether the handshake worked.
  EXPECT_EQ(RunCommand(sclient + " -tls1_2 </dev/null >/dev/null 2>&1"), 0);
  // The lower security level lets the client offer TLS 1.1 at all; without it the client's own
  // policy could cause the failure instead of the server.
  EXPECT_NE(RunCommand(sclient + " -tls1_1 -cipher DEFAULT:@SECLEVEL=0 </dev/null >/dev/null 2>&1"), 0);

  EXPECT_TRUE(engine.LogHas("No AUTH Info From 127.0.0.1"));
  EXPECT_TRUE(engine.LogHas("Bad Password From 127.0.0.1"));
  EXPECT_EQ(engine.Stop(), 0);
  // Runs after the stop so that the shutdown lines are searched for the password as well.
  for (auto &line : engine.LogLines())
    EXPECT_EQ(line.find("pa ss:word"), std::string::npos) << line;
}

// Checks the start-up block line by line. The three receivers are set up so that each takes a
// different path through the optional lines.
TEST(EngineEndToEnd, LogsTheConfigurationAtStartUpWithoutThePassword) {
  TEngine engine;
  TTcpSink tcp, crlf;
  TUdpSink udp;
  auto config = engine.NewConfig();
  config.SetUserName("operator");
  config.SetPassword("");
  // A delimiter is set here although the transport is UDP: the expected block has no delimiter,
  // persistence or NoDelimOnLast line for this receiver.
  config.AddReceiver(Receiver("u", udp.Port(), sltUDP, sdlNewLine));
  // For TCP with sdlNone the persistence lines are expected but no TCPDelimiter line.
  auto counted = Receiver("t", tcp.Port(), sltTCP, sdlNone);
  counted->SetForwardHeader("FWD");
  // The addresses are logged on one line, joined by a comma and a space.
  counted->ForwardIPList() = {"10.1.1.1", "10.1.1.2"};
  config.AddReceiver(std::move(counted));
  auto lines3 = Receiver("c", crlf.Port(), sltTCP, sdlNewLine);
  lines3->SetPersistentConnection(true);
  lines3->SetNoDelimOnLast(true);
  // A header of blanks only counts as no header, so it is logged as None.
  lines3->SetForwardHeader("  ");
  config.AddReceiver(std::move(lines3));
  ASSERT_TRUE(engine.StartWith(config));
  // The log is read once, without further waiting, so this line has to be there before the
  // snapshot is taken.
  ASSERT_TRUE(engine.LogHas("SysLog player started"));
  auto lines = engine.LogLines();
  std::string u = std::to_string(udp.Port()), t = std::to_string(tcp.Port()), c = std::to_string(crlf.Port());
  // The order matters and the lines must be adjacent: they are compared by offset from the first
  // one, so a new log line anywhere inside the block shifts everything after it.
  std::vector<std::string> expected = {
      "REST Endpoint: 127.0.0.1:" + std::to_string(engine.Port),
      "REST Protocol: HTTP",
      "User Name: operator",
      "Password: ******",
      "Cert File: ",
      "Key File: ",
      "Root Cert File: ",
      "Receiver Count: 3",
      "  Receiver[0] Name = u",
      "  Receiver[0] Host = 127.0.0.1",
      "  Receiver[0] Port = " + u,
      "  Receiver[0] Transport = UDP",
      "  Receiver[0] ForwardedHeader = None",
      "  Receiver[1] Name = t",
      "  Receiver[1] Host = 127.0.0.1",
      "  Receiver[1] Port = " + t,
      "  Receiver[1] Transport = TCP",
      "  Receiver[1] Persistent TCP Connection = False",
      "  Receiver[1] NoDelimOnLast = False",
      "  Receiver[1] ForwardedHeader = FWD",
      "  Receiver[1] ForwardIPList = 10.1.1.1, 10.1.1.2",
      "  Receiver[2] Name = c",
      "  Receiver[2] Host = 127.0.0.1",
      "  Receiver[2] Port = " + c,
      "  Receiver[2] Transport = TCP",
      "  Receiver[2] TCPDelimiter = \\r\\n",
      "  Receiver[2] Persistent TCP Connection = True",
      "  Receiver[2] NoDelimOnLast = True",
      "  Receiver[2] ForwardedHeader = None",
      "Re-init Senders",
  };
  int at = TEngine::Find(lines, "REST Endpoint: ");
  ASSERT_GE(at, 0);
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string &line = lines[static_cast<size_t>(at) + i];
    // Cuts the log prefix, which ends at the first " - "; the 3 is the length of that separator.
    EXPECT_EQ(line.substr(line.find(" - ") + 3), expected[i]);
  }

  // Request values reach the log with control characters escaped, and the HTML
  // page of the log escapes markup.
  httptest::Exchange(engine.Port,
                     "GET /<b>x%0D%0Ay HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  // The path is percent-decoded before it is logged, so %0D%0A becomes a real line break. Written
  // as \x0D\x0A it stays on one line and cannot pass for a second log entry.
  ASSERT_TRUE(engine.LogHas("Got GET command /<b>x\\x0D\\x0Ay from"));
  auto page = engine.Send("GET", "/Doc/log");
  EXPECT_NE(page.Body.find("/&lt;b&gt;x"), std::string::npos);
  EXPECT_EQ(page.Body.find("/<b>x"), std::string::npos);
  EXPECT_EQ(engine.Stop(), 0);
}

// The two blocks give each engine its own lifetime, so the first one is gone before the second
// starts.
TEST(EngineEndToEnd, StopsCleanlyAndFailsWithoutConfiguration) {
  {
    TEngine engine;
    auto config = engine.NewConfig();
    ASSERT_TRUE(engine.StartWith(config));
    EXPECT_EQ(engine.Stop(SIGTERM), 0);
    EXPECT_FALSE(PortAccepts(engine.Port));
    auto lines = engine.LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("So long... and thanks for all the fish!"), std::string::npos)
        << lines.back();
    int stopping = TEngine::Find(lines, "Service Stopping");
    EXPECT_GE(stopping, 0);
    // Searching from the "Service Stopping" line shows that the endpoint was closed as part of the
    // shutdown and not earlier.
    EXPECT_GT(TEngine::Find(lines, "Stopping REST EndPoint", stopping), stopping);
  }
  {
    TEngine engine;
    // Started without writing a configuration: the process must end by itself with a nonzero
    // status, and its last log line must name the file it could not load.
    engine.Start();
    EXPECT_NE(engine.WaitExit(), 0);
    auto lines = engine.LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Error loading config file " + engine.ConfigFile + ": "), std::string::npos)
        << lines.back();
  }
}

// A kill in the middle of a configuration PUT leaves the write's temporary file
// beside the configuration: the next start removes it and reads the real file.
TEST(EngineEndToEnd, AConfigurationWriteCutShortLeavesNoFileBehindAfterTheNextStart) {
  // The configuration is written and the engine started in separate steps, so that the leftover
  // file can be placed between them.
  TEngine engine;
  auto config = engine.NewConfig();
  engine.WriteConfig(config);
  const fs::path folder = fs::path(engine.ConfigFile).parent_path();
  // The leftover has the form the clean-up looks for: a dot, the configuration's file name and a
  // random suffix, with XML that breaks off in the middle of a tag.
  WriteFileBytes(folder / ".SvcConfig.xml.q7Rt2Z", "<?xml version=\"1.0\"?><QuendrelCon");
  // A file with an unrelated name shows that the clean-up does not empty the folder.
  WriteFileBytes(folder / "notes.txt", "kept");
  engine.Start();
  ASSERT_TRUE(engine.WaitListening());
  EXPECT_FALSE(fs::exists(folder / ".SvcConfig.xml.q7Rt2Z"));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  EXPECT_TRUE(engine.LogHas("Removed 1 unfinished write(s) of the config file"));
  EXPECT_EQ(engine.Send("GET", "/Config").Status, 200);
  EXPECT_EQ(engine.Stop(), 0);
}

// Removes the configuration under a running engine and asks for a reload, which must end the
// process rather than leave it running on the old settings.
TEST(EngineEndToEnd, ReconfigurationWithoutAConfigurationEndsTheEngine) {
  TEngine engine;
  auto config = engine.NewConfig();
  ASSERT_TRUE(engine.StartWith(config));
  fs::remove(engine.ConfigFile);
  // The request is answered with 200 even though the reload then fails, so the reply does not tell
  // how the reconfiguration went.
  EXPECT_EQ(engine.Send("POST", "/Config").Status, 200);
  EXPECT_NE(engine.WaitExit(), 0);
  EXPECT_FALSE(PortAccepts(engine.Port));
  auto lines = engine.LogLines();
  // The error is searched for from the reload line onwards, which ties it to the reconfiguration
  // and not to the first start.
  int reload = TEngine::Find(lines, "Reload Config");
  ASSERT_GE(reload, 0);
  EXPECT_GT(TEngine::Find(lines, "Error loading config file " + engine.ConfigFile + ": ", reload), reload);
}

// Sends a stop while reconfigurations may still be queued or running, then uses line counts in the
// log to show that each restart was completed and that nothing started again after the stop.
TEST(EngineEndToEnd, StopDuringReconfigurationShutsDownOnce) {
  TEngine engine;
  auto config = engine.NewConfig();
  ASSERT_TRUE(engine.StartWith(config));
  // The first reconfiguration restarts the endpoint, so later requests may find it closed.
  for (int i = 0; i < 3; ++i) {
    // A refused or broken connection is an expected result here, so the exception is dropped and
    // the loop goes on.
    try {
      engine.Send("POST", "/Config");
    } catch (const std::exception &) {
    }
  }
  // A stop that comes before the service thread takes the first command ignores it;
  // this test is about a stop that meets a reconfiguration under way.
  ASSERT_TRUE(engine.LogHas("Shutting down for reconfigure"));
  EXPECT_EQ(engine.Stop(SIGINT), 0);
  auto lines = engine.LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("So long... and thanks for all the fish!"), std::string::npos);
  // Every reconfiguration that began also finished, and the stop shut down once more, last.
  auto count = [&](const std::string &part) {
    int n = 0;
    for (auto &l : lines)
      n += l.find(part) != std::string::npos;
    return n;
  };
  // Timing decides how many of the three requests take effect, so the counts are compared with
  // each other and not with a fixed number. Each shutdown logs the farewell once: with two
  // reconfigurations it must appear three times, the last time for the stop itself.
  int reconfigurations = count("Shutting down for reconfigure");
  EXPECT_GE(reconfigurations, 1);
  EXPECT_EQ(count("Starting up for reconfigure"), reconfigurations);
  EXPECT_EQ(count("So long... and thanks for all the fish!"), reconfigurations + 1);
  EXPECT_EQ(count("Service Stopping"), 1);
  // Finds the last time the endpoint was stopped. Senders are set up again on every start, so a
  // "Re-init Senders" line after this point would mean that the engine came back up after the
  // stop.
  int lastStop = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    if (lines[static_cast<size_t>(i)].find("Stopping REST EndPoint") != std::string::npos)
      lastStop = i;
  EXPECT_EQ(TEngine::Find(lines, "Re-init Senders", lastStop), -1);
}

// Sends bad requests one after another to a single engine, then shows that the configuration in
// memory, the file on disk and the receiver's stream are as if none of them had come.
TEST(EngineEndToEnd, MalformedRequestsAreRefusedAndChangeNothing) {
  TEngine engine;
  TTcpSink sink;
  auto config = engine.NewConfig();
  config.AddReceiver(Receiver("sink", sink.Port(), sltTCP));
  engine.WriteConfig(config);
  std::string configBefore = ReadFileBytes(engine.ConfigFile);
  // The two limits make the test practical: a body of 200000 bytes is over the maximum of 100000,
  // and a stalled client is dropped after one second.
  engine.Start({"QUENDREL_HTTP_MAX_BODY_BYTES=100000", "QUENDREL_HTTP_IDLE_SECONDS=1"});
  ASSERT_TRUE(engine.WaitListening());
  // The file and the live configuration are captured separately, since a refused PUT could change
  // one without the other.
  std::string liveBefore = engine.Send("GET", "/Config").Body;

  // Each case holds the raw bytes to send, so requests that are not valid HTTP can be listed with
  // the others.
  struct Case {
    std::string Name, Raw;
  } cases[] = {
      {"broken config JSON", WithBody("PUT", "/Config", std::string("{\"ip\":"))},
      {"config receivers of the wrong type",
       WithBody("PUT", "/Config", std::string("{\"receivers\":\"x\"}"))},
      {"config element of the wrong type", WithBody("PUT", "/Config", std::string("{\"receivers\":[true]}"))},
      {"config port zero", WithBody("PUT", "/Config", std::string("{\"port\":0}"))},
      {"config without a body", httptest::Request("PUT", "/Config")},
      {"huge config", WithBody("PUT", "/Config", std::string(200000, ' '))},
      {"broken message set", WithBody("POST", "/MessageSet", std::string("{\"messageSet\":[{]}"))},
      {"message set of the wrong type",
       WithBody("POST", "/MessageSet", std::string("{\"messageSet\":\"x\"}"))},
      {"message set element of the wrong type",
       WithBody("POST", "/MessageSet", std::string("{\"messageSet\":[1]}"))},
      {"broken batch", WithBody("PUT", "/Batch", std::string("{\"settings\":{\"startTime\":\"x\"}}"))},
      {"odd path", httptest::Request("GET", "/Doc/..%2F..%2Fetc%2Fpasswd")},
      {"NUL in path", httptest::Request("GET", "/Doc/a%00b")},
      {"missing batch", httptest::Request("DELETE", "/Batch/none")},
      {"unknown verb", httptest::Request("BREW", "/Config")},
      {"not HTTP", "HELLO\r\n\r\n"},
      {"huge header", "GET / HTTP/1.1\r\nX: " + std::string(100000, 'x') + "\r\n\r\n"},
  };
  for (const auto &c : cases) {
    auto r = httptest::Exchange(engine.Port, c.Raw);
    // Any 4xx or 5xx status is accepted, so the test does not fix which error a given case gets.
    EXPECT_GE(r.Status, 400) << c.Name;
    EXPECT_LT(r.Status, 600) << c.Name;
  }
  // A client that never finishes its request is cut off.
  int slow = httptest::Connect(engine.Port);
  // Announces 50 bytes but sends only 6, so the server is left waiting for the other 44 until the
  // idle limit ends the connection.
  httptest::SendAll(slow,
                    "POST /MessageSet HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 50\r\n\r\n{\"mess");
  // Returns only when the server closes, and the empty result shows that it closes without sending
  // a reply.
  EXPECT_EQ(httptest::ReadToClose(slow), "");
  ::close(slow);

  EXPECT_EQ(engine.Send("GET", "/Config").Body, liveBefore);
  EXPECT_EQ(ReadFileBytes(engine.ConfigFile), configBefore);
  EXPECT_EQ(engine.Send("POST", "/MessageSet", MessageSet({BsdMessage("still here", {sink.Port()})})).Status,
            200);
  // The sink is compared with this one message alone, so anything sent from a refused message set
  // would make it fail.
  std::string expect = BsdWire("still here") + "\n";
  ASSERT_TRUE(sink.WaitForSize(expect.size()));
  EXPECT_EQ(sink.Bytes(), expect);
  EXPECT_EQ(engine.Stop(), 0);
}

// Two of the three receivers are unfit, yet the engine must start and the good one must still
// deliver.
TEST(EngineEndToEnd, ReceiverThatCannotStartIsSkipped) {
  TEngine engine;
  TTcpSink sink;
  auto config = engine.NewConfig();
  config.AddReceiver(Receiver("sink", sink.Port(), sltTCP));
  // A destination names a host and a port but no transport, so this entry clashes with the first
  // one even though it uses UDP. The message is expected at the TCP sink.
  config.AddReceiver(Receiver("duplicate", sink.Port(), sltUDP));
  // The port is a free one with no listener, so the TLS connection that this persistent receiver
  // needs cannot be made.
  auto dead = Receiver("unreachable", FreeTcpPort(), sltTLSv1_2);
  dead->SetPersistentConnection(true);
  config.AddReceiver(std::move(dead));
  ASSERT_TRUE(engine.StartWith(config));
  EXPECT_EQ(engine.Send("POST", "/MessageSet", MessageSet({BsdMessage("ok", {sink.Port()})})).Status, 200);
  std::string expect = BsdWire("ok") + "\n";
  ASSERT_TRUE(sink.WaitForSize(expect.size()));
  EXPECT_EQ(sink.Bytes(), expect);
  EXPECT_EQ(engine.Stop(), 0);
}

// Checks the wire format against an independent syslog server: the template writes out the fields
// as rsyslog parsed them, so a header it reads differently shows up in the output file.
TEST(EngineEndToEnd, RsyslogReceivesAMessageSet) {
  // Root is needed for the chown and runuser commands below; without it, or without rsyslogd, the
  // test is skipped and not failed.
  if (RunCommand("command -v rsyslogd >/dev/null 2>&1") != 0 || ::geteuid() != 0)
    GTEST_SKIP() << "rsyslogd (run as root, dropped to nobody) is not available";
  TempDir h;
  fs::create_directories(h / "work");
  std::string H = h.str();
  // Port 0 lets the system choose a free port, which rsyslog then writes to tcp.port. The stream
  // is a temporary, so the file is flushed and closed at the end of this statement, before
  // rsyslogd reads it.
  std::ofstream(h / "rsyslog.conf") << "global(workDirectory=\"" << H << "/work\" net.enableDNS=\"off\")\n"
                                    << "module(load=\"imtcp\")\n"
                                    << "input(type=\"imtcp\" name=\"tcp\" address=\"127.0.0.1\" port=\"0\" "
                                       "listenPortFileName=\""
                                    << H << "/tcp.port\" ruleset=\"store\")\n"
                                    << "template(name=\"full\" type=\"string\" string=\"host=%hostname% "
                                       "app=%app-name% pid=%procid% msg=%msg%\\n\")\n"
                                    << "ruleset(name=\"store\") { action(type=\"omfile\" file=\"" << H
                                    << "/received.log\" template=\"full\") }\n";
  // The daemon runs as nobody and must be able to create its port, pid and output files in this
  // folder.
  RunCommand("chown -R nobody:nogroup " + H + " && chmod 755 " + H);
  // With -N1 rsyslogd only checks the configuration, so a mistake in it fails here and not as a
  // timeout later.
  ASSERT_EQ(RunCommand("rsyslogd -N1 -f " + H + "/rsyslog.conf >/dev/null 2>&1"), 0);
  // The trailing & puts the daemon in the background, so the status checked is that of launching
  // it and not of the daemon itself.
  ASSERT_EQ(RunCommand("runuser -u nobody -- rsyslogd -n -f " + H + "/rsyslog.conf -i " + H +
                       "/rsyslogd.pid >/dev/null 2>&1 &"),
            0);
  // The file can exist before the number is in it, so its size is checked too; reading it empty
  // would make stoi throw.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(h / "tcp.port") && fs::file_size(h / "tcp.port") > 0; }));
  int port = std::stoi(ReadFileBytes(h / "tcp.port"));

  TEngine engine;
  auto config = engine.NewConfig();
  // Uses length-framed TCP, so this also checks that rsyslog's TCP input accepts the engine's byte
  // counts.
  config.AddReceiver(Receiver("rsyslog", port, sltTCP, sdlNone));
  ASSERT_TRUE(engine.StartWith(config));
  EXPECT_EQ(engine.Send("POST", "/MessageSet", MessageSet({BsdMessage("to rsyslog", {port})})).Status, 200);
  // The result is kept and asserted only after the kill, because a failed ASSERT returns at once
  // and would leave the daemon running.
  bool got = WaitUntil(
      [&] { return ReadFileBytes(h / "received.log").find("msg= to rsyslog") != std::string::npos; });
  RunCommand("kill $(cat " + H + "/rsyslogd.pid) 2>/dev/null");
  ASSERT_TRUE(got) << ReadFileBytes(h / "received.log");
  // The space after "msg=" belongs to the parsed value: rsyslog keeps the blank that follows the
  // colon of the tag.
  EXPECT_NE(ReadFileBytes(h / "received.log").find("host=web01 app=app pid=42 msg= to rsyslog\n"),
            std::string::npos);
  EXPECT_EQ(engine.Stop(), 0);
}
