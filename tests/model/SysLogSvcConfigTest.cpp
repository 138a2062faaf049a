// Engine configuration: the XML file, the JSON form, passwords and defaults.
#include "model/SysLogSvcConfig.h"

#include "ReceiverFlags.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "model/EnginePaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Checks how TSysLogSvcConfig reads, writes and defaults its settings, receivers and password in
// two text forms, XML and JSON. The typical test builds or parses a configuration, writes it out,
// reads that text into a second object and compares the two, often through AsJSONString because
// one string covers settings and receivers together. The forms treat bad values differently: the
// XML reader keeps going and records them in SettingsProblem or ReceiverProblems, while the JSON
// reader throws. Tests built on the fixture class share a temporary folder and a key file set
// through the environment, which the expected cipher texts depend on.
const std::string FixtureDir = QUENDREL_FIXTURES;

class SvcConfigTest : public ::testing::Test {
protected:
  testsupport::TempDir FDir;
  // Must stay declared after FDir: members are initialised in declaration order, and this
  // initialiser writes the key material into the folder FDir has made. On the way out the order is
  // reversed, so the variable guard goes before the folder.
  testsupport::ScopedEnv FKey{"QUENDREL_KEY_FILE", testsupport::WriteTestKeyMaterial(FDir.path()).string()};
};

// The top-level keys of a JSON object, in order.
std::vector<std::string> Keys(const TJSONObject &AObject) {
  std::vector<std::string> keys;
  for (const TJSONPair &pair : AObject)
    keys.push_back(pair.Key);
  return keys;
}

// Returns the raw text of the first attribute with this name, without resolving XML escapes. The
// blank in the marker stops a name from matching the tail of a longer one. For Port="514" the
// marker is 7 characters long, so the value starts at start + 7 and runs 3 characters up to the
// closing quote. "<absent>" keeps a missing attribute apart from an empty one.
std::string Attribute(const std::string &AXml, const std::string &AName) {
  const std::string marker = " " + AName + "=\"";
  const size_t start = AXml.find(marker);
  if (start == std::string::npos)
    return "<absent>";
  const size_t end = AXml.find('"', start + marker.size());
  return AXml.substr(start + marker.size(), end - start - marker.size());
}

// The expected values mirror the fixture file, so the two have to change together. The plain
// password appears only when the key material written by the fixture class fits the cipher text in
// that file.
TEST_F(SvcConfigTest, FixtureLoads) {
  TSysLogSvcConfig config(FixtureDir + "/SvcConfig.xml");
  config.Load();
  EXPECT_EQ(config.LogLevel(), 5);
  EXPECT_EQ(config.IP(), "0.0.0.0");
  EXPECT_EQ(config.Port(), 7443);
  EXPECT_EQ(config.Protocol(), "HTTPS");
  EXPECT_EQ(config.UserName(), "admin");
  EXPECT_EQ(config.Password(), "S3cret pass");
  EXPECT_EQ(config.CertFile(), "/etc/quendrel/server.pem");
  EXPECT_EQ(config.KeyFile(), "/etc/quendrel/server.key");
  EXPECT_EQ(config.RootCertFile(), "/etc/quendrel/ca.pem");
  EXPECT_EQ(config.OutboundQueueCountThreshold(), 100u);
  EXPECT_EQ(config.OutboundQueueSecondsThreshold(), 30u);
  // ASSERT rather than EXPECT, because the references below index the list and must not be reached
  // if a receiver is missing.
  ASSERT_EQ(config.Receivers().Count(), 2);

  const TSyslogReceiver &udp = config.Receivers()[0];
  EXPECT_EQ(udp.Name(), "Collector UDP");
  EXPECT_EQ(udp.Transport(), TSysLogTransport::sltUDP);
  // A delimiter attribute left out reads as sdlNewLine, so sdlNone can only come from what the
  // file itself states for this receiver.
  EXPECT_EQ(udp.TCPDelimiter(), TSyslogDelimiter::sdlNone);
  EXPECT_EQ(udp.SyslogReceiverID(), -1);
  EXPECT_TRUE(udp.ForwardIPList().empty());

  const TSyslogReceiver &tcp = config.Receivers()[1];
  EXPECT_EQ(tcp.Host(), "relay.example.net");
  EXPECT_EQ(tcp.Port(), 1514);
  EXPECT_EQ(tcp.Transport(), TSysLogTransport::sltTCP);
  EXPECT_EQ(tcp.TCPDelimiter(), TSyslogDelimiter::sdlNewLine);
  EXPECT_TRUE(tcp.NoDelimOnLast());
  EXPECT_TRUE(tcp.StripNewLine());
  EXPECT_TRUE(tcp.TabToSpace());
  EXPECT_TRUE(tcp.PersistentConnection());
  EXPECT_FALSE(tcp.SaveToFile());
  EXPECT_EQ(tcp.ForwardHeader(), "X-Forwarded-For");
  EXPECT_EQ(tcp.ForwardIPList(), (std::vector<std::string>{"192.168.1.10", "192.168.1.11"}));
}

