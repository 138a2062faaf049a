/*
 * Drives an endpoint's handlers for configuration, message sets, replay batches and documentation
 * files, then checks both the reply and what the request left behind. Most tests hand a request
 * straight to the dispatcher with no socket in between. The endpoint is built over the fixture's
 * own configuration holder, command queue, message sink and batch list, so a test can read a
 * request's effects off those objects once the call returns. A few tests start a further endpoint
 * on a free port and talk HTTP to it, for what shows only on the wire or across threads. The
 * receivers set up beforehand matter throughout, because message sets and batches are refused when
 * they name a destination that is not among them.
 */
#include "LogCapture.h"
#include "engine/batches/ReplayBatchList.h"
#include "engine/core/EngineCommandQueue.h"
#include "engine/core/QueueSink.h"
#include "engine/core/ServiceConfig.h"
#include "engine/endpoint/EndPoint.h"
#include "engine/endpoint/RequestText.h"
#include "model/SysLogMessage.h"
#include "model/SysLogSvcConfig.h"
#include "model/json/Json.h"
#include "tests/support/HttpTestClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Two destinations, so this one message becomes two queued entries. Both host and port pairs are
// among the receivers SetUp configures; changing one here without the other gets the message
// refused.
const char KBsdTwoDest[] =
    R"({"type":"BSD","facility":"LocalUseZero","severity":"Notice","host":"h1","process":"p","processId":1,)"
    R"("text":"bsd","sendTo":[{"host":"10.0.0.1","port":514},{"host":"10.0.0.2","port":514}]})";
// Shares its destination with the first one of KBsdTwoDest, so in a mixed set the message kind,
// not the host, tells which message an entry came from.
const char KIetfOneDest[] =
    R"({"type":"IETF","facility":"LocalUseZero","severity":"Notice","version":1,"messageId":"m","host":"h2",)"
    R"("process":"p","processId":2,"structuredData":"-","text":"ietf","sendTo":[{"host":"10.0.0.1","port":514}]})";

// Pastes the name in unescaped, so it must not hold a quote or backslash. The receiver at port
// 5999 is one SetUp configures, and the settings stand before the messages, which the tests that
// edit this text by searching for the first match rely on.
std::string BatchJson(const std::string &name, int interval = 3600) {
  return R"({"settings":{"name":")" + name + R"(","startTime":"","repeatInterval":)" +
         std::to_string(interval) +
         R"(,"repeatCount":0,"repeatUnit":2,"randomizeRepeatInterval":false,"messageInterval":0,)"
         R"("randomizeMessageInterval":false,"randomizeMessageOrder":false,"cronJob":false,"receiverSendPattern":2,)"
         R"("framing":0,"receivers":[{"name":"r","host":"127.0.0.1","port":5999}]},"messages":[)" +
         std::string(KBsdTwoDest) + "]}";
}

// The order of the members is part of the design: each one is built from those above it, and they
// are destroyed from the bottom up.
class EndPointResources : public ::testing::Test {
protected:
  void SetUp() override {
    TLogCapture::Instance();
    fs::create_directories(Dir / "app" / "api");
    Holder.ConfigFileName = (Dir / "data" / "SvcConfig.xml").string();
    auto config = std::make_unique<TSysLogSvcConfig>(Holder.ConfigFileName);
    config->SetLogLevel(5);
    // The receivers the messages and batches of these tests name.
    config->SetAsJSONString(
        R"({"receivers":[{"name":"a","host":"10.0.0.1","port":514},{"name":"b","host":"10.0.0.2","port":514},)"
        R"({"name":"c","host":"127.0.0.1","port":5999},{"name":"d","host":"h","port":1}]})");
    // Saved before it is handed over, since the pointer is empty after the move. The file also
    // gives the tests a known state to compare with when a refused PUT must leave the disk alone.
    config->Save();
    Holder.Replace(std::move(config));
    EndPoint = Make("HTTP");
  }
  // Empties the list while the sink and the queue behind it still exist, so that no batch a test
  // started outlives its body.
  void TearDown() override { BatchList.ClearAll(); }

  // AppDir is the folder the tests fill with pages, so what the endpoint serves depends on the
  // files a test has written there.
  TEndPointSettings Settings(int port, const std::string &protocol) {
    TEndPointSettings settings;
    settings.IP = "127.0.0.1";
    settings.Port = static_cast<uint16_t>(port);
    settings.Protocol = protocol;
    settings.AppDir = (Dir / "app").string();
    return settings;
  }

  // The endpoint made here is never started, so port 7200 is not bound and tests do not collide
  // over it; requests reach it through DispatchRequest only.
  std::unique_ptr<TEndPoint> Make(const std::string &protocol) {
    return std::make_unique<TEndPoint>(Settings(7200, protocol), &Commands, Sink, BatchList, Holder);
  }

  // Fills in a request by hand and dispatches it on the calling thread, so effects are in place on
  // return. RawPath keeps the path as sent while Path is decoded, which lets a handler tell an
  // encoded slash from a real one. HasBody is set only when a body is passed, so an empty body and
  // no body are different requests.
  TEndPointResponse Call(const std::string &verb, const std::string &path, const std::string *body = nullptr,
                         std::vector<std::string> query = {}) {
    TEndPointRequest q;
    q.Verb = verb;
    q.RawPath = path;
    q.Path = endpoint::PercentDecode(path);
    q.QueryItems = std::move(query);
    q.RemoteAddress = "127.0.0.1";
    if (body) {
      q.Body = *body;
      q.HasBody = true;
    }
    TEndPointResponse r;
    EndPoint->DispatchRequest(q, r);
    return r;
  }
  // The address passed on is valid only during this call, which is enough because the other
  // overload copies the body into the request.
  TEndPointResponse Call(const std::string &verb, const std::string &path, const std::string &body) {
    return Call(verb, path, &body);
  }

