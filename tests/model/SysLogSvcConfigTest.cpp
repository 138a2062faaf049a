// Engine configuration: the XML file, the JSON form, passwords and defaults.
#include "model/SysLogSvcConfig.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "model/EnginePaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

const std::string FixtureDir = QUENDREL_FIXTURES;

class SvcConfigTest : public ::testing::Test {
protected:
  testsupport::TempDir FDir;
  testsupport::ScopedEnv FKey{"QUENDREL_KEY_FILE", testsupport::WriteTestKeyMaterial(FDir.path()).string()};
};

// The top-level keys of a JSON object, in order.
std::vector<std::string> Keys(const TJSONObject &AObject) {
  std::vector<std::string> keys;
  for (const TJSONPair &pair : AObject)
    keys.push_back(pair.Key);
  return keys;
}

std::string Attribute(const std::string &AXml, const std::string &AName) {
  const std::string marker = " " + AName + "=\"";
  const size_t start = AXml.find(marker);
  if (start == std::string::npos)
    return "<absent>";
  const size_t end = AXml.find('"', start + marker.size());
  return AXml.substr(start + marker.size(), end - start - marker.size());
}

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
  ASSERT_EQ(config.Receivers().Count(), 2);

  const TSyslogReceiver &udp = config.Receivers()[0];
  EXPECT_EQ(udp.Name(), "Collector UDP");
  EXPECT_EQ(udp.Transport(), TSysLogTransport::sltUDP);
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

TEST_F(SvcConfigTest, JsonKeysInOrderAndStableThroughXml) {
  TSysLogSvcConfig config(FixtureDir + "/SvcConfig.xml");
  config.Load();
  const std::string json1 = config.AsJSONString();
  const TJSONObject obj = TJSONObject::ParseJSONObject(json1);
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
  EXPECT_EQ(Keys(receivers->Items(0).AsObject()), receiverKeys);
  std::vector<std::string> withForward = receiverKeys;
  withForward.push_back("forwardHeader");
  withForward.push_back("forwardIpList");
  EXPECT_EQ(Keys(receivers->Items(1).AsObject()), withForward);
  EXPECT_EQ(receivers->Items(1).AsObject().GetValueText("tcpDelimiter"), "\\n");
  EXPECT_EQ(receivers->Items(1).AsObject().GetValueText("transport"), "TCP");

  auto fromJson = TSysLogSvcConfig::GetFromJSONString(json1);
  const std::string xml = fromJson->ToXMLString();
  TSysLogSvcConfig fromXml;
  fromXml.FromXMLString(xml);
  EXPECT_EQ(fromXml.AsJSONString(), json1);
  EXPECT_EQ(fromXml.Password(), "S3cret pass");
}

TEST_F(SvcConfigTest, PasswordNeverPlainAndBlankIsEmpty) {
  TSysLogSvcConfig config;
  config.SetPassword("S3cret pass");
  const std::string xml = config.ToXMLString();
  const std::string json = config.AsJSONString();
  EXPECT_EQ(xml.find("S3cret"), std::string::npos);
  EXPECT_EQ(json.find("S3cret"), std::string::npos);
  EXPECT_EQ(Attribute(xml, "Password"), "jjM2yfHC9hfqeyVeHy9yZQ==");
  EXPECT_EQ(TJSONObject::ParseJSONObject(json).GetValueText("password"), "jjM2yfHC9hfqeyVeHy9yZQ==");

  config.SetPassword("   ");
  EXPECT_EQ(Attribute(config.ToXMLString(), "Password"), "");
  EXPECT_EQ(TJSONObject::ParseJSONObject(config.AsJSONString()).GetValueText("password"), "");
  TSysLogSvcConfig back;
  back.SetPassword("stale");
  back.FromXMLString(config.ToXMLString());
  EXPECT_EQ(back.Password(), "");

  // A long password's cipher text holds CR LF line breaks; they travel escaped.
  config.SetPassword(std::string(60, 'p'));
  const std::string longJson = config.AsJSONString();
  EXPECT_EQ(longJson.find('\r'), std::string::npos);
  EXPECT_NE(TJSONObject::ParseJSONObject(longJson).GetValueText("password")->find("\r\n"), std::string::npos);
  EXPECT_EQ(TSysLogSvcConfig::GetFromJSONString(longJson)->Password(), std::string(60, 'p'));
  TSysLogSvcConfig longXml;
  longXml.FromXMLString(config.ToXMLString());
  EXPECT_EQ(longXml.Password(), std::string(60, 'p'));
}