// Sends one configuration from JSON to an object, on to XML, into a second object and back to
// JSON. A field that either form drops or changes on the way makes the final strings differ.
TEST_F(SvcConfigTest, JsonKeysInOrderAndStableThroughXml) {
  TSysLogSvcConfig config(FixtureDir + "/SvcConfig.xml");
  config.Load();
  const std::string json1 = config.AsJSONString();
  const TJSONObject obj = TJSONObject::ParseJSONObject(json1);
  // Comparing vectors checks names, number and order at once, so a key added to the writer or
  // moved in it fails here until this list follows.
  EXPECT_EQ(Keys(obj),
            (std::vector<std::string>{"logLevel", "ip", "port", "protocol", "userName", "password",
                                      "certFile", "keyFile", "rootCertFile", "outboundQueueCountThreshold",
                                      "outboundQueueSecondsThreshold", "receivers"}));
  const TJSONArray *receivers = obj.GetArray("receivers");
  ASSERT_EQ(receivers->Count(), 2u);
  const std::vector<std::string> receiverKeys{"syslogReceiverId",
                                              "name",
                                              "host",
                                              "port",
                                              "saveToFile",
                                              "transport",
                                              "noDelimOnLast",
                                              "tcpDelimiter",
                                              "stripNewLine",
                                              "newLineToSpace",
                                              "stripTab",
                                              "tabToSpace",
                                              "version",
                                              "persistentConnection"};
  // The first receiver has no forwarding addresses, so the writer leaves out both forward keys.
  // The second has them, and they come last.
  EXPECT_EQ(Keys(receivers->Items(0).AsObject()), receiverKeys);
  std::vector<std::string> withForward = receiverKeys;
  withForward.push_back("forwardHeader");
  withForward.push_back("forwardIpList");
  EXPECT_EQ(Keys(receivers->Items(1).AsObject()), withForward);
  // The expected text is two characters, a backslash and an n, not a line break: the delimiter
  // travels by its written name.
  EXPECT_EQ(receivers->Items(1).AsObject().GetValueText("tcpDelimiter"), "\\n");
  EXPECT_EQ(receivers->Items(1).AsObject().GetValueText("transport"), "TCP");

  auto fromJson = TSysLogSvcConfig::GetFromJSONString(json1);
  const std::string xml = fromJson->ToXMLString();
  TSysLogSvcConfig fromXml;
  fromXml.FromXMLString(xml);
  EXPECT_EQ(fromXml.AsJSONString(), json1);
  // Equal JSON only proves that the cipher text survived. This line also proves that the object
  // read from XML can decrypt it.
  EXPECT_EQ(fromXml.Password(), "S3cret pass");
}

TEST_F(SvcConfigTest, PasswordNeverPlainAndBlankIsEmpty) {
  TSysLogSvcConfig config;
  config.SetPassword("S3cret pass");
  const std::string xml = config.ToXMLString();
  const std::string json = config.AsJSONString();
  EXPECT_EQ(xml.find("S3cret"), std::string::npos);
  EXPECT_EQ(json.find("S3cret"), std::string::npos);
  // The exact text can be compared because the test key gives the same cipher text for the same
  // password, here in both forms. Changing the encryption or the test key material changes this
  // constant, and stored files with it.
  EXPECT_EQ(Attribute(xml, "Password"), "jjB4zcXP7gaannVbYi8uKV==");
  EXPECT_EQ(TJSONObject::ParseJSONObject(json).GetValueText("password"), "jjB4zcXP7gaannVbYi8uKV==");

  // A password of blanks counts as none: it is written as an empty value and not as the encryption
  // of three blanks.
  config.SetPassword("   ");
  EXPECT_EQ(Attribute(config.ToXMLString(), "Password"), "");
  EXPECT_EQ(TJSONObject::ParseJSONObject(config.AsJSONString()).GetValueText("password"), "");
  TSysLogSvcConfig back;
  // Starting from a password already set shows that an empty attribute clears it. A reader that
  // skipped empty values would leave "stale" in place.
  back.SetPassword("stale");
  back.FromXMLString(config.ToXMLString());
  EXPECT_EQ(back.Password(), "");

  // A long password's cipher text holds CR LF line breaks; they travel escaped.
  config.SetPassword(std::string(60, 'p'));
  const std::string longJson = config.AsJSONString();
  EXPECT_EQ(longJson.find('\r'), std::string::npos);
  EXPECT_NE(TJSONObject::ParseJSONObject(longJson).GetValueText("password")->find("\r\n"), std::string::npos);
  EXPECT_EQ(TSysLogSvcConfig::GetFromJSONString(longJson)->Password(), std::string(60, 'p'));
  // An XML parser turns literal line breaks inside an attribute into blanks, so the writer has to
  // escape them or the cipher text would come back altered and not decrypt.
  TSysLogSvcConfig longXml;
  longXml.FromXMLString(config.ToXMLString());
  EXPECT_EQ(longXml.Password(), std::string(60, 'p'));
}

// Uses TEST instead of the fixture class, since that class would supply a working key. The log
// capture is created first so that it covers everything the configuration does.
TEST(SvcConfigPassword, FailedEncryptionIsLoggedAndStoredEmpty) {
  TLogCapture log;
  testsupport::TempDir dir;
  // Nothing is written to this new folder, so the path names a key file that does not exist and
  // encryption has to fail.
  testsupport::ScopedEnv key("QUENDREL_KEY_FILE", (dir.path() / "missing").string());
  TSysLogSvcConfig config;
  config.SetPassword("S3cret pass");
  const std::string xml = config.ToXMLString();
  // When encryption fails the attribute is left empty; the plain password must not take its place
  // in the file.
  EXPECT_EQ(Attribute(xml, "Password"), "");
  // One matching error line is enough. Only the word "encrypt" is required, so the rest of the
  // message can change without breaking the test.
  bool logged = false;
  for (const std::string &line : log.Matching(" ERROR - "))
    logged = logged || line.find("encrypt") != std::string::npos;
  EXPECT_TRUE(logged) << log.Dump();
}