  // Takes out everything queued so far, in queue order, so the next check in the same test counts
  // only what was queued after it.
  std::vector<std::unique_ptr<TBaseSysLogMessage>> Drain() {
    std::vector<std::unique_ptr<TBaseSysLogMessage>> out;
    for (auto &m : Queue.GetAll())
      out.push_back(std::move(m));
    return out;
  }

  // Stays first, because the key path below is built from it, and so that the directory is the
  // last member to go.
  TempDir Dir;
  // Points the variable at a path no test creates, so a key file configured on the developer's
  // machine has no influence here.
  ScopedEnv Key{"QUENDREL_KEY_FILE", (Dir / "missing-key").string()};
  TServiceConfigHolder Holder;
  TEngineCommandQueue Commands;
  TSysLogMessageQueue Queue;
  // Feeds Queue, so whatever a handler enqueues can be read back with Drain.
  std::shared_ptr<TMessageSink> Sink = std::make_shared<TSignalledQueueSink>(Queue);
  TReplayBatchList BatchList;
  // Declared last so that it is destroyed first, while the queues, sink, list and holder it was
  // built with are still there.
  std::unique_ptr<TEndPoint> EndPoint;
};

} // namespace

// For GET the first path segment alone picks the configuration, in any case and with anything
// after it. PUT and POST are stricter: there a trailing slash or further segment makes the path
// unknown.
TEST_F(EndPointResources, GetResourcesByPath) {
  std::string json = Holder.Get()->AsJSONString();
  for (const char *path : {"/config", "/CONFIG/", "/Config/anything"}) {
    auto r = Call("GET", path);
    EXPECT_EQ(r.Status, 200) << path;
    EXPECT_EQ(r.ContentType, "application/json") << path;
    EXPECT_EQ(r.Body(), json) << path;
  }
  // No page has been written yet, so these paths fall back to a fixed text, and the icon and help
  // paths to an empty body. These checks must stay above the lines that create the files.
  EXPECT_EQ(Call("GET", "/").Body(), "Zantir Syslog Distribution Engine");
  EXPECT_EQ(Call("GET", "").Body(), "Zantir Syslog Distribution Engine");
  EXPECT_EQ(Call("GET", "/Doc/api").Body(), "Zantir Syslog Distribution Engine");
  auto icon = Call("GET", "/favicon.ico");
  EXPECT_EQ(icon.Status, 200);
  EXPECT_EQ(icon.Body(), "");
  EXPECT_EQ(Call("GET", "/doc/help").Body(), "");
  EXPECT_EQ(Call("GET", "/doc").Body(), "");

  // The endpoint is not rebuilt after this, so the files must be looked up on each request. Text
  // comes back line by line with CRLF endings, and the last line gains one although the file has
  // none; the PDF must arrive byte for byte.
  WriteFileBytes(Dir / "app" / "index.html", "<p>one</p>\n<p>two</p>");
  WriteFileBytes(Dir / "app" / "GettingStartedGuide.pdf", "%PDF-1.4 x");
  EXPECT_EQ(Call("GET", "/").Body(), "<p>one</p>\r\n<p>two</p>\r\n");
  auto pdf = Call("GET", "/Doc/Help");
  EXPECT_EQ(pdf.ContentType, "application/pdf");
  EXPECT_EQ(pdf.Body(), "%PDF-1.4 x");
}

// Covers three things about the api folder: how the index page is rewritten, how a name is matched
// to a file, and which names are refused.
TEST_F(EndPointResources, ApiFolderServesPlainNamesOnly) {
  // Under HTTPS only the quoted scheme alone, "http://" with both marks, becomes
  // "https://"; a quoted full address and unquoted text stay as written.
  const std::string page = "<script>var scheme = \"http://\";</script>\n"
                           "<a href=\"http://x/\">http://y</a> \"http://\"\"http://\"";
  WriteFileBytes(Dir / "app" / "api" / "index.html", page);
  WriteFileBytes(Dir / "app" / "api" / "style.css", "b{}");
  WriteFileBytes(Dir / "app" / "api" / "Tool.JS", "var t;");
  // Lies one level above the served folder, and the link below leads to it from inside. Neither
  // the link nor a path that climbs out may deliver its contents.
  WriteFileBytes(Dir / "app" / "secret.txt", "secret");
  fs::create_symlink(Dir / "app" / "secret.txt", Dir / "app" / "api" / "link.txt");

  auto api = Call("GET", "/doc/api");
  EXPECT_EQ(api.ContentType, "text/html");
  EXPECT_EQ(api.CharSet, "utf-8");
  EXPECT_EQ(api.Body(), "<script>var scheme = \"http://\";</script>\r\n"
                        "<a href=\"http://x/\">http://y</a> \"http://\"\"http://\"\r\n");
  EndPoint = Make("HTTPS");
  // Built by hand because Call does not set HasCredentials, which this request to the HTTPS
  // endpoint carries.
  TEndPointRequest q;
  q.Verb = "GET";
  q.RawPath = q.Path = "/doc/api";
  q.HasCredentials = true;
  TEndPointResponse r;
  EndPoint->DispatchRequest(q, r);
  EXPECT_EQ(r.Body(), "<script>var scheme = \"https://\";</script>\r\n"
                      "<a href=\"http://x/\">http://y</a> \"https://\"\"https://\"\r\n");
  // Call always goes through the EndPoint member, so it is put back to HTTP for the lookups that
  // follow.
  EndPoint = Make("HTTP");

  // Names are found ignoring case; how a file is sent follows the name asked for.
  const struct {
    // STYLE.CSS finds style.css on disk but gets an empty content type, as the upper-case ending
    // is not recognised; tool.js finds Tool.JS and gets its type from the lower-case name asked
    // for. A null Body means the content is not compared.
    const char *Path, *ContentType, *Body;
  } found[] = {
      {"/doc/style.css", "text/css", "b{}\r\n"},
      {"/doc/STYLE.CSS", "", "b{}\r\n"},
      {"/doc/Style.css", "text/css", "b{}\r\n"},
      {"/doc/tool.js", "application/javascript", nullptr},
  };
  for (const auto &c : found) {
    auto r = Call("GET", c.Path);
    EXPECT_EQ(r.Status, 200) << c.Path;
    EXPECT_EQ(r.ContentType, c.ContentType) << c.Path;
    if (c.Body) {
      EXPECT_EQ(r.Body(), c.Body) << c.Path;
    }
  }

  struct Case {
    // Besides a file that does not exist, these are names with a parent step, a backslash, a drive
    // prefix, and a link in two spellings. All get the same 404, so the reply does not reveal that
    // link.txt exists.
    std::string Path, Name;
  } missing[] = {
      {"/doc/missing.js", "missing.js"},     {"/doc/..", ".."},
      {"/doc/\\secret.txt", "\\secret.txt"}, {"/doc/c:secret.txt", "c:secret.txt"},
      {"/doc/link.txt", "link.txt"},         {"/doc/LINK.TXT", "LINK.TXT"},
  };
  for (const auto &c : missing) {
    auto m = Call("GET", c.Path);
    EXPECT_EQ(m.Status, 404) << c.Path;
    EXPECT_EQ(m.StatusText, "[EndPoint] Resource " + c.Name + " not found") << c.Path;
    // For the backslash and drive cases the requested name itself holds this word and appears in
    // the status text, so the body must not repeat the name either.
    EXPECT_EQ(m.Body().find("secret"), std::string::npos);
  }
  // The log gives the full path that was tried, which the client's reply leaves out.
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("[EndPoint] File " +
                                              (Dir / "app" / "api" / "missing.js").string() +
                                              " does not exist. /doc/missing.js"));
}

