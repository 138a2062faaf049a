// Every member of a message the real QuendrelSvc is given, in a message set and
// in a batch: read as what its field holds and sent so, or the request is
// refused whole, naming the message and the field, with nothing queued.
#include "tests/engine/EngineDocuments.h"
#include "tests/support/EngineProcess.h"

#include "foundation/AsciiText.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

class EngineMessageFields : public ::testing::Test {
protected:
  // Environment entries of the engine beyond the defaults.
  virtual std::vector<std::string> Environment() const { return {}; }
  void SetUp() override {
    auto config = engine.NewConfig();
    config.AddReceiver(Receiver("lab", sink.Port()));
    ASSERT_TRUE(engine.StartWith(config, Environment()));
  }
  // AMessage as the second message of a set and of a batch.
  void ExpectRefused(const std::string &AMessage, const std::string &AReason) {
    SCOPED_TRACE(AMessage);
    auto set = engine.Send("POST", "/MessageSet", MessageSet({BsdMessage("first", {sink.Port()}), AMessage}));
    EXPECT_EQ(set.Status, 500);
    EXPECT_NE(set.Reason.find(AReason), std::string::npos) << set.Reason;
    std::string batch = BatchJson("fields", sink.Port(), 3600);
    batch.insert(batch.size() - 2, "," + AMessage);
    auto put = engine.Send("PUT", "/Batch", batch);
    EXPECT_EQ(put.Status, 500);
    EXPECT_NE(put.Reason.find(AReason), std::string::npos) << put.Reason;
  }
  TEngine engine;
  TTcpSink sink;
};

// The engine's clocks go from 02:00 to 03:00 on 8 March 2026.
class EngineInStJohns : public EngineMessageFields {
protected:
  std::vector<std::string> Environment() const override { return {"TZ=America/St_Johns"}; }
};

} // namespace