TEST_F(SvcConfigTest, ACipherTextThatDoesNotDecryptIsWrittenBackAsItCame) {
  TSysLogSvcConfig stored;
  stored.SetPassword("S3cret pass");
  const std::string cipher = "jjB4zcXP7gaannVbYi8uKV==";
  // Both texts have to be made here, while the fixture's key is still in force. The second
  // ScopedEnv below then points to a missing file, and the same texts are read without a key.
  const std::string xml = stored.ToXMLString(), json = stored.AsJSONString();
  ASSERT_EQ(Attribute(xml, "Password"), cipher);
  // Without the key (or with other key material) the password reads empty,
  // and both forms write the cipher text back unchanged.
  testsupport::ScopedEnv key("QUENDREL_KEY_FILE", (FDir.path() / "missing").string());
  TSysLogSvcConfig fromXml;
  fromXml.FromXMLString(xml);
  auto fromJson = TSysLogSvcConfig::GetFromJSONString(json);
  // The two readers must behave alike. Password gives the empty text while UnreadPassword holds
  // the cipher text, and both writers fall back to the latter. Without that, loading and saving
  // while the key is unavailable would wipe the stored password.
  for (const TSysLogSvcConfig *config : {&fromXml, fromJson.get()}) {
    EXPECT_EQ(config->Password(), "");
    EXPECT_EQ(config->UnreadPassword(), cipher);
    EXPECT_EQ(Attribute(config->ToXMLString(), "Password"), cipher);
    EXPECT_EQ(TJSONObject::ParseJSONObject(config->AsJSONString()).GetValueText("password"), cipher);
  }
  // A password set in its place replaces it; a reading replaces it too.
  fromXml.SetPassword("");
  // Setting even an empty password discards the kept cipher text; otherwise a password the user
  // had removed would return with the next save.
  EXPECT_EQ(Attribute(fromXml.ToXMLString(), "Password"), "");
  fromJson->SetAsJSONString("{\"password\":\"\"}");
  EXPECT_EQ(fromJson->UnreadPassword(), "");
}

TEST_F(SvcConfigTest, DefaultsWithoutQuendrelElementOrAttributes) {
  TSysLogSvcConfig config;
  // The sender in this text is not taken. Without a Quendrel element the reader yields no
  // receivers, and the settings read as their defaults.
  config.FromXMLString(R"(<?xml version="1.0"?><QuendrelConfig><SysLogSenders><SysLogSender Host="h"/>)"
                       R"(</SysLogSenders></QuendrelConfig>)");
  EXPECT_EQ(config.IP(), "127.0.0.1");
  EXPECT_EQ(config.Port(), 7200);
  EXPECT_EQ(config.Protocol(), "HTTP");
  EXPECT_EQ(config.LogLevel(), 4);
  EXPECT_EQ(config.Receivers().Count(), 0);

  TSysLogSvcConfig bare;
  // The values set here differ from the defaults, so the checks below show that reading resets an
  // absent attribute and does not merely leave the old value.
  bare.SetProtocol("HTTPS");
  bare.SetUserName("u");
  // The root is named X and the sender Anything, and both are accepted: the reader does not depend
  // on those two names. The sender has only a host, so its other values show the receiver
  // defaults.
  bare.FromXMLString(R"(<X><Quendrel/><SysLogSenders><Anything Host="h"/></SysLogSenders></X>)");
  EXPECT_EQ(bare.Port(), 7200);
  EXPECT_EQ(bare.Protocol(), "HTTP");
  EXPECT_EQ(bare.UserName(), "");
  ASSERT_EQ(bare.Receivers().Count(), 1);
  const TSyslogReceiver &r = bare.Receivers()[0];
  EXPECT_EQ(r.Port(), 514);
  EXPECT_EQ(r.Transport(), TSysLogTransport::sltUDP);
  EXPECT_EQ(r.TCPDelimiter(), TSyslogDelimiter::sdlNewLine);

  TSysLogSvcConfig noSenders;
  // Covers two cases: a port out of range leaves the default of 7200 and is described in
  // SettingsProblem, and a file without a SysLogSenders element simply has no receivers.
  noSenders.FromXMLString(R"(<X><Quendrel Port="99999"/></X>)");
  EXPECT_EQ(noSenders.Port(), 7200);
  EXPECT_EQ(noSenders.SettingsProblem(),
            R"(the endpoint port "99999" is not a whole number from 1 to 65535)");
  EXPECT_EQ(noSenders.Receivers().Count(), 0);

  TSysLogSvcConfig empty;
  empty.FromXMLString(TSysLogSvcConfig().ToXMLString());
  EXPECT_EQ(empty.Receivers().Count(), 0);
}

// One row of the receiver table. Attributes is pasted into a sender element that already has a
// name and host. Transport, Delimiter, Flag (the value of StripTab) and Port are compared only
// when Problem is empty; in the other rows the receiver is dropped and they go unchecked.
struct TAttrCase {
  const char *Attributes;
  TSysLogTransport Transport;
  TSyslogDelimiter Delimiter;
  bool Flag;
  uint16_t Port;
  // Why the receiver is left out: a port, transport or delimiter that does not
  // read as what the file says; "" for a receiver read.
  const char *Problem;
};