// Two messages with two and one destinations make 2 + 1 = 3 queue entries, each carrying a single
// destination.
TEST_F(EndPointResources, MessageSetIsQueuedWholeOneCopyPerDestination) {
  std::string body = std::string(R"({"messageSet":[)") + KBsdTwoDest + "," + KIetfOneDest + "]}";
  auto r = Call("POST", "/MessageSet", body);
  EXPECT_EQ(r.Status, 200);
  // The stored messages alone would not show a missing signal, so the event is checked as well.
  EXPECT_TRUE(Queue.Event().IsSet());
  auto got = Drain();
  ASSERT_EQ(got.size(), 3u);
  // The order of the set, then of each message's destinations; the distributor
  // groups them by receiver.
  EXPECT_EQ(got[0]->DestinationHost(), "10.0.0.1");
  EXPECT_EQ(got[0]->Kind(), TSysLogMessageKind::BSD);
  EXPECT_EQ(got[1]->DestinationHost(), "10.0.0.2");
  EXPECT_EQ(got[1]->DestinationPort(), 514);
  EXPECT_EQ(got[1]->Kind(), TSysLogMessageKind::BSD);
  EXPECT_EQ(got[2]->DestinationHost(), "10.0.0.1");
  EXPECT_EQ(got[2]->Kind(), TSysLogMessageKind::IETF);
  // The two log lines count different things: messages as received, then entries after one copy is
  // made per destination.
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("[EndPoint] Processing 2 message(s) in message set"));
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("[EndPoint] Queued 3 message(s) for their destinations"));

  // The resource name in any case; a type that names no kind is refused.
  std::string bsd = R"({"messageSet":[{"type":"BSD","sendTo":[{"host":"h","port":1}]}]})";
  EXPECT_EQ(Call("POST", "/messageset", bsd).Status, 200);
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->Kind(), TSysLogMessageKind::BSD);
  // Unlike the resource name, the type is matched with its case, so "ietf" is refused where "IETF"
  // is accepted. The error numbers messages from 1.
  std::string lower = R"({"messageSet":[{"type":"ietf","sendTo":[{"host":"h","port":1}]}]})";
  auto refused = Call("POST", "/messageset", lower);
  EXPECT_EQ(refused.Status, 500);
  EXPECT_NE(refused.StatusText.find("Message 1: Invalid Message Type ietf"), std::string::npos)
      << refused.StatusText;
  EXPECT_TRUE(Drain().empty());
}

// The same word arrives in four encodings and must come out as the same UTF-8 bytes, C3 A9 for the
// accented letter.
TEST_F(EndPointResources, BodiesAreReadAsTextInTheSystemCodePage) {
  // Pastes the bytes in as they are, so a body can hold text that is not valid UTF-8.
  auto set = [](const std::string &text) {
    return R"({"messageSet":[{"type":"BSD","text":")" + text + R"(","sendTo":[{"host":"h","port":1}]}]})";
  };
  // Writes the byte-order mark FF FE, then each character followed by a zero byte, so "A" becomes
  // 41 00. That is right for ASCII only; anything else has to come in through the tail, already
  // encoded.
  auto utf16le = [](const std::string &ascii, const std::string &tail) {
    std::string out = "\xFF\xFE";
    for (char c : ascii)
      out += std::string(1, c) + '\0';
    return out + tail;
  };
  // The UTF-16 body is joined from two pieces, and substr(2) cuts the second piece's byte-order
  // mark so that only one stands at the start. The accented letter is given with an explicit
  // length of 2, because a plain literal would end at its zero byte.
  struct Case {
    std::string Name, Body;
  } cases[] = {
      {"UTF-8", set("caf\xC3\xA9")},
      {"Windows-1252 (not valid UTF-8)", set("caf\xE9")},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + set("caf\xC3\xA9")},
      {"UTF-16LE with a byte-order mark",
       utf16le(R"({"messageSet":[{"type":"BSD","text":"caf)", std::string("\xE9\0", 2)) +
           utf16le(R"(","sendTo":[{"host":"h","port":1}]}]})", "").substr(2)},
  };
  for (const auto &c : cases) {
    auto r = Call("POST", "/MessageSet", c.Body);
    EXPECT_EQ(r.Status, 200) << c.Name << ": " << r.StatusText;
    auto got = Drain();
    ASSERT_EQ(got.size(), 1u) << c.Name;
    EXPECT_EQ(got[0]->MessageContent(), "caf\xC3\xA9") << c.Name;
  }
  // A configuration body in Windows-1252 reaches the configuration as UTF-8 too.
  std::string config =
      std::string(R"({"receivers":[{"name":"r)") + "\xE9" + R"(","host":"127.0.0.1","port":5514}]})";
  auto put = Call("PUT", "/Config", config);
  ASSERT_EQ(put.Status, 200) << put.StatusText;
  ASSERT_EQ(Holder.Get()->Receivers().Count(), 1);
  EXPECT_EQ(Holder.Get()->Receivers()[0].Name(), "r\xC3\xA9");
}

