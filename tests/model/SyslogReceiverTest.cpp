// Receiver records: JSON form, its read rules, copies, equality and the
// owning list.
#include "model/SyslogReceiver.h"

#include "ReceiverFlags.h"
#include "model/RecordText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(SyslogReceiverJson, DefaultReceiverWritesFourteenCompactPairs) {
  TSyslogReceiver r;
  EXPECT_EQ(r.AsJSONString(),
            "{\"syslogReceiverId\":-1,\"name\":\"\",\"host\":\"\",\"port\":514,\"saveToFile\":false,"
            "\"transport\":\"UDP\",\"noDelimOnLast\":false,\"tcpDelimiter\":\"\\\\n\",\"stripNewLine\":false,"
            "\"newLineToSpace\":false,\"stripTab\":false,\"tabToSpace\":false,\"version\":0,"
            "\"persistentConnection\":false}");
}

TEST(SyslogReceiverJson, EmptyObjectGivesDefaultsButNoDelimiter) {
  auto r = TSyslogReceiver::GetFromJSONString("{}");
  EXPECT_EQ(r->SyslogReceiverID(), -1);
  EXPECT_EQ(r->Port(), 514);
  EXPECT_EQ(r->Transport(), TSysLogTransport::sltUDP);
  EXPECT_EQ(r->TCPDelimiter(), TSyslogDelimiter::sdlNone);
}

TEST(SyslogReceiverJson, FullReceiverRoundTrips) {
  TSyslogReceiver r;
  r.SetSyslogReceiverID(7);
  r.SetName("Relay \"one\" \\ / é");
  r.SetHost("relay.example.net");
  r.SetPort(6514);
  r.SetTransport(TSysLogTransport::sltTLSv1_1);
  r.SetTCPDelimiter(TSyslogDelimiter::sdlCarriageReturn);
  r.SetSaveToFile(true);
  r.SetTabToSpace(true);
  r.SetSyslogVersion(3);
  r.SetNoDelimOnLast(true);
  r.SetPersistentConnection(true);
  r.SetForwardHeader("X-Forwarded-For");
  r.ForwardIPList() = {"10.1.1.1", "10.1.1.2"};
  const std::string json = r.AsJSONString();
  EXPECT_NE(json.find("\"transport\":\"TLS1.1\""), std::string::npos);
  EXPECT_NE(json.find("\"tcpDelimiter\":\"\\\\CR\""), std::string::npos);
  EXPECT_NE(json.find("\"forwardHeader\":\"X-Forwarded-For\",\"forwardIpList\":[\"10.1.1.1\",\"10.1.1.2\"]}"),
            std::string::npos);
  auto back = TSyslogReceiver::GetFromJSONString(json);
  EXPECT_TRUE(TSyslogReceiver::AreEqual(r, *back));
  EXPECT_EQ(back->Name(), r.Name());
  EXPECT_EQ(back->SyslogVersion(), 3);
  EXPECT_TRUE(back->NoDelimOnLast());
  EXPECT_EQ(back->ForwardHeader(), "X-Forwarded-For");
  EXPECT_EQ(back->ForwardIPList(), r.ForwardIPList());
  EXPECT_EQ(back->AsJSONString(), json);
}

struct TReadCase {
  const char *Json;
  TSysLogTransport Transport;
  TSyslogDelimiter Delimiter;
  bool SaveToFile;
  uint16_t Port;
};

