// The rules that keep the endpoint to its operator and its time: the deadlines
// of one connection and the checks of a request's Host and Origin headers.
#include "engine/endpoint/HttpTranslation.h"
#include "engine/endpoint/OriginCheck.h"
#include "engine/endpoint/RequestDeadlines.h"
#include "foundation/ClientText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using TCut = TRequestClock::TCut;

namespace {

const TRequestClock::Clock::time_point T0{};

TRequestClock MakeClock() {
  TRequestTimes times;
  times.Idle = 5s;
  times.Header = 10s;
  times.MinBodyBytesPerSecond = 1000;
  times.BodyCeiling = 100s;
  return TRequestClock(times);
}

} // namespace

TEST(RequestClock, HeaderBodyAndIdleDeadlines) {
  // Bytes dripping within the idle time-out do not stretch the header deadline.
  TRequestClock header = MakeClock();
  header.BeginHeader(T0);
  for (auto t = 1s; t < 10s; t += 1s) {
    header.StartIO(T0 + t);
    header.Received(1, T0 + t);
    EXPECT_EQ(header.Expired(T0 + t + 500ms), TCut::None) << t.count();
  }
  EXPECT_EQ(header.Expired(T0 + 10s), TCut::Header);

  // Silence ends any phase but a handler's work.
  TRequestClock idle = MakeClock();
  idle.BeginHeader(T0);
  EXPECT_EQ(idle.Expired(T0 + 5s), TCut::Idle);
  idle.Pause();
  EXPECT_EQ(idle.Expired(T0 + 1000s), TCut::None);

  // Between two requests only the idle time-out runs; the header deadline
  // starts with the next request's first bytes.
  TRequestClock kept = MakeClock();
  kept.WaitForRequest(T0);
  EXPECT_TRUE(kept.WaitingForRequest());
  EXPECT_EQ(kept.Expired(T0 + 4s), TCut::None);
  kept.Received(1, T0 + 4s);
  EXPECT_FALSE(kept.WaitingForRequest());
  kept.StartIO(T0 + 12s);
  EXPECT_EQ(kept.Expired(T0 + 13s), TCut::None);
  EXPECT_EQ(kept.Expired(T0 + 14s), TCut::Header);

  // A body has its grace, then must have come at the least rate on average, and
  // must be whole within its grace and the time its length takes at that rate,
  // or within the ceiling when that is shorter (and when its length is not known).
  struct Case {
    uint64_t Length; // announced; 0 for a chunked body
    uint64_t Bytes;
    std::chrono::seconds At;
    TCut Cut;
  } bodies[] = {
      {0, 0, 9s, TCut::None},         // within the grace
      {0, 0, 10s, TCut::SlowBody},    // nothing after the grace
      {0, 5000, 14s, TCut::None},     // 5 s beyond the grace bought, 4 s used
      {0, 5000, 15s, TCut::SlowBody}, // used up
      {0, 100000, 60s, TCut::None},
      {0, 1000000, 99s, TCut::None},
      {0, 1000000, 100s, TCut::BodyDeadline},          // the ceiling
      {6000, 5900, 15s, TCut::None},                   // 10 s and 6 s for its length
      {6000, 5900, 16s, TCut::BodyDeadline},           // coming fast enough, but not whole
      {1000000000, 1000000, 99s, TCut::None},          // its length would allow far more
      {1000000000, 1000000, 100s, TCut::BodyDeadline}, // the ceiling
  };
  for (const auto &c : bodies) {
    TRequestClock body = MakeClock();
    body.BeginBody(T0, c.Length);
    body.Received(c.Bytes, T0 + 1s);
    body.StartIO(T0 + c.At - 1s);
    EXPECT_EQ(body.Expired(T0 + c.At), c.Cut)
        << c.Length << " long, " << c.Bytes << " bytes at " << c.At.count() << " s";
  }

  // A connection's first header is timed from its accept, not from when a
  // thread takes it up; one taken up near that deadline still has two seconds.
  struct FirstHeader {
    std::chrono::seconds TakenUp, Deadline;
  } firsts[] = {{3s, 10s}, {8s, 10s}, {9s, 11s}, {30s, 32s}};
  for (const auto &f : firsts) {
    TRequestClock first = MakeClock();
    first.BeginFirstHeader(T0, T0 + f.TakenUp);
    first.StartIO(T0 + f.Deadline - 1s);
    EXPECT_EQ(first.Expired(T0 + f.Deadline - 100ms), TCut::None) << f.TakenUp.count();
    EXPECT_EQ(first.Expired(T0 + f.Deadline), TCut::Header) << f.TakenUp.count();
  }

  // A header or body still read once it has held its thread a while gives way
  // to clients waiting for a thread, the oldest first: a first header counts
  // from the accept, a body from its beginning.
  TRequestClock::Clock::time_point since;
  TRequestClock slow = MakeClock();
  EXPECT_FALSE(slow.GivesWay(T0 + 20s, 1s, since));
  slow.BeginBody(T0 + 1s, 1 << 20);
  EXPECT_FALSE(slow.GivesWay(T0 + 1500ms, 1s, since));
  EXPECT_TRUE(slow.GivesWay(T0 + 2s, 1s, since));
  EXPECT_EQ(since, T0 + 1s);
  slow.Pause();
  EXPECT_FALSE(slow.GivesWay(T0 + 20s, 1s, since));
  TRequestClock dripper = MakeClock();
  dripper.BeginFirstHeader(T0, T0 + 3s);
  EXPECT_TRUE(dripper.ReadingHeader());
  EXPECT_FALSE(dripper.GivesWay(T0 + 3500ms, 1s, since));
  EXPECT_TRUE(dripper.GivesWay(T0 + 4s, 1s, since));
  EXPECT_EQ(since, T0);
  dripper.WaitForRequest(T0 + 5s);
  EXPECT_FALSE(dripper.GivesWay(T0 + 20s, 1s, since));
}