// A set is taken whole or not at all: where a good message is followed by 42 or by a sendTo that
// is no list, the good one must not be queued either. The member name is matched with its case, so
// "messageset" counts as absent. A message without destinations is no error; it just yields zero
// entries.
TEST_F(EndPointResources, BadMessageSetsQueueNothing) {
  struct Case {
    std::string Body;
    int Status;
  } cases[] = {
      {"this is not json", 500},
      {"[1,2]", 500},
      {R"({"messageSet":null})", 500},
      {R"({"messageSet":{"a":1}})", 500},
      {std::string(R"({"messageSet":[)") + KBsdTwoDest + ",42]}", 500},
      {std::string(R"({"messageSet":[)") + KBsdTwoDest + R"(,{"sendTo":7}]})", 500},
      // Without its set the body would answer as if it had been sent.
      {R"({"other":[]})", 500},
      {R"({"messageset":[{"text":"x"}]})", 500},
      {R"({"messageSet":[{"text":"no destinations"}]})", 200},
  };
  for (const auto &c : cases) {
    auto r = Call("POST", "/MessageSet", c.Body);
    EXPECT_EQ(r.Status, c.Status) << c.Body;
    if (c.Status == 500) {
      // Searching backwards from position 0 can match only at the start, so this tests the prefix
      // and leaves the parser's own wording open.
      EXPECT_EQ(r.StatusText.rfind("[EndPoint] Error Parsing Post Request Body: ", 0), 0u) << r.StatusText;
    }
    EXPECT_EQ(Queue.Count(), 0u) << c.Body;
  }
  // A missing body has its own message, distinct from that for a body that cannot be parsed.
  auto none = Call("POST", "/MessageSet");
  EXPECT_EQ(none.Status, 500);
  EXPECT_EQ(none.StatusText, "[EndPoint] Error processing POST: No request body");
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("No PostStream on Request"));
}

TEST_F(EndPointResources, PutConfigReplacesOnlyWhenTheBodyIsGood) {
  // The configuration exists twice, on disk and live in the holder. Both are recorded here,
  // because a refused PUT has to leave both as they were.
  std::string before = ReadFileBytes(Holder.ConfigFileName);
  std::string liveJson = Holder.Get()->AsJSONString();
  const char *bad[] = {
      "not json",      R"({"receivers":5})",         R"({"receivers":[1]})",
      R"({"port":0})", R"({"ip":"not an address"})", "[]",
  };
  for (const char *body : bad) {
    auto r = Call("PUT", "/Config", std::string(body));
    EXPECT_EQ(r.Status, 500) << body;
    EXPECT_EQ(r.StatusText.rfind("Exception occurred prcessing Endpoint command PUT: ", 0), 0u)
        << r.StatusText;
    EXPECT_EQ(Holder.Get()->AsJSONString(), liveJson) << body;
    EXPECT_EQ(ReadFileBytes(Holder.ConfigFileName), before) << body;
  }
  // A refused body must not trigger a restart either, so no command may have been posted, and the
  // same holds for a PUT without a body.
  EXPECT_EQ(Commands.Count(), 0u);
  EXPECT_EQ(Call("PUT", "/Config").Status, 500);
  EXPECT_EQ(Commands.Count(), 0u);

  std::string good =
      R"({"logLevel":5,"ip":"127.0.0.1","port":7300,"protocol":"HTTP","receivers":[)"
      R"({"name":"r1","host":"127.0.0.1","port":5514,"transport":"TCP","tcpDelimiter":"\\LF"}]})";
  auto r = Call("PUT", "/config", good);
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(Holder.Get()->Port(), 7300);
  ASSERT_EQ(Holder.Get()->Receivers().Count(), 1);
  // Read back through a separate object, which shows that the new configuration reached the file
  // and not just the holder.
  TSysLogSvcConfig reread(Holder.ConfigFileName);
  reread.Load();
  EXPECT_EQ(reread.Port(), 7300);
  EXPECT_EQ(reread.Receivers().Count(), 1);
  TEngineCommand command;
  ASSERT_TRUE(Commands.Take(command, 0));
  EXPECT_EQ(command.Command, WM_RECONFIGURE);

  // A POST brings no new configuration; it only asks the engine to reconfigure with the one it
  // has.
  EXPECT_EQ(Call("POST", "/Config").Status, 200);
  ASSERT_TRUE(Commands.Take(command, 0));
  EXPECT_EQ(command.Command, WM_RECONFIGURE);
}