TEST(SvcConfigPassword, FailedEncryptionIsLoggedAndStoredEmpty) {
  TLogCapture log;
  testsupport::TempDir dir;
  testsupport::ScopedEnv key("QUENDREL_KEY_FILE", (dir.path() / "missing").string());
  TSysLogSvcConfig config;
  config.SetPassword("S3cret pass");
  const std::string xml = config.ToXMLString();
  EXPECT_EQ(Attribute(xml, "Password"), "");
  bool logged = false;
  for (const std::string &line : log.Matching(" ERROR - "))
    logged = logged || line.find("encrypt") != std::string::npos;
  EXPECT_TRUE(logged) << log.Dump();
}

TEST_F(SvcConfigTest, DefaultsWithoutQuendrelElementOrAttributes) {
  TSysLogSvcConfig config;
  config.FromXMLString(R"(<?xml version="1.0"?><QuendrelConfig><SysLogSenders><SysLogSender Host="h"/>)"
                       R"(</SysLogSenders></QuendrelConfig>)");
  EXPECT_EQ(config.IP(), "127.0.0.1");
  EXPECT_EQ(config.Port(), 7200);
  EXPECT_EQ(config.Protocol(), "HTTP");
  EXPECT_EQ(config.LogLevel(), 4);
  EXPECT_EQ(config.Receivers().Count(), 0);

  TSysLogSvcConfig bare;
  bare.SetProtocol("HTTPS");
  bare.SetUserName("u");
  bare.FromXMLString(R"(<X><Quendrel/><SysLogSenders><Anything/></SysLogSenders></X>)");
  EXPECT_EQ(bare.Port(), 7200);
  EXPECT_EQ(bare.Protocol(), "HTTP");
  EXPECT_EQ(bare.UserName(), "");
  ASSERT_EQ(bare.Receivers().Count(), 1);
  const TSyslogReceiver &r = bare.Receivers()[0];
  EXPECT_EQ(r.Port(), 514);
  EXPECT_EQ(r.Transport(), TSysLogTransport::sltUDP);
  EXPECT_EQ(r.TCPDelimiter(), TSyslogDelimiter::sdlNewLine);

  TSysLogSvcConfig noSenders;
  noSenders.FromXMLString(R"(<X><Quendrel Port="99999"/></X>)");
  EXPECT_EQ(noSenders.Port(), 34463);
  EXPECT_EQ(noSenders.Receivers().Count(), 0);

  TSysLogSvcConfig empty;
  empty.FromXMLString(TSysLogSvcConfig().ToXMLString());
  EXPECT_EQ(empty.Receivers().Count(), 0);
}

struct TAttrCase {
  const char *Attributes;
  TSysLogTransport Transport;
  TSyslogDelimiter Delimiter;
  bool Flag;
  uint16_t Port;
  // What ReceiverProblems names: a port, transport or delimiter read as
  // something else than the file says.
  const char *Problem;
};

TEST_F(SvcConfigTest, ReceiverAttributeRules) {
  using T = TSysLogTransport;
  using D = TSyslogDelimiter;
  const TAttrCase cases[] = {
      {R"(Transport="tlsv1.2" StripTab="t")", T::sltTLSv1_2, D::sdlNewLine, true, 514, ""},
      {R"(Transport="TLS1.2" StripTab="1")", T::sltUDP, D::sdlNewLine, true, 514,
       R"(unknown transport "TLS1.2")"},
      {R"(Transport="TLSv1.0" StripTab="True")", T::sltTLSv1, D::sdlNewLine, true, 514, ""},
      {R"(Transport="tcp" TCPDelimiter=" \r\n " StripTab="yes")", T::sltTCP, D::sdlNewLine, false, 514, ""},
      {R"(TCPDelimiter="x" StripTab="")", T::sltUDP, D::sdlNone, false, 514, R"(unknown delimiter "x")"},
      {R"(TCPDelimiter="" Port="x")", T::sltUDP, D::sdlNone, false, 514, R"(invalid port "x")"},
      {R"(TCPDelimiter="\0" Port="70000")", T::sltUDP, D::sdlNull, false, 4464, R"(invalid port "70000")"},
      {R"(TCPDelimiter="\r" Port="0" Transport="bogus")", T::sltUDP, D::sdlCarriageReturn, false, 0,
       R"(invalid port "0"; unknown transport "bogus")"},
      {R"(TCPDelimiter="\n" Port="65535" Transport="UDP")", T::sltUDP, D::sdlLineFeed, false, 65535, ""},
  };
  for (const TAttrCase &c : cases) {
    SCOPED_TRACE(c.Attributes);
    TSysLogSvcConfig config;
    config.FromXMLString(std::string("<C><Quendrel/><SysLogSenders><SysLogSender ") + c.Attributes +
                         "/></SysLogSenders></C>");
    ASSERT_EQ(config.Receivers().Count(), 1);
    const TSyslogReceiver &r = config.Receivers()[0];
    EXPECT_EQ(r.Transport(), c.Transport);
    EXPECT_EQ(r.TCPDelimiter(), c.Delimiter);
    EXPECT_EQ(r.StripTab(), c.Flag);
    EXPECT_EQ(r.Port(), c.Port);
    EXPECT_EQ(config.ReceiverProblems(), std::vector<std::string>{c.Problem});
  }
}