TEST(SyslogReceiverJson, ValueRules) {
  using T = TSysLogTransport;
  using D = TSyslogDelimiter;
  const TReadCase cases[] = {
      {R"({"transport":"TLSv1.2"})", T::sltUDP, D::sdlNone, false, 514},
      {R"({"transport":"tcp"})", T::sltUDP, D::sdlNone, false, 514},
      {R"({"transport":"TCP","tcpDelimiter":"\\r\\n"})", T::sltTCP, D::sdlNewLine, false, 514},
      {R"({"transport":"TLS1.0","tcpDelimiter":"  "})", T::sltTLSv1, D::sdlNone, false, 514},
      {R"({"transport":"TLS1.2","tcpDelimiter":"\\0"})", T::sltTLSv1_2, D::sdlNull, false, 514},
      {R"({"tcpDelimiter":"\\LF"})", T::sltUDP, D::sdlLineFeed, false, 514},
      {R"({"tcpDelimiter":"\\lf"})", T::sltUDP, D::sdlNewLine, false, 514},
      // A flag reads every spelling of true and false; null gives no value.
      {R"({"saveToFile":"True"})", T::sltUDP, D::sdlNone, true, 514},
      {R"({"saveToFile":true})", T::sltUDP, D::sdlNone, true, 514},
      {R"({"saveToFile":"t"})", T::sltUDP, D::sdlNone, true, 514},
      {R"({"saveToFile":1})", T::sltUDP, D::sdlNone, true, 514},
      {R"({"saveToFile":false})", T::sltUDP, D::sdlNone, false, 514},
      {R"({"saveToFile":"FALSE"})", T::sltUDP, D::sdlNone, false, 514},
      {R"({"saveToFile":0})", T::sltUDP, D::sdlNone, false, 514},
      {R"({"saveToFile":null})", T::sltUDP, D::sdlNone, false, 514},
      {R"({"port":1})", T::sltUDP, D::sdlNone, false, 1},
      {R"({"port":65535})", T::sltUDP, D::sdlNone, false, 65535},
  };
  for (const TReadCase &c : cases) {
    SCOPED_TRACE(c.Json);
    auto r = TSyslogReceiver::GetFromJSONString(c.Json);
    EXPECT_EQ(r->Transport(), c.Transport);
    EXPECT_EQ(r->TCPDelimiter(), c.Delimiter);
    EXPECT_EQ(r->SaveToFile(), c.SaveToFile);
    EXPECT_EQ(r->Port(), c.Port);
  }
}