// Batch names keep their case, so Nightly and nightly are two batches, while a second PUT of the
// same name takes the place of the first. Three PUTs therefore leave two batches.
TEST_F(EndPointResources, BatchesRunListAndEnd) {
  EXPECT_EQ(Call("GET", "/Batch").Body(), R"({"batches":[]})");
  EXPECT_EQ(Call("PUT", "/Batch", BatchJson("Nightly")).Status, 200);
  EXPECT_EQ(Call("PUT", "/Batch", BatchJson("Nightly", 7200)).Status, 200);
  EXPECT_EQ(Call("PUT", "/Batch", BatchJson("nightly")).Status, 200);
  EXPECT_EQ(BatchList.Count(), 2u);

  auto list = TJSONObject::ParseJSONObject(Call("GET", "/batch").Body());
  const TJSONArray *batches = list.GetArray("batches");
  ASSERT_NE(batches, nullptr);
  ASSERT_EQ(batches->Count(), 2u);
  // Pins the number of fields in a listed batch; adding or dropping a field in the listing means
  // changing this number too.
  EXPECT_EQ(batches->Items(0).AsObject().Count(), 15u);
  // The second batch named Nightly replaced the first.
  int nightly = 0;
  // Searches by name rather than by position, so the test does not depend on the order of the
  // list. The interval of 7200 shows that the later PUT won.
  for (size_t i = 0; i < batches->Count(); ++i) {
    const TJSONObject &b = batches->Items(i).AsObject();
    if (b.GetValueText("name").value_or("") == "Nightly") {
      ++nightly;
      EXPECT_EQ(b.GetValueText("repeatInterval").value_or(""), "7200");
    }
  }
  EXPECT_EQ(nightly, 1);

  // Cut off in the middle of the JSON; the batches already in the list must not be disturbed.
  auto bad = Call("PUT", "/Batch", std::string("{\"settings\":"));
  EXPECT_EQ(bad.Status, 500);
  EXPECT_EQ(BatchList.Count(), 2u);

  // A trailing slash makes this a path the endpoint does not know, hence 404 and nothing removed.
  // A well-formed path naming a batch that is not there gives 500 instead, as the repeated delete
  // shows.
  EXPECT_EQ(Call("DELETE", "/Batch/Nightly/").Status, 404);
  EXPECT_EQ(BatchList.Count(), 2u);
  EXPECT_EQ(Call("DELETE", "/Batch/Nightly").Status, 200);
  auto again = Call("DELETE", "/batch/Nightly");
  EXPECT_EQ(again.Status, 500);
  EXPECT_EQ(again.StatusText, "[EndPoint] Batch Nightly not found");
  EXPECT_EQ(BatchList.Count(), 1u);
  EXPECT_EQ(Call("DELETE", "/Batch/nightly").Status, 200);
  EXPECT_EQ(BatchList.Count(), 0u);

  // An encoded slash belongs to the name, not to the path.
  EXPECT_EQ(Call("PUT", "/Batch", BatchJson("a/b")).Status, 200);
  EXPECT_EQ(Call("DELETE", "/Batch/a/b").Status, 404);
  EXPECT_EQ(BatchList.Count(), 1u);
  // Once decoded, this path reads the same as the one refused above; only RawPath, where %2F is
  // still intact, tells the two apart.
  EXPECT_EQ(Call("DELETE", "/Batch/a%2Fb").Status, 200);
  EXPECT_EQ(BatchList.Count(), 0u);

  // A name with a line break cannot forge log lines, neither the endpoint's nor the list's.
  auto forged = Call("DELETE", "/Batch/x%0D%0AFAKE%20LINE");
  EXPECT_EQ(forged.Status, 500);
  // The CR and LF decoded from %0D%0A must appear in the log as the visible text \x0D\x0A.
  EXPECT_TRUE(
      TLogCapture::Instance().WaitFor("[EndPoint] Got Delete command for Batch x\\x0D\\x0AFAKE LINE"));
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("Batch x\\x0D\\x0AFAKE LINE not found"));
  for (const auto &line : TLogCapture::Instance().Lines())
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

// Sends requests with curl to check what direct dispatch cannot: headers, the status line and a
// body read from a socket.
TEST_F(EndPointResources, OverTheWireWithCurl) {
  int port = FreeTcpPort();
  // A second endpoint beside the fixture's, but over the same holder and sink, so Drain and Holder
  // show its effects as well.
  auto ep = std::make_unique<TEndPoint>(Settings(port, "HTTP"), &Commands, Sink, BatchList, Holder);
  ASSERT_TRUE(ep->Start());
  std::string base = "curl -s -i http://127.0.0.1:" + std::to_string(port);
  auto cfg = httptest::Parse(httptest::Capture(base + "/Config"));
  EXPECT_EQ(cfg.Status, 200);
  EXPECT_EQ(cfg.Header("content-type"), "application/json");
  EXPECT_EQ(cfg.Body, Holder.Get()->AsJSONString());

  std::string set = std::string(R"({"messageSet":[)") + KIetfOneDest + "]}";
  // Posted from a file, which spares the JSON's quotes from the shell; --data-binary sends the
  // bytes unchanged.
  WriteFileBytes(Dir / "set.json", set);
  auto posted = httptest::Parse(
      httptest::Capture(base + "/MessageSet -X POST --data-binary @" + (Dir / "set.json").string()));
  EXPECT_EQ(posted.Status, 200);
  EXPECT_EQ(Drain().size(), 1u);

  auto broken = httptest::Parse(httptest::Capture(base + "/MessageSet -X POST --data-binary '{broken'"));
  EXPECT_EQ(broken.Status, 500);
  EXPECT_EQ(broken.Reason.rfind("[EndPoint] Error Parsing Post Request Body: ", 0), 0u);
  // The error text travels in the status line, where a line break would cut it short and turn the
  // rest into header text.
  EXPECT_EQ(broken.Reason.find('\r'), std::string::npos);
  ep->Stop();
}

// A client that asks again right after a reconfiguration must not be answered
// by the endpoint about to go away: it stops listening before the restart.
TEST_F(EndPointResources, ReconfigurationClosesTheListenerButAnswersTheRequest) {
  // Each verb gets its own endpoint and port, because the first reconfiguration has already closed
  // the listener of its endpoint.
  for (const char *verb : {"PUT", "POST"}) {
    int port = FreeTcpPort();
    auto ep = std::make_unique<TEndPoint>(Settings(port, "HTTP"), &Commands, Sink, BatchList, Holder);
    ASSERT_TRUE(ep->Start());
    // The configuration keeps the endpoint where it runs, so the PUT needs no
    // other port (one a program elsewhere on the machine may hold).
    TSysLogSvcConfig keep(*Holder.Get());
    // Works on a copy; the live configuration changes only when the PUT is accepted.
    keep.SetPort(static_cast<uint16_t>(port));
    const std::string config = keep.AsJSONString();
    auto r = std::string(verb) == "PUT" ? httptest::Send(port, verb, "/Config", config)
                                        : httptest::Send(port, verb, "/Config");
    EXPECT_EQ(r.Status, 200) << verb << ": " << r.Reason;
    // Nothing in the test acts on the queued command, so no restart happens. That the port is
    // closed below must therefore be the doing of the request itself.
    auto posted = Commands.TakeAll();
    ASSERT_EQ(posted.size(), 1u) << verb;
    EXPECT_EQ(posted[0].Command, WM_RECONFIGURE) << verb;
    // Must fail before Stop is called; checked after it, the refusal would prove nothing.
    EXPECT_THROW(httptest::Connect(port, 2), std::runtime_error) << verb;
    ep->Stop();
  }
}