TEST_F(SvcConfigTest, ReceiverAttributeRules) {
  using T = TSysLogTransport;
  using D = TSyslogDelimiter;
  // The rows are raw strings, so \r\n is four literal characters in the file, as a user would type
  // it. The row with "tcp" and " \r\n " shows that transport names ignore case and that blanks
  // around a delimiter are dropped. Port 70000 must be refused and not cut to 16 bits, which would
  // give 70000 - 65536 = 4464. Several faults in one receiver are joined with "; ".
  const TAttrCase cases[] = {
      {R"(Transport="tlsv1.2" StripTab="t")", T::sltTLSv1_2, D::sdlNewLine, true, 514, ""},
      {R"(Transport="TLS1.2" StripTab="1")", T::sltUDP, D::sdlNewLine, true, 514,
       R"(unknown transport "TLS1.2")"},
      {R"(Transport="TLSv1.0" StripTab="True")", T::sltTLSv1, D::sdlNewLine, true, 514, ""},
      {R"(Transport="tcp" TCPDelimiter=" \r\n " StripTab="f")", T::sltTCP, D::sdlNewLine, false, 514, ""},
      {R"(StripTab="FALSE")", T::sltUDP, D::sdlNewLine, false, 514, ""},
      {R"(StripTab="0")", T::sltUDP, D::sdlNewLine, false, 514, ""},
      // A flag that is no spelling of true or false is no flag the file means.
      {R"(StripTab="yes")", T::sltUDP, D::sdlNewLine, false, 514,
       R"(StripTab "yes" is not a flag (T, True, 1, F, False or 0))"},
      {R"(TCPDelimiter="x" StripTab="")", T::sltUDP, D::sdlNone, false, 514, R"(unknown delimiter "x")"},
      // The empty text is False, as files written elsewhere hold it; a blank is no flag.
      {R"(StripTab="")", T::sltUDP, D::sdlNewLine, false, 514, ""},
      {R"(StripTab=" ")", T::sltUDP, D::sdlNewLine, false, 514,
       R"(StripTab " " is not a flag (T, True, 1, F, False or 0))"},
      // A forward header goes out only with its addresses, as GET shows it.
      {R"(ForwardHeader="FWD")", T::sltUDP, D::sdlNewLine, false, 514,
       R"(ForwardHeader "FWD" needs at least one forwarding IP address)"},
      {R"(ForwardHeader="  ")", T::sltUDP, D::sdlNewLine, false, 514, ""},
      {R"(NoDelimOnLast="on" SaveToFile="2" StripNewLine=" True" NewLineToSpace="Falsch" TabToSpace="-")"
       R"( PersistentConnection="yes")",
       T::sltUDP, D::sdlNewLine, false, 514,
       R"(NoDelimOnLast "on" is not a flag (T, True, 1, F, False or 0); SaveToFile "2" is not a flag (T, True, )"
       R"(1, F, False or 0); StripNewLine " True" is not a flag (T, True, 1, F, False or 0); NewLineToSpace )"
       R"("Falsch" is not a flag (T, True, 1, F, False or 0); TabToSpace "-" is not a flag (T, True, 1, F, )"
       R"(False or 0); PersistentConnection "yes" is not a flag (T, True, 1, F, False or 0))"},
      {R"(TCPDelimiter="" Port="x")", T::sltUDP, D::sdlNone, false, 514,
       R"(Port "x" is not a whole number from 1 to 65535)"},
      {R"(TCPDelimiter="\0" Port="70000")", T::sltUDP, D::sdlNull, false, 514,
       R"(Port "70000" is not a whole number from 1 to 65535)"},
      {R"(Port="-4464")", T::sltUDP, D::sdlNewLine, false, 514,
       R"(Port "-4464" is not a whole number from 1 to 65535)"},
      {R"(TCPDelimiter="\r" Port="0" Transport="bogus")", T::sltUDP, D::sdlCarriageReturn, false, 0,
       R"(Port "0" is not a whole number from 1 to 65535; unknown transport "bogus")"},
      {R"(TCPDelimiter="\n" Port="65535" Transport="UDP")", T::sltUDP, D::sdlLineFeed, false, 65535, ""},
      {R"(Port="1")", T::sltUDP, D::sdlNewLine, false, 1, ""},
  };
  for (const TAttrCase &c : cases) {
    SCOPED_TRACE(c.Attributes);
    TSysLogSvcConfig config;
    config.FromXMLString(std::string("<C><Quendrel/><SysLogSenders><SysLogSender Name=\"r\" Host=\"h\" ") +
                         c.Attributes + "/></SysLogSenders></C>");
    // A faulty receiver is not a fault of the settings, so it shows up only in ReceiverProblems.
    EXPECT_EQ(config.SettingsProblem(), "");
    // Tests the first character: for "" that is the terminating zero, which marks a row whose
    // receiver must be read.
    if (*c.Problem) {
      EXPECT_EQ(config.Receivers().Count(), 0);
      // The entry holds the receiver's place in the file counted from 0, its name, and the full
      // reason text.
      EXPECT_EQ(config.ReceiverProblems(), (std::vector<TReceiverProblem>{{0, "r", c.Problem}}));
      continue;
    }
    // A failed ASSERT leaves the whole test and not just this row, so the rows after it would not
    // run.
    ASSERT_EQ(config.Receivers().Count(), 1);
    EXPECT_TRUE(config.ReceiverProblems().empty());
    const TSyslogReceiver &r = config.Receivers()[0];
    EXPECT_EQ(r.Transport(), c.Transport);
    EXPECT_EQ(r.TCPDelimiter(), c.Delimiter);
    EXPECT_EQ(r.StripTab(), c.Flag);
    EXPECT_EQ(r.Port(), c.Port);
  }
}