// A port is a whole number from 1 to 65535, an identifier or a version a whole
// number within 32 bits (each a JSON number or a text of digits), a flag true or
// false or a spelling ReadFlag takes; anything else is refused naming the
// field and the value: a port's low 16 bits would send to another receiver's
// port, and a default would stand for a value the client never sent.
TEST(SyslogReceiverJson, NumbersAndFlagsAreReadExactlyOrRefused) {
  const struct {
    const char *Field, *Json, *Shown;
  } refused[] = {
      {"port", "70000", "70000"},
      {"port", "108636", "108636"},
      {"port", "-1", "-1"},
      {"port", "0", "0"},
      {"port", "514.5", "514.5"},
      {"port", R"("70000")", "70000"},
      {"port", R"(" 514")", " 514"},
      {"port", R"("")", ""},
      {"port", "true", "true"},
      {"syslogReceiverId", R"("abc")", "abc"},
      {"syslogReceiverId", "1.5", "1.5"},
      {"syslogReceiverId", "2147483648", "2147483648"},
      {"syslogReceiverId", "null", "null"},
      {"version", R"("")", ""},
      {"version", "1e3", "1e3"},
      {"version", "true", "true"},
      {"saveToFile", R"("yes")", "yes"},
      {"saveToFile", R"("")", ""},
      {"noDelimOnLast", "2", "2"},
      {"stripNewLine", R"("on")", "on"},
      {"newLineToSpace", "1.0", "1.0"},
      {"stripTab", "[]", "[]"},
      {"tabToSpace", R"("no")", "no"},
      {"persistentConnection", "{}", "{}"},
  };
  for (const auto &c : refused) {
    const std::string json = std::string(R"({")") + c.Field + R"(":)" + c.Json + "}";
    SCOPED_TRACE(json);
    TSyslogReceiver r;
    try {
      r.SetAsJSONString(json);
      ADD_FAILURE() << "read";
    } catch (const recordtext::EFieldValueError &e) {
      EXPECT_EQ(e.Field(), c.Field);
      EXPECT_EQ(e.Value(), c.Shown);
    }
  }
  // What reads: numbers as JSON numbers or texts of digits, as written, by the
  // one rule for whole numbers (a sign, leading zeros as decimal).
  auto r = TSyslogReceiver::GetFromJSONString(R"({"syslogReceiverId":"7","version":-2})");
  EXPECT_EQ(r->SyslogReceiverID(), 7);
  EXPECT_EQ(r->SyslogVersion(), -2);
  for (const char *port : {R"("22001")", R"("+22001")", R"("022001")", "22001"})
    EXPECT_EQ(TSyslogReceiver::GetFromJSONString(std::string(R"({"port":)") + port + "}")->Port(), 22001)
        << port;
  // A flag given null keeps the value it had.
  TSyslogReceiver kept;
  kept.SetPersistentConnection(true);
  kept.SetAsJSONString(R"({"persistentConnection":null,"stripTab":"T"})");
  EXPECT_TRUE(kept.PersistentConnection());
  EXPECT_TRUE(kept.StripTab());
}

// Every receiver the writer can write reads back as written: each flag on its
// own, the identifier and version at their ends.
TEST(SyslogReceiverJson, WhatTheWriterWritesReadsBackUnchanged) {
  const auto &flags = ReceiverFlagSetters;
  for (const int32_t number :
       {std::numeric_limits<int32_t>::min(), -1, 0, std::numeric_limits<int32_t>::max()})
    for (const TReceiverFlagSetter set : flags) {
      TSyslogReceiver r;
      r.SetSyslogReceiverID(number);
      r.SetSyslogVersion(number);
      (r.*set)(true);
      const std::string json = r.AsJSONString();
      EXPECT_EQ(TSyslogReceiver::GetFromJSONString(json)->AsJSONString(), json);
    }
}

TEST(SyslogReceiverJson, ForwardPairsNeedHeaderAndAddresses) {
  TSyslogReceiver r;
  r.SetForwardHeader("X-Forwarded-For");
  const std::string json = r.AsJSONString();
  EXPECT_EQ(json.find("forward"), std::string::npos);
  TSyslogReceiver back;
  back.SetAsJSONString(json);
  EXPECT_EQ(back.ForwardHeader(), "");

  r.SetForwardHeader("   ");
  r.ForwardIPList() = {"1.2.3.4"};
  EXPECT_EQ(r.AsJSONString().find("forward"), std::string::npos);

  // Without "forwardHeader" the list is emptied and "forwardIpList" ignored.
  TSyslogReceiver keep;
  keep.SetForwardHeader("H");
  keep.ForwardIPList() = {"9.9.9.9"};
  keep.SetAsJSONString(R"({"forwardIpList":["1.1.1.1"]})");
  EXPECT_EQ(keep.ForwardHeader(), "H");
  EXPECT_TRUE(keep.ForwardIPList().empty());
}

TEST(SyslogReceiverJson, BadTextLeavesReceiverUnchanged) {
  TSyslogReceiver r;
  r.SetName("keep");
  EXPECT_ANY_THROW(r.SetAsJSONString("[1,2]"));
  EXPECT_ANY_THROW(r.SetAsJSONString("{\"name\":"));
  EXPECT_EQ(r.Name(), "keep");
  try {
    r.SetAsJSONString(R"({"name":"fw","forwardHeader":"H","forwardIpList":"1.1.1.1"})");
    ADD_FAILURE() << "a forwardIpList that is no array was read";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Receiver fw: \"forwardIpList\" is not an array");
  }
  EXPECT_ANY_THROW(TSyslogReceiver::GetFromJSONString("nonsense"));
}

TEST(SyslogReceiver, CopyIsDeepAndAreEqualSkipsForwarding) {
  TSyslogReceiver a;
  a.SetName("a");
  a.SetForwardHeader("H");
  a.ForwardIPList() = {"1.1.1.1"};
  TSyslogReceiver b(&a);
  b.ForwardIPList().push_back("2.2.2.2");
  EXPECT_EQ(a.ForwardIPList().size(), 1u);
  EXPECT_TRUE(TSyslogReceiver::AreEqual(a, b));
  b.SetNoDelimOnLast(true);
  b.SetSyslogVersion(9);
  b.SetForwardHeader("other");
  EXPECT_TRUE(TSyslogReceiver::AreEqual(a, b));
  b.SetStripTab(true);
  EXPECT_FALSE(TSyslogReceiver::AreEqual(a, b));
  TSyslogReceiver c(nullptr);
  EXPECT_EQ(c.Port(), 514);
}