namespace {

// A sink with room for 3 MiB of message text that holds a handler in Reserve
// until it is opened, so that a test sees what the handler holds meanwhile.
class THoldingSink : public TMessageSink {
public:
  void Enqueue(TSysLogMessagePtr) override {}
  // Discards the messages but empties the caller's list, as a sink that had taken them would.
  void EnqueueBatch(TSysLogMessageList &AMessages) override { AMessages.clear(); }
  // This is 3,145,728 bytes: one body of 2 MiB fits, while two need 4,194,304 and do not.
  uint64_t ByteCapacity() const override { return 3 << 20; }
  // Runs on the thread of the handler. Entered is set before the wait, so the test knows the
  // handler is inside; the 60 seconds bound the wait, after which the reservation fails instead of
  // hanging.
  bool Reserve(uint64_t, uint64_t, std::string &) override {
    Entered = true;
    return WaitUntil([&] { return Open.load(); }, std::chrono::seconds(60));
  }
  // Atomic because the test's thread and the handler's thread use both flags at the same time.
  std::atomic<bool> Entered{false};
  std::atomic<bool> Open{false};
};

} // namespace

// A body takes its room in the endpoint's one gate before it is read and holds
// it while its handler runs: a second body that does not fit beside it is
// refused with 503 once its wait is over, and the room goes back once the
// handler is done.
TEST_F(EndPointResources, ABodyHoldsItsRoomWhileItsHandlerRunsAndGivesItBackAfter) {
  const int port = FreeTcpPort();
  // The test keeps its own pointer to the sink, as it needs to watch Entered and set Open while
  // the endpoint is using it.
  auto sink = std::make_shared<THoldingSink>();
  auto ep = std::make_unique<TEndPoint>(Settings(port, "HTTP"), &Commands, sink, BatchList, Holder);
  TEndPointLimits limits;
  limits.HeaderTimeoutSeconds = 1; // the wait for room
  ep->SetLimits(limits);
  ASSERT_TRUE(ep->Start());
  // A set of 2 MiB: one message and blanks, beyond the bodies that pass at once.
  std::string set = std::string(R"({"messageSet":[)") + KIetfOneDest + "]}";
  // Pads to exactly 2,097,152 bytes. JSON allows blanks after the value, so the set still parses
  // as one message.
  set.append((2u << 20) - set.size(), ' ');
  httptest::TReply first;
  // Send returns only with the reply, and the reply waits for the sink to open, so it needs a
  // thread of its own. The result is read only after the join.
  std::thread posting([&] { first = httptest::Send(port, "POST", "/MessageSet", set); });
  ASSERT_TRUE(WaitUntil([&] { return sink->Entered.load(); }));
  // Meaningful only after Entered is seen: by then the body has been read and its handler is
  // running. The whole body counts, blanks included.
  EXPECT_EQ(ep->BodyRoomHeld(), set.size());
  const auto second = httptest::Send(port, "POST", "/MessageSet", set);
  EXPECT_EQ(second.Status, 503);
  EXPECT_EQ(second.Reason, "[EndPoint] No room for the request body now; try again later");
  // The refused body must not leave anything behind in the count; only the first one's share
  // remains.
  EXPECT_EQ(ep->BodyRoomHeld(), set.size());
  sink->Open = true;
  posting.join();
  EXPECT_EQ(first.Status, 200) << first.Reason;
  // Polled rather than checked once, since the client can have its reply a moment before the
  // endpoint gives the room back.
  EXPECT_TRUE(WaitUntil([&] { return ep->BodyRoomHeld() == 0; }));
  ep->Stop();
}

TEST_F(EndPointResources, ResourcesTheEndpointDoesNotHaveAreNotFound) {
  std::string before = ReadFileBytes(Holder.ConfigFileName);
  struct Case {
    // Each pair misses in its own way: a longer name such as /MessageSets, a verb the resource
    // does not take, a trailing slash, an extra segment, or the resource name not in first place.
    const char *Verb, *Path;
  } cases[] = {
      {"GET", "/unknown/thing"}, {"GET", "/MessageSets"}, {"POST", "/MessageSets"}, {"POST", "/Batch"},
      {"POST", "/Config/x"},     {"PUT", "/Config/"},     {"PUT", "/MessageSet"},   {"PUT", "/"},
      {"DELETE", "/Config"},     {"DELETE", "/Batch"},    {"DELETE", "/Batch/a/b"}, {"DELETE", "/x/Batch/a"},
  };
  for (const auto &c : cases) {
    // A body goes along with every request, so the 404 cannot be put down to a missing one.
    auto r = Call(c.Verb, c.Path, std::string(R"({"messageSet":[]})"));
    EXPECT_EQ(r.Status, 404) << c.Verb << " " << c.Path;
    EXPECT_EQ(r.StatusText, std::string("[EndPoint] Resource ") + c.Path + " not found")
        << c.Verb << " " << c.Path;
  }
  EXPECT_EQ(Queue.Count(), 0u);
  EXPECT_EQ(Commands.Count(), 0u);
  EXPECT_EQ(BatchList.Count(), 0u);
  EXPECT_EQ(ReadFileBytes(Holder.ConfigFileName), before);
}