// Each receiver flag given the empty text reads as False, on its own, and the
// receiver is used; a forward header with its address is read whole.
TEST_F(SvcConfigTest, AnEmptyFlagAttributeReadsAsFalse) {
  static constexpr const char *attributes[] = {"SaveToFile",          "NoDelimOnLast", "StripNewLine",
                                               "NewLineToSpace",      "StripTab",      "TabToSpace",
                                               "PersistentConnection"};
  // Ties the names above to the shared setter list by length: a new flag stops the build until its
  // attribute is added here. The order of the two lists does not matter, since each setter is
  // called with the same value.
  static_assert(std::size(attributes) == std::size(ReceiverFlagSetters));
  TSysLogSvcConfig all;
  auto r = std::make_unique<TSyslogReceiver>();
  // Host and forwarding address are both needed. A receiver without a host, or with a forward
  // header but no address, is left out on reading, and the count below would then be 0.
  r->SetHost("h");
  r->SetForwardHeader("FWD");
  r->ForwardIPList() = {"10.1.1.1"};
  // With each flag True, the text to be replaced is found for each attribute, and a change to the
  // wrong flag shows up as a second False.
  for (const TReceiverFlagSetter set : ReceiverFlagSetters)
    ((*r).*set)(true);
  all.AddReceiver(std::move(r));
  const std::string xml = all.ToXMLString();
  for (const char *attribute : attributes) {
    SCOPED_TRACE(attribute);
    const std::string written = std::string(" ") + attribute + "=\"True\"";
    std::string edited = xml;
    // Guards the replace below, which would throw on a position of npos if the writer no longer
    // wrote this attribute as expected.
    ASSERT_NE(edited.find(written), std::string::npos);
    edited.replace(edited.find(written), written.size(), std::string(" ") + attribute + "=\"\"");
    TSysLogSvcConfig config;
    config.FromXMLString(edited);
    EXPECT_TRUE(config.ReceiverProblems().empty());
    ASSERT_EQ(config.Receivers().Count(), 1);
    // Written back, the one flag is False and everything else as it was.
    std::string expected = xml;
    expected.replace(expected.find(written), written.size(), std::string(" ") + attribute + "=\"False\"");
    // Comparing the whole text shows that the emptied flag came back as False while the other six
    // stayed True and nothing else moved.
    EXPECT_EQ(config.ToXMLString(), expected);
  }
}

// Every receiver flag the file writes reads back as written, each on its own.
TEST_F(SvcConfigTest, EveryReceiverFlagTheFileWritesReadsBack) {
  const auto &flags = ReceiverFlagSetters;
  TSysLogSvcConfig config;
  // Receiver i has only flag i set. If the writer and the reader took one flag for another, the
  // True would land under a different key and the JSON below would differ.
  for (size_t i = 0; i < std::size(flags); ++i) {
    auto r = std::make_unique<TSyslogReceiver>();
    r->SetName("r" + std::to_string(i));
    r->SetHost("h");
    // The ports must differ (1000, 1001 and so on) because the host is the same in each receiver,
    // and the reader drops a repeated host and port.
    r->SetPort(static_cast<uint16_t>(1000 + i));
    ((*r).*flags[i])(true);
    config.AddReceiver(std::move(r));
  }
  TSysLogSvcConfig back;
  back.FromXMLString(config.ToXMLString());
  EXPECT_TRUE(back.ReceiverProblems().empty());
  EXPECT_EQ(back.AsJSONString(), config.AsJSONString());
}

// The receivers a file holds that the engine cannot serve as written are left
// out, each with its place in the file: a host it cannot address, and the host
// text and port of a receiver before it (the first of the two is kept). A
// receiver left out takes no host and port from a later one.
TEST_F(SvcConfigTest, ReceiversTheEngineCannotServeAreLeftOutWithTheirPlace) {
  // Seven senders go in and three come out. "again" repeats the host and port of "first" and is
  // dropped; "case" stays because the host text H is not the same as h. "quic" fails on its
  // transport, so it does not claim port 515, and "after" can use it.
  TSysLogSvcConfig config;
  config.FromXMLString(R"(<C><Quendrel/><SysLogSenders>)"
                       R"(<SysLogSender Name="first" Host="h" Port="514"/>)"
                       R"(<SysLogSender Name="six" Host="::1" Port="514"/>)"
                       R"(<SysLogSender Name="nohost" Host=" " Port="514"/>)"
                       R"(<SysLogSender Name="again" Host="h" Port="514"/>)"
                       R"(<SysLogSender Name="quic" Host="h" Port="515" Transport="QUIC"/>)"
                       R"(<SysLogSender Name="case" Host="H" Port="514"/>)"
                       R"(<SysLogSender Name="after" Host="h" Port="515"/>)"
                       R"(</SysLogSenders></C>)");
  ASSERT_EQ(config.Receivers().Count(), 3);
  EXPECT_EQ(config.Receivers()[0].Name(), "first");
  EXPECT_EQ(config.Receivers()[1].Name(), "case");
  EXPECT_EQ(config.Receivers()[2].Name(), "after");
  // The numbers are places in the file from 0, not positions in Receivers: "case" is sender 5 in
  // the file but index 1 in the list.
  EXPECT_EQ(config.ReceiverProblems(),
            (std::vector<TReceiverProblem>{
                {1, "six",
                 "host ::1: a host holding ':' cannot be written as host:port (use a host name or an "
                 "IPv4 address)"},
                {2, "nohost", "no host"},
                {3, "again", "another receiver has host h and port 514"},
                {4, "quic", R"(unknown transport "QUIC")"},
            }));
  // What is left writes a file that reads back whole.
  TSysLogSvcConfig again;
  again.FromXMLString(config.ToXMLString());
  EXPECT_EQ(again.AsJSONString(), config.AsJSONString());
  EXPECT_TRUE(again.ReceiverProblems().empty());
}

