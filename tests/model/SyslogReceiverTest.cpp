// Receiver records: JSON form, its read rules, copies, equality and the
// owning list.
#include "model/SyslogReceiver.h"

#include "ReceiverFlags.h"
#include "model/RecordText.h"

#include "foundation/Format.h"

#include <arpa/inet.h>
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
      {"saveToFile", R"(" ")", " "},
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

// A flag given the empty text reads as False, each on its own: files written
// elsewhere hold it, and it is no spelling of anything else.
TEST(SyslogReceiverJson, AnEmptyFlagTextReadsAsFalse) {
  static constexpr const char *keys[] = {"saveToFile",          "noDelimOnLast", "stripNewLine",
                                         "newLineToSpace",      "stripTab",      "tabToSpace",
                                         "persistentConnection"};
  static_assert(std::size(keys) == std::size(ReceiverFlagSetters));
  for (const char *key : keys) {
    SCOPED_TRACE(key);
    TSyslogReceiver r;
    for (const TReceiverFlagSetter set : ReceiverFlagSetters)
      (r.*set)(true);
    r.SetAsJSONString(std::string(R"({")") + key + R"(":""})");
    const TJSONObject shown = r.ToJSONObject();
    for (const char *other : keys)
      EXPECT_EQ(shown.GetValueText(other), other == key ? "false" : "true") << other;
  }
}

// A key the receiver object does not define is refused naming it, before
// anything is read: dropped, it would leave a default in place of what the
// client meant ("Port", "hostname"). Every key the writer writes reads.
TEST(SyslogReceiverJson, AKeyTheReceiverDoesNotDefineIsRefused) {
  for (const auto &[json, key] : std::initializer_list<std::pair<const char *, const char *>>{
           {R"({"name":"n","hostname":"h"})", "hostname"},
           {R"({"Port":514})", "Port"},
           {R"({"name":"n","forwardHeader":"H","forwardIPList":["1.1.1.1"]})", "forwardIPList"},
           {R"({"sendTo":[]})", "sendTo"},
           {R"({"":1})", ""},
           {"{\"a\\u0001\":1}", "a\\x01"}}) {
    SCOPED_TRACE(json);
    TSyslogReceiver r;
    r.SetName("keep");
    try {
      r.SetAsJSONString(json);
      ADD_FAILURE() << "read";
    } catch (const ESyslogParseError &e) {
      EXPECT_EQ(std::string(e.what()), "\"" + std::string(key) + "\" is not a key of a receiver");
    }
    EXPECT_EQ(r.Name(), "keep");
  }
  TSyslogReceiver full;
  full.SetForwardHeader("H");
  full.ForwardIPList() = {"1.1.1.1"};
  EXPECT_EQ(TSyslogReceiver::JSONKeyFault(full.ToJSONObject()), "");
  EXPECT_EQ(TSyslogReceiver::GetFromJSONString(full.AsJSONString())->AsJSONString(), full.AsJSONString());
}

// A forward header (not blank) runs only with its addresses: without any, it
// would go in front of every message while the JSON form shows none.
TEST(SyslogReceiver, AForwardHeaderNeedsAnAddress) {
  EXPECT_EQ(ReceiverForwardProblem("forwardHeader", "FWD", 0),
            R"(forwardHeader "FWD" needs at least one forwarding IP address)");
  EXPECT_EQ(ReceiverForwardProblem("ForwardHeader", "X-Forwarded-For:\t", 0),
            R"(ForwardHeader "X-Forwarded-For:\x09" needs at least one forwarding IP address)");
  EXPECT_EQ(ReceiverForwardProblem("forwardHeader", "FWD", 1), "");
  EXPECT_EQ(ReceiverForwardProblem("forwardHeader", "", 0), "");
  EXPECT_EQ(ReceiverForwardProblem("forwardHeader", " \t ", 0), "");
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

// A host is the address it shows: every text the system's look-up would read
// as an IPv4 address passes only in the plain form, and then the look-up reads
// back the very address the text shows.
TEST(ReceiverHost, FaultsOfHostTexts) {
  using F = TReceiverHostFault;
  const struct {
    const char *host;
    TReceiverHostFault fault;
  } cases[] = {
      {"", F::Empty},
      {"relay.example.net", F::None},
      {"LocalHost", F::None},
      {"127.0.0.1", F::None},
      {"127.0.0.10", F::None},
      {"0.0.0.0", F::None},
      {"255.255.255.255", F::None},
      {"10.20.30.40", F::None},
      {"1.2.3.4.example", F::None},
      {"0x7f.example", F::None},
      {"::1", F::Colon},
      {"fe80::1%eth0", F::Colon},
      {"host:514", F::Colon},
      {"256.1.1.1", F::Ipv4Octet},
      {"10.0.0.0300", F::Ipv4Octet},
      {"1.2.3.99999999999", F::Ipv4Octet},
      // Leading zeros: octal to the look-up (127.0.0.8, 10.8.0.1, 0.0.0.0).
      {"127.0.0.010", F::Ipv4Form},
      {"10.010.0.1", F::Ipv4Form},
      {"00.0.0.0", F::Ipv4Form},
      {"1.2.3.0255", F::Ipv4Form},
      // Fewer or more groups, one number for the whole address.
      {"127.1", F::Ipv4Form},
      {"1.2.3", F::Ipv4Form},
      {"10.300", F::Ipv4Form},
      {"1.2.3.4.5", F::Ipv4Form},
      {"10..1.1", F::Ipv4Form},
      {"1.2.3.4.", F::Ipv4Form},
      {".1.2.3.4", F::Ipv4Form},
      {"2130706433", F::Ipv4Form},
      {"0", F::Ipv4Form},
      // Hexadecimal groups, and an address followed by blanks and text.
      {"0x7f.0.0.1", F::Ipv4Form},
      {"0X7F000001", F::Ipv4Form},
      {"127.0.0.1 ", F::Ipv4Form},
      {"127.0.0.1 relay", F::Ipv4Form},
      {"127.0.0.1\tx", F::Ipv4Form},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(ReceiverHostFault(c.host), c.fault);
    EXPECT_EQ(*ReceiverHostFaultText(ReceiverHostFault(c.host)) == 0, c.fault == F::None);
    // The numeric part of the rule alone refuses the same numeric forms.
    const bool numeric = c.fault == F::Ipv4Octet || c.fault == F::Ipv4Form;
    EXPECT_EQ(NumericHostFault(c.host), numeric ? c.fault : F::None);
    in_addr address{};
    if (c.fault == F::None && ::inet_aton(c.host, &address) != 0) {
      EXPECT_STREQ(::inet_ntoa(address), c.host);
    }
  }
  // A NUL ends the text for the look-up: what it would read is not what is written.
  EXPECT_EQ(ReceiverHostFault(std::string("127.0.0.1\0x", 11)), F::Ipv4Form);
  EXPECT_EQ(NumericHostFault("[::1]"), F::None);
  EXPECT_EQ(std::string(ReceiverHostFaultText(F::Ipv4Form)),
            "an IPv4 address is written as four decimal numbers from 0 to 255 without leading zeros (such as "
            "127.0.0.10)");
  EXPECT_EQ(ReceiverHostProblem("127.0.0.010"),
            "host 127.0.0.010: an IPv4 address is written as four decimal numbers from 0 to 255 without "
            "leading zeros (such as 127.0.0.10)");
}

// The one reader of a receiver's "host:port" line: the port after the last
// colon, the host by the host rule, each refusal naming the field and the value
// as given.
TEST(ReceiverHost, ReceiverLinesReadAsHostAndPortOrAreRefused) {
  using F = TReceiverHostFault;
  const struct {
    const char *line;
    const char *host; // of a line that reads
    int port;
    TReceiverHostFault hostFault; // of a host refused
    const char *portText;         // of a port refused
  } cases[] = {
      {"10.0.0.1:514", "10.0.0.1", 514, F::None, nullptr},
      {"collector:1", "collector", 1, F::None, nullptr},
      {"h:65535", "h", 65535, F::None, nullptr},
      {"localhost:5514", "localhost", 5514, F::None, nullptr},
      {"collector:0", nullptr, 0, F::None, "0"},
      {"h:65536", nullptr, 0, F::None, "65536"},
      {"h:70000", nullptr, 0, F::None, "70000"},
      {"h:-1", nullptr, 0, F::None, "-1"},
      {"h:abc", nullptr, 0, F::None, "abc"},
      {"h:51 4", nullptr, 0, F::None, "51 4"},
      {"h:", nullptr, 0, F::None, ""},
      {"h", nullptr, 0, F::None, ""},
      {":514", nullptr, 0, F::Empty, nullptr},
      // A host holding colons stays whole and is refused by the host rule.
      {"::1:514", nullptr, 0, F::Colon, nullptr},
      {"fe80::1:0", nullptr, 0, F::Colon, nullptr},
      {"256.1.1.1:514", nullptr, 0, F::Ipv4Octet, nullptr},
      {"127.0.0.010:514", nullptr, 0, F::Ipv4Form, nullptr},
      {"127.1:514", nullptr, 0, F::Ipv4Form, nullptr},
      {"0x7f.0.0.1:514", nullptr, 0, F::Ipv4Form, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    if (c.host) {
      const TDestinationHost read = ReadReceiverLine(c.line);
      EXPECT_EQ(read.Host(), c.host);
      EXPECT_EQ(read.Port(), c.port);
      EXPECT_EQ(read.Name(), "");
      EXPECT_EQ(Format("%s:%d", read.Host(), static_cast<int>(read.Port())), c.line);
      continue;
    }
    try {
      ReadReceiverLine(c.line);
      ADD_FAILURE() << "read";
    } catch (const EReceiverHostError &e) {
      EXPECT_EQ(e.Fault(), c.hostFault);
      EXPECT_EQ(e.Field(), "host");
      EXPECT_EQ(e.Value(), std::string(c.line).substr(0, std::string(c.line).rfind(':')));
    } catch (const recordtext::EFieldValueError &e) {
      ASSERT_NE(c.portText, nullptr) << e.what();
      EXPECT_EQ(e.Field(), "port");
      EXPECT_EQ(e.Value(), c.portText);
    }
  }
  const auto refusal = [](const char *line) {
    try {
      ReadReceiverLine(line);
    } catch (const std::exception &e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(refusal("h:70000"), R"(port "70000" is not a whole number from 1 to 65535)");
  EXPECT_EQ(refusal("127.0.0.010:514"),
            R"(host "127.0.0.010" is not a host the engine can send to: an IPv4 address is written as four )"
            R"(decimal numbers from 0 to 255 without leading zeros (such as 127.0.0.10))");
}

} // namespace