// The first message of each set has two known destinations, so a queue that is still empty shows
// that one unknown destination in the second message holds back both.
TEST_F(EndPointResources, DestinationsNoReceiverHasAreRefusedWhole) {
  auto set = [](const std::string &dest) {
    return std::string(R"({"messageSet":[)") + KBsdTwoDest + R"(,{"type":"BSD","text":"x","sendTo":[)" +
           dest + "]}]}";
  };
  // A destination needs both host and port to match one receiver. The host is compared in full and
  // with its case: "h" followed by a NUL and more text is not "h", and neither is "H". The NUL is
  // shown as \x00 in the reply.
  struct Case {
    std::string Destination, Shown;
  } cases[] = {
      {R"({"host":"10.0.0.9","port":514})", "10.0.0.9:514"},
      {R"({"host":"10.0.0.1","port":515})", "10.0.0.1:515"},
      {R"({"host":"h\u0000junk","port":1})", "h\\x00junk:1"},
      {R"({"host":"H","port":1})", "H:1"},
  };
  for (const auto &c : cases) {
    auto r = Call("POST", "/MessageSet", set(c.Destination));
    EXPECT_EQ(r.Status, 500) << c.Destination;
    EXPECT_NE(r.StatusText.find("Unknown destination"), std::string::npos) << r.StatusText;
    EXPECT_EQ(Queue.Count(), 0u) << c.Destination;
  }
  std::string batch = BatchJson("b");
  // The first 5999 in the text is the port of the batch's own receiver, so only that becomes
  // unknown; the destinations inside the message stay valid.
  batch.replace(batch.find("5999"), 4, "6000");
  auto r = Call("PUT", "/Batch", batch);
  EXPECT_EQ(r.Status, 500);
  EXPECT_NE(r.StatusText.find("Unknown destination 127.0.0.1:6000"), std::string::npos) << r.StatusText;
  EXPECT_EQ(BatchList.Count(), 0u);
}

TEST_F(EndPointResources, ConfigurationsWithReceiversTheEngineCannotServeAreRefused) {
  std::string before = ReadFileBytes(Holder.ConfigFileName);
  std::string liveJson = Holder.Get()->AsJSONString();
  auto config = [](const std::string &receivers) {
    return R"({"ip":"127.0.0.1","port":7200,"receivers":[)" + receivers + "]}";
  };
  // Each entry breaks one rule, and the reason must quote the offending value. Transport names are
  // matched with their case, so "tcp" is refused, and two receivers clash by host and port even
  // when their names differ.
  struct Case {
    std::string Receivers, Reason;
  } cases[] = {
      {R"({"name":"r","host":"h","port":70000})", "invalid port 70000"},
      {R"({"name":"r","host":"h","port":-1})", "invalid port -1"},
      {R"({"name":"r","host":"h","port":0})", "invalid port 0"},
      {R"({"name":"r","host":"h","port":"514x"})", "invalid port \"514x\""},
      {R"({"name":"r","host":"h","port":514.5})", "invalid port 514.5"},
      {R"({"name":"r","host":"::1","port":514})", "host ::1: a host holding ':'"},
      {R"({"name":"r","host":"  ","port":514})", "no host"},
      {R"({"name":"r","port":514})", "no host"},
      {R"({"name":"r","host":"h","port":514,"transport":"SCTP"})", "unknown transport \"SCTP\""},
      {R"({"name":"r","host":"h","port":514,"transport":"tcp"})", "unknown transport \"tcp\""},
      {R"({"name":"r","host":"h","port":514,"tcpDelimiter":"LF"})", "unknown delimiter \"LF\""},
      {R"({"name":"r","host":"h","port":514},{"name":"s","host":"h","port":514})",
       "Receiver s: another receiver has host h and port 514"},
  };
  for (const auto &c : cases) {
    auto r = Call("PUT", "/Config", config(c.Receivers));
    EXPECT_EQ(r.Status, 500) << c.Receivers;
    EXPECT_NE(r.StatusText.find(c.Reason), std::string::npos) << r.StatusText;
    EXPECT_EQ(Holder.Get()->AsJSONString(), liveJson) << c.Receivers;
    EXPECT_EQ(ReadFileBytes(Holder.ConfigFileName), before) << c.Receivers;
  }
  EXPECT_EQ(Commands.Count(), 0u);
  // Every transport and delimiter name the engine knows is taken.
  auto good =
      Call("PUT", "/Config",
           config(R"({"name":"a","host":"h","port":1,"transport":"UDP"},)"
                  R"({"name":"b","host":"h","port":2,"transport":"TCP","tcpDelimiter":"\\n"},)"
                  R"({"name":"c","host":"h","port":3,"transport":"TLS1.0","tcpDelimiter":"\\0"},)"
                  R"({"name":"d","host":"h","port":4,"transport":"TLS1.1","tcpDelimiter":"\\LF"},)"
                  R"({"name":"e","host":"h","port":65535,"transport":"TLS1.2","tcpDelimiter":"\\CR"},)"
                  R"({"name":"f","host":"h","port":6,"tcpDelimiter":""},)"
                  R"({"name":"g","host":"H","port":"+06","tcpDelimiter":"\\r\\n"},)"
                  R"({"name":"i","host":"h"})"));
  EXPECT_EQ(good.Status, 200) << good.StatusText;
  // All eight are kept: f and g both use port 6, but "h" and "H" count as different hosts. At
  // index 6, "+06" is read as 6 and the delimiter text \r\n is recognised; at index 7, a receiver
  // without a port gets 514.
  EXPECT_EQ(Holder.Get()->Receivers().Count(), 8);
  EXPECT_EQ(Holder.Get()->Receivers()[6].TCPDelimiter(), sdlNewLine);
  EXPECT_EQ(Holder.Get()->Receivers()[6].Port(), 6);
  EXPECT_EQ(Holder.Get()->Receivers()[7].Port(), 514);
}