TEST_F(SvcConfigTest, NumbersThatDoNotParse) {
  TSysLogSvcConfig xml;
  xml.FromXMLString(R"(<C><Quendrel LogLevel="x" OutboundQueueCountThreshold="4294967295")"
                    R"( OutboundQueueSecondsThreshold="2147483647"/></C>)");
  EXPECT_EQ(xml.LogLevel(), 4);
  EXPECT_EQ(xml.OutboundQueueCountThreshold(), 0u);
  EXPECT_EQ(xml.OutboundQueueSecondsThreshold(), 2147483647u);

  auto json = TSysLogSvcConfig::GetFromJSONString(
      R"({"logLevel":"x","port":"8080","outboundQueueCountThreshold":3000000000})");
  EXPECT_EQ(json->LogLevel(), 0);
  EXPECT_EQ(json->Port(), 8080);
  EXPECT_EQ(json->OutboundQueueCountThreshold(), 0u);

  TSysLogSvcConfig big;
  big.SetOutboundQueueSecondsThreshold(3000000000u);
  EXPECT_EQ(TSysLogSvcConfig::GetFromJSONString(big.AsJSONString())->OutboundQueueSecondsThreshold(), 0u);
}

TEST_F(SvcConfigTest, JsonReaderResetsCredentialsAndAppendsReceivers) {
  TSysLogSvcConfig config;
  config.SetProtocol("HTTPS");
  config.SetCertFile("c");
  config.AddReceiver(std::make_unique<TSyslogReceiver>());
  config.SetAsJSONString(R"({"ip":"10.0.0.1","receivers":[{"name":"r1"}]})");
  EXPECT_EQ(config.Protocol(), "HTTP");
  EXPECT_EQ(config.CertFile(), "");
  EXPECT_EQ(config.IP(), "10.0.0.1");
  ASSERT_EQ(config.Receivers().Count(), 2);
  EXPECT_EQ(config.Receivers()[1].Name(), "r1");

  TSysLogSvcConfig unchanged;
  unchanged.SetProtocol("HTTPS");
  EXPECT_ANY_THROW(unchanged.SetAsJSONString("[]"));
  EXPECT_ANY_THROW(unchanged.SetAsJSONString("{"));
  EXPECT_EQ(unchanged.Protocol(), "HTTPS");
  // A "receivers" that is not an array of objects is refused naming it.
  for (const auto &[json, reason] :
       {std::pair<const char *, const char *>{R"({"receivers":{}})", "\"receivers\" is not an array"},
        {R"({"receivers":null})", "\"receivers\" is not an array"},
        {R"({"receivers":[{},2]})", "Receiver 1 is not an object"}}) {
    try {
      unchanged.SetAsJSONString(json);
      ADD_FAILURE() << json;
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), reason);
    }
  }
  EXPECT_EQ(unchanged.Receivers().Count(), 1);
}

TEST_F(SvcConfigTest, AttributeTextWithTabsAndLineBreaksSurvives) {
  TSysLogSvcConfig config;
  config.SetUserName("a\tb\r\nc\rd\ne <&> \"q\" 'x' é");
  auto r = std::make_unique<TSyslogReceiver>();
  r->SetForwardHeader("H\t1\r\n");
  r->ForwardIPList() = {"1.1.1.1\t"};
  config.AddReceiver(std::move(r));
  const std::string xml = config.ToXMLString();
  EXPECT_EQ(
      xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QuendrelConfig>\n  <Quendrel LogLevel=", 0),
      0u);
  TSysLogSvcConfig back;
  back.FromXMLString(xml);
  EXPECT_EQ(back.UserName(), config.UserName());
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
  bad.SetUserName(std::string("adm\0in", 6));
  EXPECT_ANY_THROW(bad.Save());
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
  config.AddReceiver(std::make_unique<TSyslogReceiver>());
  config.Save();
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Saving again replaces the file in one step and leaves no temporary behind.
  config.SetIP("10.9.8.7");
  config.Save();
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
  EXPECT_ANY_THROW(config.FromXMLString("<QuendrelConfig><Quendrel></QuendrelConfig>"));
  EXPECT_ANY_THROW(config.FromXMLString(
      "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY e \"boom\">]><c><Quendrel IP=\"&e;\"/></c>"));
  EXPECT_EQ(config.IP(), "127.0.0.1");

  // Saving where the folder cannot be created raises.
  testsupport::WriteFileBytes(FDir.path() / "plainfile", "x");
  TSysLogSvcConfig blocked((FDir.path() / "plainfile" / "SvcConfig.xml").string());
  EXPECT_ANY_THROW(blocked.Save());
}

} // namespace