TEST_F(EngineMessageFields, AValueThatDoesNotReadAsItsFieldRefusesTheSetOrBatch) {
  const std::string bsd = BsdMessage("x", {sink.Port()});
  const std::string ietf = IetfMessage(sink.Port());
  const struct {
    std::string Message, Reason;
  } refused[] = {
      // Once sent as [0], or with the current time, or with another offset.
      {WithValue(bsd, "processId", R"("abc")"),
       R"(Message 2: processId "abc" is not a whole number from -2147483648 to 2147483647)"},
      {WithValue(bsd, "processId", "1.5"), R"(Message 2: processId "1.5" is not a whole number)"},
      {WithValue(bsd, "processId", "99999999999999999999"),
       R"(Message 2: processId "99999999999999999999" is not a whole number)"},
      {WithValue(ietf, "timeStamp", R"("garbage")"),
       R"(Message 2: timeStamp "garbage" is not a date and time "YYYY-MM-DD hh:nn:ss.zzz")"},
      {WithValue(bsd, "timeStamp", R"("2024-02-30 10:11:12.000")"),
       R"(Message 2: timeStamp "2024-02-30 10:11:12.000" is not a date and time)"},
      {WithValue(ietf, "offsetMin", "60"),
       R"(Message 2: offsetMin "60" is not a whole number from -59 to 59)"},
      {WithValue(WithValue(ietf, "offsetHour", "2"), "offsetMin", "-30"),
       R"(Message 2: offsetMin "-30" is not a whole number from 0 to 59 beside offsetHour 2)"},
      {WithValue(bsd, "host", R"({"name":"web01"})"),
       "Message 2: host is an array or an object, not a value"},
      // A port is never cut to its low 16 bits (108636 would reach 43100).
      {BsdMessage("x", {108636}), R"(Message 2: port "108636" is not a whole number from 1 to 65535)"},
      {ReplaceAll(ietf, Dest(sink.Port()), Dest(sink.Port()) + "," + Dest(-1)),
       R"(Message 2: port "-1" is not a whole number from 1 to 65535)"},
      // A character the wire's one byte per character cannot carry, where it
      // once went out as "?".
      {WithValue(bsd, "text", R"("bsd \u03a9 \u20ac \u65e5\u672c")"),
       "Message 2: text \"bsd \xCE\xA9 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC\" holds a character above "
       "U+00FF"},
      {WithValue(bsd, "host", R"("h\u20ac")"),
       "Message 2: host \"h\xE2\x82\xAC\" holds a character above U+00FF"},
      {WithValue(ietf, "structuredData", R"("[x a=\"\u03a9\"]")"),
       "Message 2: structuredData \"[x a=\"\xCE\xA9\"]\" holds a character above U+00FF"},
      {WithValue(WithValue(bsd, "type", R"("TXT")"), "text", R"("\ud83d\ude00")"),
       "Message 2: text \"\xF0\x9F\x98\x80\" holds a character above U+00FF"},
  };
  for (const auto &c : refused)
    ExpectRefused(c.Message, c.Reason);
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");
  EXPECT_EQ(sink.Bytes(), "");

  // What the readers take goes out as written: a process id as a text of
  // digits, "Now" as the time of sending, an offset within the first hour,
  // private SD-IDs and structured data with blanks around it, letters up to U+00FF.
  const struct {
    std::string Message, Wire;
  } accepted[] = {
      {WithValue(bsd, "processId", R"("12")"), "<133>Mar  5 10:11:12 web01 app[12]: x"},
      {WithValue(WithValue(ietf, "offsetHour", "0"), "offsetMin", "-30"),
       "<133>1 2024-03-05T09:41:12.000-00:30 web01 app 42 ID1 - ok"},
      {WithValue(ietf, "structuredData", R"(" [x@0 a=\"1\"][y@32473.1.2 b=\"2\"] ")"),
       R"(<133>1 2024-03-05T10:11:12.000Z web01 app 42 ID1 [x@0 a="1"][y@32473.1.2 b="2"] ok)"},
      {WithValue(ietf, "structuredData", R"(" - ")"), IetfWire("ok")},
      {WithValue(bsd, "text", R"("caf\u00e9 \u00ff")"), "<133>Mar  5 10:11:12 web01 app[42]: caf\xE9 \xFF"},
  };
  std::string expected;
  for (const auto &c : accepted) {
    auto reply = engine.Send("POST", "/MessageSet", MessageSet({c.Message}));
    EXPECT_EQ(reply.Status, 200) << c.Message << ": " << reply.Reason;
    expected += c.Wire + "\n";
  }
  ASSERT_TRUE(sink.WaitForSize(expected.size()));
  EXPECT_EQ(sink.Bytes(), expected);

  // "Now" (a day before 1899-12-30) goes out with the time of sending.
  ASSERT_EQ(engine
                .Send("POST", "/MessageSet",
                      MessageSet({WithValue(bsd, "timeStamp", R"("1899-12-28 00:00:00.000")")}))
                .Status,
            200);
  ASSERT_TRUE(WaitUntil([&] { return sink.Bytes().find('\n', expected.size()) != std::string::npos; }));
  const std::string now = sink.Bytes().substr(expected.size());
  EXPECT_EQ(now.find("Dec 28"), std::string::npos) << now;
  EXPECT_NE(now.find(" web01 app[42]: x\n"), std::string::npos) << now;
  EXPECT_EQ(engine.Stop(), 0);
}

// A BSD message keeps an instant and sends the engine's local time of it: a
// local time the engine's clocks skip names none, so a set or batch holding one
// is refused naming the message, the field and the day rather than sent an hour
// later; the times around it go out as written.
TEST_F(EngineInStJohns, ALocalTimeTheClocksSkipIsRefusedAndTheOthersGoOutAsWritten) {
  const std::string bsd = BsdMessage("x", {sink.Port()});
  ExpectRefused(
      WithValue(bsd, "timeStamp", R"("2026-03-08 02:30:00")"),
      R"(Message 2: timeStamp "2026-03-08 02:30:00" is not a time of day of 2026-03-08 in the local time zone)");
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");
  EXPECT_EQ(sink.Bytes(), "");

  const std::string around[] = {"2026-03-08 01:59:59", "2026-03-08 03:00:00", "2026-03-08 03:30:00"};
  std::string expected;
  for (const std::string &stamp : around) {
    auto reply =
        engine.Send("POST", "/MessageSet", MessageSet({WithValue(bsd, "timeStamp", '"' + stamp + '"')}));
    EXPECT_EQ(reply.Status, 200) << stamp << ": " << reply.Reason;
    expected += "<133>Mar  8 " + stamp.substr(11) + " web01 app[42]: x\n";
  }
  ASSERT_TRUE(sink.WaitForSize(expected.size()));
  EXPECT_EQ(sink.Bytes(), expected);
  EXPECT_EQ(engine.Stop(), 0);
}

// Each string of a body is read in its own encoding, UTF-8 when it is valid
// UTF-8 and Windows-1252 when not: a raw Windows-1252 byte in one message
// leaves the UTF-8 of the message beside it as it is.
TEST_F(EngineMessageFields, EachStringOfABodyIsReadInItsOwnEncoding) {
  const std::string utf8 = BsdMessage("caf\xC3\xA9", {sink.Port()});
  const std::string cp1252 = BsdMessage("caf\xE9", {sink.Port()});
  const std::vector<std::string> sets[] = {{utf8, cp1252}, {utf8, utf8}, {cp1252, cp1252}};
  const std::string twice = BsdWire("caf\xE9") + "\n" + BsdWire("caf\xE9") + "\n";
  std::string expected;
  for (const auto &set : sets) {
    auto reply = engine.Send("POST", "/MessageSet", MessageSet(set));
    EXPECT_EQ(reply.Status, 200) << reply.Reason;
    expected += twice;
  }
  ASSERT_TRUE(sink.WaitForSize(expected.size()));
  EXPECT_EQ(sink.Bytes(), expected);
  EXPECT_EQ(engine.Stop(), 0);
}