TEST_F(EndPointResources, HttpsConfigurationsNeedACertificateAndKeyThatLoad) {
  std::string before = ReadFileBytes(Holder.ConfigFileName);
  fs::create_directories(Dir / "certs");
  ASSERT_TRUE(MakeTestCertificates(Dir / "certs"));
  WriteFileBytes(Dir / "app" / "garbage.pem", "not a certificate");
  auto config = [](const std::string &files) {
    return R"({"ip":"127.0.0.1","port":7200,"protocol":"HTTPS",)" + files + "}";
  };
  const std::string cert = (Dir / "certs" / "server.pem").string();
  const std::string key = (Dir / "certs" / "server.key").string();
  // A real key, but the CA's, not the certificate's.
  const std::string otherKey = (Dir / "certs" / "ca.key").string();
  // The first case names no files at all. Each later one spoils a single file of a set that would
  // otherwise load: missing, not a certificate or key, a key that belongs to another certificate,
  // or a missing root.
  struct Case {
    std::string Files;
  } cases[] = {
      {R"("certFile":"","keyFile":"")"},
      {R"("certFile":"missing.pem","keyFile":")" + key + R"(")"},
      {R"("certFile":")" + cert + R"(","keyFile":"missing.key")"},
      {R"("certFile":"garbage.pem","keyFile":")" + key + R"(")"},
      {R"("certFile":")" + cert + R"(","keyFile":"garbage.pem")"},
      {R"("certFile":")" + cert + R"(","keyFile":")" + otherKey + R"(")"},
      {R"("certFile":")" + cert + R"(","keyFile":")" + key + R"(","rootCertFile":"missing-root.pem")"},
  };
  for (const auto &c : cases) {
    auto r = Call("PUT", "/Config", config(c.Files));
    EXPECT_EQ(r.Status, 500) << c.Files;
    EXPECT_NE(r.StatusText.find("HTTPS"), std::string::npos) << r.StatusText;
    EXPECT_EQ(ReadFileBytes(Holder.ConfigFileName), before) << c.Files;
  }
  EXPECT_EQ(Commands.Count(), 0u);
  // The same certificate and key that appear in the refused cases, now together and without a root
  // file, are accepted; so the refusals came from the spoiled file, and the root is optional.
  auto good = Call("PUT", "/Config", config(R"("certFile":")" + cert + R"(","keyFile":")" + key + R"(")"));
  EXPECT_EQ(good.Status, 200) << good.StatusText;
}

TEST_F(EndPointResources, BatchNumbersMustBeWholeNumbersInTheirRange) {
  // Swaps the value of one setting in a valid batch: it finds the quoted key and replaces up to
  // the next comma or closing brace, turning 3600 into 1.5, for instance. This works only for
  // plain values, as a string or list holding a comma would be cut in the middle.
  auto batch = [](const std::string &key, const std::string &value) {
    std::string body = BatchJson("n");
    const std::string quoted = "\"" + key + "\":";
    size_t at = body.find(quoted) + quoted.size();
    size_t end = body.find_first_of(",}", at);
    return body.replace(at, end - at, value);
  };
  // 2147483648 and -2147483649 lie one step outside the range at either end. An exponent is
  // refused even where the value is whole, as with 1e1, and so are an empty string, true and null.
  struct Case {
    std::string Key, Value;
  } bad[] = {
      {"repeatInterval", R"("abc")"}, {"repeatInterval", "1e20"}, {"repeatInterval", "2147483648"},
      {"repeatInterval", "1.5"},      {"repeatInterval", "true"}, {"repeatCount", "-2147483649"},
      {"repeatUnit", "2.5"},          {"messageInterval", "1.5"}, {"messageInterval", "null"},
      {"receiverSendPattern", "1e1"}, {"framing", R"("")"},       {"framing", "1.5"},
  };
  for (const auto &c : bad) {
    auto r = Call("PUT", "/Batch", batch(c.Key, c.Value));
    EXPECT_EQ(r.Status, 500) << c.Key << "=" << c.Value;
    EXPECT_NE(r.StatusText.find("Batch n: " + c.Key + " \""), std::string::npos) << r.StatusText;
    EXPECT_NE(r.StatusText.find("\" is not a whole number from -2147483648 to 2147483647"), std::string::npos)
        << r.StatusText;
    EXPECT_EQ(BatchList.Count(), 0u);
  }
  // Digits in quotes are accepted like bare ones. Every batch here has the same name, so each
  // accepted one replaces the one before.
  Case good[] = {{"repeatInterval", "-1"}, {"repeatInterval", R"("60")"}, {"repeatCount", "2147483647"},
                 {"repeatUnit", "0"},      {"repeatUnit", "5"},           {"messageInterval", "-1"},
                 {"framing", R"("1")"}};
  for (const auto &c : good) {
    auto r = Call("PUT", "/Batch", batch(c.Key, c.Value));
    EXPECT_EQ(r.Status, 200) << c.Key << "=" << c.Value << ": " << r.StatusText;
  }
}

// A batch that cannot have its thread's events (no descriptors left) is refused
// with the reason, and nothing stands in the list; with descriptors again it runs.
TEST_F(EndPointResources, ABatchWithoutTheResourcesToRunIsRefusedWithTheReason) {
  const std::string batch = BatchJson("starved");
  TEndPointResponse refused;
  {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // The lowest descriptor free now is the first the player would take.
    const int probe = ::dup(0);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit starved = before;
    // With the limit set to the lowest free number, every descriptor below it is in use and the
    // next one asked for fails; if the probe gave 9, only 0 to 8 are allowed and all are taken.
    // Descriptors already open keep working. Only the soft limit changes, so it can be raised
    // again without privileges.
    starved.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &starved), 0);
    // The reply is kept and examined only after the limit is restored, since the limit applies to
    // the whole process, the test's own code included.
    refused = Call("PUT", "/Batch", batch);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  }
  // 503 rather than the 500 given for a faulty batch, because the body is fine and the same
  // request can succeed later, as the repeat below shows.
  EXPECT_EQ(refused.Status, 503);
  EXPECT_NE(refused.StatusText.find("Batch starved refused: the engine lacks the resources to run it: "
                                    "cannot create an event"),
            std::string::npos)
      << refused.StatusText;
  EXPECT_EQ(BatchList.Count(), 0u);
  EXPECT_EQ(Call("PUT", "/Batch", batch).Status, 200);
  EXPECT_EQ(BatchList.Count(), 1u);
}