// Every number of the settings is read exactly, in both forms: a level is 0 to
// 5, a port 1 to 65535, a threshold fits 32 bits unsigned. What does not read so
// is named with its field and value; the file's reader leaves the setting as it
// was and says why the engine cannot start from it, the JSON reader refuses.
TEST_F(SvcConfigTest, SettingsNumbersReadExactlyOrAreNamed) {
  TSysLogSvcConfig xml;
  // Values at the edges of the ranges. 2147483648 is one more than a signed 32-bit integer holds,
  // so reading a threshold through a signed type would fail here.
  xml.FromXMLString(R"(<C><Quendrel LogLevel="0" Port="65535" OutboundQueueCountThreshold="4294967295")"
                    R"( OutboundQueueSecondsThreshold="2147483648"/></C>)");
  EXPECT_EQ(xml.SettingsProblem(), "");
  EXPECT_EQ(xml.LogLevel(), 0);
  EXPECT_EQ(xml.Port(), 65535);
  EXPECT_EQ(xml.OutboundQueueCountThreshold(), 4294967295u);
  EXPECT_EQ(xml.OutboundQueueSecondsThreshold(), 2147483648u);

  // Each row gives the same kind of fault in both forms. Problem is the exact text of the file's
  // reader only; the JSON message is checked by its parts, because it names the field differently.
  struct TCase {
    std::string Attribute, Json, Problem;
  } refused[] = {
      {R"(LogLevel="x")", R"("logLevel":"x")", R"(LogLevel "x" is not a whole number from 0 to 5)"},
      {R"(LogLevel="7")", R"("logLevel":7)", R"(LogLevel "7" is not a whole number from 0 to 5)"},
      {R"(LogLevel="-1")", R"("logLevel":-1)", R"(LogLevel "-1" is not a whole number from 0 to 5)"},
      {R"(LogLevel="2.5")", R"("logLevel":2.5)", R"(LogLevel "2.5" is not a whole number from 0 to 5)"},
      {R"(LogLevel="1e20")", R"("logLevel":1e20)", R"(LogLevel "1e20" is not a whole number from 0 to 5)"},
      {R"(LogLevel="")", R"("logLevel":null)", R"(LogLevel "" is not a whole number from 0 to 5)"},
      {R"(Port="70000")", R"("port":70000)",
       R"(the endpoint port "70000" is not a whole number from 1 to 65535)"},
      {R"(Port="0")", R"("port":"0")", R"(the endpoint port "0" is not a whole number from 1 to 65535)"},
      {R"(OutboundQueueCountThreshold="-1")", R"("outboundQueueCountThreshold":-1)",
       R"(OutboundQueueCountThreshold "-1" is not a whole number from 0 to 4294967295)"},
      {R"(OutboundQueueSecondsThreshold="4294967296")", R"("outboundQueueSecondsThreshold":4294967296)",
       R"(OutboundQueueSecondsThreshold "4294967296" is not a whole number from 0 to 4294967295)"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.Attribute);
    TSysLogSvcConfig file;
    file.FromXMLString("<C><Quendrel " + c.Attribute + "/></C>");
    EXPECT_EQ(file.SettingsProblem(), c.Problem);
    // Equal to a new configuration: the refused value left its setting at the default and touched
    // no other.
    EXPECT_EQ(file.AsJSONString(), TSysLogSvcConfig().AsJSONString());
    try {
      TSysLogSvcConfig::GetFromJSONString("{" + c.Json + "}");
      // ADD_FAILURE records the fault and lets the loop go on, where FAIL would end the test at
      // the first row.
      ADD_FAILURE() << c.Json << " read";
    } catch (const ESyslogParseError &e) {
      // The JSON names its own field, spelled as the JSON spells it.
      const std::string what = e.what();
      EXPECT_NE(what.find(" is not a whole number from "), std::string::npos) << what;
      // Cuts the field name out of the row. For "logLevel":7 the second quote is at index 9, so 9
      // - 1 = 8 characters are taken from index 1, giving logLevel.
      const std::string field = c.Json.substr(1, c.Json.find('"', 1) - 1);
      // Searching backwards from position 0 can match only at the start, so this requires the
      // message to begin with the field name.
      EXPECT_EQ(what.rfind(field, 0), 0u) << what;
    }
  }
  // What the JSON form reads: numbers and texts of digits, as before.
  auto json = TSysLogSvcConfig::GetFromJSONString(
      R"({"logLevel":"5","port":"8080","outboundQueueCountThreshold":3000000000})");
  EXPECT_EQ(json->LogLevel(), 5);
  EXPECT_EQ(json->Port(), 8080);
  EXPECT_EQ(json->OutboundQueueCountThreshold(), 3000000000u);
  TSysLogSvcConfig big;
  // A value above 2147483647 must also be written as unsigned, or the reader would meet a negative
  // number and refuse it.
  big.SetOutboundQueueSecondsThreshold(3000000000u);
  EXPECT_EQ(TSysLogSvcConfig::GetFromJSONString(big.AsJSONString())->OutboundQueueSecondsThreshold(),
            3000000000u);
}