TEST(OriginCheck, LoopbackHostNames) {
  for (const char *host : {"localhost", "LOCALHOST:7200", "localhost.", "api.localhost:1", "127.0.0.1",
                           "127.0.0.1:7200", "127.1.2.3", "[::1]", "[::1]:7200", "[::ffff:127.0.0.1]:80"})
    EXPECT_TRUE(endpoint::IsLoopbackHost(host)) << host;
  for (const char *host : {"", "rebind.evil.example", "rebind.evil.example:7200", "localhost.evil.example",
                           "127.0.0.1.evil.example", "10.0.0.1", "[::2]", "::1", "127.0.0.1:x", "[::1]x",
                           "0x7f.1", "localhost:7200:1"})
    EXPECT_FALSE(endpoint::IsLoopbackHost(host)) << host;
}

TEST(OriginCheck, HostAndOriginOfARequest) {
  struct Case {
    const char *Name;
    std::vector<std::string> Hosts, Origins;
    unsigned Version;
    bool Https, Loopback;
    int Status;
    std::string Target = "/Config";
  } cases[] = {
      {"curl", {"127.0.0.1:7200"}, {}, 11, false, true, 0},
      {"same origin", {"127.0.0.1:7200"}, {"http://127.0.0.1:7200"}, 11, false, true, 0},
      {"same origin, letter case and default port",
       {"LocalHost"},
       {"HTTP://localhost:80"},
       11,
       false,
       true,
       0},
      {"same origin over HTTPS", {"localhost:7443"}, {"https://localhost:7443"}, 11, true, true, 0},
      {"another site", {"127.0.0.1:7200"}, {"https://evil.example"}, 11, false, true, 403},
      {"another port", {"127.0.0.1:7200"}, {"http://127.0.0.1:8080"}, 11, false, true, 403},
      {"another scheme", {"127.0.0.1:7200"}, {"https://127.0.0.1:7200"}, 11, false, true, 403},
      {"opaque origin", {"127.0.0.1:7200"}, {"null"}, 11, false, true, 403},
      {"two origins",
       {"127.0.0.1:7200"},
       {"http://127.0.0.1:7200", "http://127.0.0.1:7200"},
       11,
       false,
       true,
       403},
      {"rebinding", {"rebind.evil.example:7200"}, {}, 11, false, true, 403},
      {"any name off loopback", {"engine.lab:7200"}, {}, 11, false, false, 0},
      {"no host", {}, {}, 11, false, false, 400},
      {"no host in HTTP/1.0", {}, {}, 10, false, true, 0},
      {"two hosts", {"127.0.0.1", "127.0.0.1"}, {}, 11, false, true, 400},
      // A target in absolute form names the host in place of the Host header.
      {"absolute target of another site",
       {"127.0.0.1:7200"},
       {},
       11,
       false,
       true,
       403,
       "http://evil.example/Config"},
      {"absolute target rebound with port",
       {"localhost"},
       {},
       11,
       false,
       true,
       403,
       "http://evil.example:7200"},
      {"absolute target of this machine",
       {"evil.example"},
       {},
       11,
       false,
       true,
       0,
       "http://127.0.0.1:7200/Config"},
      {"absolute target without Host in HTTP/1.0", {}, {}, 10, false, true, 403, "http://evil.example/"},
      {"absolute target and same origin",
       {"127.0.0.1:7200"},
       {"http://localhost:7200"},
       11,
       false,
       true,
       0,
       "http://localhost:7200/Config"},
      {"absolute target and another origin",
       {"localhost:7200"},
       {"http://localhost:7200"},
       11,
       false,
       true,
       403,
       "http://127.0.0.1:7200/Config"},
      {"absolute target off loopback", {"engine.lab"}, {}, 11, false, false, 0, "http://other.lab/Config"},
  };
  for (const auto &c : cases) {
    TEndPointRequest request;
    request.Hosts = c.Hosts;
    request.Origins = c.Origins;
    request.Version = c.Version;
    request.AbsoluteTarget = endpoint::TargetAuthority(c.Target, request.TargetAuthority);
    const auto verdict = endpoint::CheckOrigin(request, c.Https, c.Loopback);
    EXPECT_EQ(verdict.Status, c.Status) << c.Name << ": " << verdict.Reason;
    if (c.Status != 0) {
      EXPECT_EQ(verdict.Reason.rfind("[EndPoint] Request refused: ", 0), 0u) << c.Name;
    }
  }
}

TEST(ClientText, LongTextIsCutWithAMarkerOnACharacterBoundary) {
  EXPECT_EQ(CutForEcho("short"), "short");
  EXPECT_EQ(CutForEcho(std::string(KEchoLimit, 'a')), std::string(KEchoLimit, 'a'));
  EXPECT_EQ(CutForEcho(std::string(10485760, 'h')), std::string(KEchoLimit, 'h') + "... [10485760 bytes]");
  // "é" is two bytes: the cut never splits it.
  const std::string accents = std::string(KEchoLimit - 1, 'a') + "\xC3\xA9" + "zz";
  EXPECT_EQ(CutForEcho(accents),
            std::string(KEchoLimit - 1, 'a') + "... [" + std::to_string(accents.size()) + " bytes]");
  EXPECT_EQ(EscapeForLog("u\r\n\\x"), "u\\x0D\\x0A\\\\x");
  EXPECT_EQ(EscapeForLog(std::string(1000, '\n')).size(),
            KEchoLimit * 4 + std::string("... [1000 bytes]").size());
}
