// Receiver records: JSON form, its read rules, copies, equality and the
// owning list.
#include "model/SyslogReceiver.h"
#include "model/RecordText.h"

#include <gtest/gtest.h>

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
      {R"({"saveToFile":"True"})", T::sltUDP, D::sdlNone, true, 514},
      {R"({"saveToFile":true})", T::sltUDP, D::sdlNone, true, 514},
      {R"({"saveToFile":1})", T::sltUDP, D::sdlNone, false, 514},
      {R"({"saveToFile":"yes"})", T::sltUDP, D::sdlNone, false, 514},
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

// A port is a JSON number from 1 to 65535 or refused, naming the field and the
// value: its low 16 bits would send to another receiver's port.
TEST(SyslogReceiverJson, APortIsReadExactlyOrRefused) {
  for (const char *port : {"70000", "108636", "-1", "0", "514.5", R"("514")", "true"}) {
    SCOPED_TRACE(port);
    try {
      TSyslogReceiver::GetFromJSONString(std::string(R"({"port":)") + port + "}");
      ADD_FAILURE() << "read";
    } catch (const recordtext::EFieldValueError &e) {
      EXPECT_EQ(e.Field(), "port");
      EXPECT_EQ(e.Value(), port);
    }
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