// A receiver's port in the JSON form is a whole number from 1 to 65535, its
// identifier and version whole numbers within 32 bits, its flags true or false;
// any other is refused naming the receiver, the field and the value.
TEST_F(SvcConfigTest, AReceiverPortIsReadExactlyOrRefusedNamingTheReceiver) {
  // Places one member in a receiver named lab and returns the refusal text. If the JSON is
  // accepted the result is "read", which matches no expected message. Exceptions of another type
  // are not caught and fail the test.
  auto refusal = [](const std::string &AMember) {
    try {
      TSysLogSvcConfig::GetFromJSONString(R"({"receivers":[{"name":"lab",)" + AMember + "}]}");
      return std::string("read");
    } catch (const ESyslogParseError &e) {
      return std::string(e.what());
    }
  };
  // These go in as bare JSON values, and the message must quote them as written. 108636 would
  // become a plausible 43100 if cut to 16 bits, and 1e3 is refused although it equals 1000,
  // because only plain digits count.
  for (const char *port : {"0", "65536", "108636", "-1", "514.5", "1e3", "null"})
    EXPECT_EQ(refusal(std::string(R"("port":)") + port),
              std::string("Receiver lab: port \"") + port + "\" is not a whole number from 1 to 65535");
  EXPECT_EQ(refusal(R"("port":"65536")"),
            R"(Receiver lab: port "65536" is not a whole number from 1 to 65535)");
  EXPECT_EQ(refusal(R"("syslogReceiverId":"x")"),
            R"(Receiver lab: syslogReceiverId "x" is not a whole number from -2147483648 to 2147483647)");
  EXPECT_EQ(refusal(R"("version":2.5)"),
            R"(Receiver lab: version "2.5" is not a whole number from -2147483648 to 2147483647)");
  EXPECT_EQ(refusal(R"("stripTab":"yes")"),
            R"(Receiver lab: stripTab "yes" is not a flag (T, True, 1, F, False or 0))");
  EXPECT_EQ(TSysLogSvcConfig::GetFromJSONString(R"({"receivers":[{"port":65535}]})")->Receivers()[0].Port(),
            65535);
  // A plus sign and leading zeros are accepted, and the digits are read as decimal.
  EXPECT_EQ(TSysLogSvcConfig::GetFromJSONString(R"({"receivers":[{"port":"+0514"}]})")->Receivers()[0].Port(),
            514);
}

TEST_F(SvcConfigTest, JsonReaderResetsCredentialsAndAppendsReceivers) {
  TSysLogSvcConfig config;
  config.SetProtocol("HTTPS");
  config.SetCertFile("c");
  config.AddReceiver(std::make_unique<TSyslogReceiver>());
  // The text names neither protocol nor certificate, so both fall back to their defaults.
  // Receivers are added after those already present, which puts r1 at index 1.
  config.SetAsJSONString(R"({"ip":"10.0.0.1","receivers":[{"name":"r1"}]})");
  EXPECT_EQ(config.Protocol(), "HTTP");
  EXPECT_EQ(config.CertFile(), "");
  EXPECT_EQ(config.IP(), "10.0.0.1");
  ASSERT_EQ(config.Receivers().Count(), 2);
  EXPECT_EQ(config.Receivers()[1].Name(), "r1");

  TSysLogSvcConfig unchanged;
  unchanged.SetProtocol("HTTPS");
  // The first text is valid JSON but not an object, the second is incomplete. Both are refused
  // before any setting is reset, so HTTPS remains.
  EXPECT_ANY_THROW(unchanged.SetAsJSONString("[]"));
  EXPECT_ANY_THROW(unchanged.SetAsJSONString("{"));
  EXPECT_EQ(unchanged.Protocol(), "HTTPS");
  // A "receivers" that is not an array of objects is refused naming it.
  for (const auto &[json, reason] :
       {std::pair<const char *, const char *>{R"({"receivers":{}})", "\"receivers\" is not an array"},
        {R"({"receivers":null})", "\"receivers\" is not an array"},
        {R"({"receivers":[{},2]})", "Receiver 2 is not an object"}}) {
    try {
      unchanged.SetAsJSONString(json);
      ADD_FAILURE() << json;
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), reason);
    }
  }
  // The one receiver comes from the empty object in [{},2]: it is added before the second item is
  // refused. The two texts without an array add none.
  EXPECT_EQ(unchanged.Receivers().Count(), 1);
}

// A JSON object is a configuration when every key it holds, at the top and in
// each receiver, is one the configuration's JSON form defines: any other is
// refused naming it (receivers counted from 1) before anything is applied, so a
// misspelt "receiver" or a message set never reads as an empty configuration.
TEST_F(SvcConfigTest, AKeyTheConfigurationDoesNotDefineIsRefusedBeforeAnythingIsApplied) {
  const struct {
    const char *Json, *Fault;
  } refused[] = {
      {R"({"receiver":[]})", R"("receiver" is not a key of the configuration)"},
      {R"({"messageSet":[]})", R"("messageSet" is not a key of the configuration)"},
      {R"({"settings":{"batchName":"b"},"messages":[]})", R"("settings" is not a key of the configuration)"},
      {R"({"ip":"10.0.0.9","Receivers":[]})", R"("Receivers" is not a key of the configuration)"},
      {R"({"ip":"10.0.0.9","receivers":[{"name":"a"},{"name":"b","hostname":"h"}]})",
       R"(Receiver 2: "hostname" is not a key of a receiver)"},
      {R"({"receivers":[{"name":"a","syslogReceiverID":1}]})",
       R"(Receiver 1: "syslogReceiverID" is not a key of a receiver)"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.Json);
    // Calls the check directly for its exact text; the reading below must then throw that same
    // text. Key names are compared with their case, so "Receivers" and "syslogReceiverID" count as
    // unknown.
    EXPECT_EQ(TSysLogSvcConfig::JSONKeyFault(TJSONObject::ParseJSONObject(c.Json)), c.Fault);
    TSysLogSvcConfig config;
    config.SetProtocol("HTTPS");
    config.AddReceiver(std::make_unique<TSyslogReceiver>());
    // The configuration holds a protocol other than the default and one receiver, so either a
    // reset or an added receiver would change this snapshot.
    const std::string before = config.AsJSONString();
    try {
      config.SetAsJSONString(c.Json);
      ADD_FAILURE() << "read";
    } catch (const ESyslogParseError &e) {
      EXPECT_STREQ(e.what(), c.Fault);
    }
    EXPECT_EQ(config.AsJSONString(), before);
  }
  // Every key the writer writes, read-only ones included ("syslogReceiverId",
  // "version"), is one; so is the empty object.
  TSysLogSvcConfig full;
  full.SetPassword("p");
  auto r = std::make_unique<TSyslogReceiver>();
  r->SetHost("h");
  // Header and address are set so that the writer also produces the two optional forward keys;
  // without them the check below would not cover those names.
  r->SetForwardHeader("FWD");
  r->ForwardIPList() = {"10.1.1.1"};
  full.AddReceiver(std::move(r));
  EXPECT_EQ(TSysLogSvcConfig::JSONKeyFault(full.ToJSONObject()), "");
  EXPECT_EQ(TSysLogSvcConfig::GetFromJSONString(full.AsJSONString())->AsJSONString(), full.AsJSONString());
  EXPECT_EQ(TSysLogSvcConfig::JSONKeyFault(TJSONObject()), "");
}