TEST(SyslogReceiverList, OwnsAndIndexes) {
  TSyslogReceiverList list;
  for (const char *name : {"a", "b", "c"}) {
    auto r = std::make_unique<TSyslogReceiver>();
    r->SetName(name);
    list.Add(std::move(r));
  }
  auto replacement = std::make_unique<TSyslogReceiver>();
  replacement->SetName("B");
  list.SetListItem(1, std::move(replacement));
  EXPECT_EQ(list[1].Name(), "B");
  list.Delete(0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].Name(), "B");
  EXPECT_THROW(list.GetListItem(2), EArgumentOutOfRangeException);
  EXPECT_THROW(list.GetListItem(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(list.Delete(5), EArgumentOutOfRangeException);

  TSyslogReceiverList copy(list);
  copy[0].SetName("changed");
  EXPECT_EQ(list[0].Name(), "B");
  EXPECT_FALSE(TSyslogReceiverList::AreEqual(list, copy));
  copy[0].SetName("B");
  EXPECT_TRUE(TSyslogReceiverList::AreEqual(list, copy));
  copy.Delete(1);
  EXPECT_FALSE(TSyslogReceiverList::AreEqual(list, copy));
  EXPECT_TRUE(TSyslogReceiverList::AreEqual(TSyslogReceiverList(), TSyslogReceiverList()));

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(SyslogReceiverList, JsonForms) {
  TSyslogReceiverList list;
  list.Add(std::make_unique<TSyslogReceiver>());
  list.Add(std::make_unique<TSyslogReceiver>());
  const std::string object = list.AsJSONString();
  EXPECT_EQ(object.rfind("{\"receivers\":[{\"syslogReceiverId\":-1,", 0), 0u);
  auto back = TSyslogReceiverList::GetFromJSONString(object);
  EXPECT_EQ(back->Count(), 2);
  EXPECT_EQ(TSyslogReceiverList::GetFromJSONString("{}")->Count(), 0);
  auto fromArray = TSyslogReceiverList::GetFromJSONArrayString(list.AsJSONArrayString());
  EXPECT_EQ(fromArray->Count(), 2);
  // The array form replaces the list; a non-object element is an invalid cast.
  fromArray->SetAsJSONArrayString("[{}]");
  EXPECT_EQ(fromArray->Count(), 1);
  EXPECT_THROW(fromArray->SetAsJSONArrayString("[1]"), EJSONInvalidCast);
}

TEST(ReceiverHost, FaultsOfHostTexts) {
  const struct {
    const char *host;
    TReceiverHostFault fault;
  } cases[] = {
      {"", TReceiverHostFault::Empty},
      {"relay.example.net", TReceiverHostFault::None},
      {"LocalHost", TReceiverHostFault::None},
      {"127.0.0.1", TReceiverHostFault::None},
      {"255.255.255.255", TReceiverHostFault::None},
      {"::1", TReceiverHostFault::Colon},
      {"fe80::1%eth0", TReceiverHostFault::Colon},
      {"host:514", TReceiverHostFault::Colon},
      {"256.1.1.1", TReceiverHostFault::Ipv4Octet},
      {"10.0.0.0300", TReceiverHostFault::Ipv4Octet},
      {"10.300", TReceiverHostFault::None},
      {"1.2.3.4.5", TReceiverHostFault::None},
      {"10..1.1", TReceiverHostFault::None},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ReceiverHostFault(c.host), c.fault) << c.host;
    EXPECT_EQ(*ReceiverHostFaultText(ReceiverHostFault(c.host)) == 0, c.fault == TReceiverHostFault::None)
        << c.host;
  }
}

} // namespace