TEST_F(SvcConfigTest, AttributeTextWithTabsAndLineBreaksSurvives) {
  TSysLogSvcConfig config;
  // Mixes tab, CR LF, lone CR, lone LF, markup characters, both quotes and a non-ASCII letter. An
  // XML parser would turn unescaped tabs and line breaks in an attribute into blanks, so the
  // writer has to write them as character references.
  config.SetUserName("a\tb\r\nc\rd\ne <&> \"q\" 'x' é");
  auto r = std::make_unique<TSyslogReceiver>();
  r->SetHost("h");
  r->SetForwardHeader("H\t1\r\n");
  r->ForwardIPList() = {"1.1.1.1\t"};
  config.AddReceiver(std::move(r));
  const std::string xml = config.ToXMLString();
  // Pins the start of the file: the declaration, the root element and the two-blank indent before
  // the settings.
  EXPECT_EQ(
      xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QuendrelConfig>\n  <Quendrel LogLevel=", 0),
      0u);
  TSysLogSvcConfig back;
  back.FromXMLString(xml);
  EXPECT_EQ(back.UserName(), config.UserName());
  // The line break at the end must survive too, so reading a header may not trim it.
  EXPECT_EQ(back.Receivers()[0].ForwardHeader(), "H\t1\r\n");
  EXPECT_EQ(back.Receivers()[0].ForwardIPList(), std::vector<std::string>{"1.1.1.1\t"});
}

TEST_F(SvcConfigTest, NulCharacterIsRefusedAndFileKept) {
  // A NUL would read back as the end of the value: Save raises instead, and
  // the configuration already on disk stays as it was.
  const std::string file = (FDir.path() / "SvcConfig.xml").string();
  TSysLogSvcConfig good(file);
  good.SetUserName("admin");
  good.Save();
  const std::string before = testsupport::ReadFileBytes(file);

  TSysLogSvcConfig bad(file);
  // The length of 6 is needed: built from the literal alone, the string would stop at the NUL and
  // hold just "adm", and the save would succeed.
  bad.SetUserName(std::string("adm\0in", 6));
  EXPECT_ANY_THROW(bad.Save());
  // A separate configuration with no user name set, so the refusal can only come from the
  // receiver's host.
  TSysLogSvcConfig badReceiver(file);
  auto r = std::make_unique<TSyslogReceiver>();
  r->SetHost(std::string("h\0", 2));
  badReceiver.AddReceiver(std::move(r));
  EXPECT_ANY_THROW(badReceiver.Save());
  EXPECT_EQ(testsupport::ReadFileBytes(file), before);
}

TEST_F(SvcConfigTest, SaveIsPrivateAndCreatesFolder) {
  const std::string file = DefaultConfigFileName(FDir.str());
  TSysLogSvcConfig config(file);
  config.SetPassword("pw");
  auto receiver = std::make_unique<TSyslogReceiver>();
  // The host keeps the receiver from being left out when the file is loaded again at the end.
  receiver->SetHost("h");
  config.AddReceiver(std::move(receiver));
  config.Save();
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner only,
  // since the file holds the encrypted password.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Saving again replaces the file in one step and leaves no temporary behind.
  config.SetIP("10.9.8.7");
  config.Save();
  // Counts what lies in the file's folder. Exactly one entry means that the second save replaced
  // the file and left nothing beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto &entry :
       std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
    ++entries;
  EXPECT_EQ(entries, 1);
  TSysLogSvcConfig loaded(file);
  loaded.Load();
  EXPECT_EQ(loaded.IP(), "10.9.8.7");
  EXPECT_EQ(loaded.Password(), "pw");
  EXPECT_EQ(loaded.Receivers().Count(), 1);
}

TEST_F(SvcConfigTest, LoadFailures) {
  const std::string missing = (FDir.path() / "none.xml").string();
  TSysLogSvcConfig config(missing);
  try {
    config.Load();
    FAIL() << "no exception";
  } catch (const std::exception &e) {
    EXPECT_EQ(std::string(e.what()), "Config File " + missing + " not found");
  }
  // The first text does not close its Quendrel element; the second is well formed but declares an
  // entity and uses it as a value. Both must throw, and the address checked afterwards shows that
  // the entity text did not reach the setting.
  EXPECT_ANY_THROW(config.FromXMLString("<QuendrelConfig><Quendrel></QuendrelConfig>"));
  EXPECT_ANY_THROW(config.FromXMLString(
      "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY e \"boom\">]><c><Quendrel IP=\"&e;\"/></c>"));
  EXPECT_EQ(config.IP(), "127.0.0.1");

  // Saving where the folder cannot be created raises.
  testsupport::WriteFileBytes(FDir.path() / "plainfile", "x");
  // A regular file stands where the parent folder would have to be, so creating the folder fails
  // whatever rights the user running the test has.
  TSysLogSvcConfig blocked((FDir.path() / "plainfile" / "SvcConfig.xml").string());
  EXPECT_ANY_THROW(blocked.Save());
}

} // namespace
