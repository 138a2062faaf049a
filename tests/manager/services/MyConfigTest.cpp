#include "manager/services/MyConfig.h"

#include "model/SysLogSvcConfig.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class QuestroConfigTest : public ::testing::Test {
protected:
  testsupport::TempDir Dir;
  std::unique_ptr<testsupport::ScopedEnv> Key;
  std::string File;

  void SetUp() override {
    Key = std::make_unique<testsupport::ScopedEnv>("QUENDREL_KEY_FILE",
                                                   testsupport::WriteTestKeyMaterial(Dir.path()).string());
    File = (Dir / "QuestroConfig.xml").string();
    SetConfigFilePath(File);
  }

  void WriteSettings(const std::string &attributes) {
    testsupport::WriteFileBytes(File,
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QuestroConfig>\n  <Quendrel " +
                                    attributes + "/>\n</QuestroConfig>\n");
  }

  std::string PasswordAttribute() {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(File.c_str()));
    return doc.document_element().child("Quendrel").attribute("Password").value();
  }
};

TEST_F(QuestroConfigTest, ReadsAttributesAsTheFileGivesThem) {
  struct Case {
    const char *attributes;
    uint16_t port;
    int32_t logLevel;
    bool query;
  } cases[] = {
      {"Port=\"7300\" LogLevel=\"2\" QueryOnStartUp=\"1\"", 7300, 2, true},
      {"Port=\"65535\" LogLevel=\"0\" QueryOnStartUp=\" true \"", 65535, 0, true},
      {"Port=\"1\" LogLevel=\"5\" QueryOnStartUp=\"t\"", 1, 5, true},
      // 0, which the settings dialog could once save, reads as it was written;
      // so does -1, the level the dialog saves when none is chosen.
      {"Port=\"0\" LogLevel=\"-1\" QueryOnStartUp=\"False\"", 0, -1, false},
      {"QueryOnStartUp=\"0\"", 7200, 4, false},
      {"", 7200, 4, false}, // nothing present: the defaults stay
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.attributes);
    WriteSettings(c.attributes);
    TQuestroConfig config;
    config.LoadConfig();
    EXPECT_EQ(config.Port, c.port);
    EXPECT_EQ(config.LogLevel, c.logLevel);
    EXPECT_EQ(config.QueryServiceOnStartup, c.query);
    EXPECT_EQ(config.IP, "127.0.0.1");
    EXPECT_EQ(config.Protocol, "HTTP");
  }
}

// A port that is no whole number from 0 to 65535, a level that is no whole
// number within 32 bits and a flag that is no spelling of true or false are
// refused with the file, the field and the value: a port's low 16 bits would
// send every request elsewhere, and a default would log or query otherwise than
// saved.
TEST_F(QuestroConfigTest, ANumberOrFlagTheFileCannotMeanIsRefusedNamingIt) {
  const std::string port = " is not a whole number from 0 to 65535";
  const std::string level = " is not a whole number from -2147483648 to 2147483647";
  const std::string flag = " is not a flag (T, True, 1, F, False or 0)";
  const struct {
    std::string Attribute, Reason;
  } refused[] = {
      {"Port=\"70000\"", "Port \"70000\"" + port},
      {"Port=\"-1\"", "Port \"-1\"" + port},
      {"Port=\"x\"", "Port \"x\"" + port},
      {"Port=\" 80\"", "Port \" 80\"" + port},
      {"Port=\"\"", "Port \"\"" + port},
      {"Port=\"80.5\"", "Port \"80.5\"" + port},
      {"LogLevel=\"x\"", "LogLevel \"x\"" + level},
      {"LogLevel=\"\"", "LogLevel \"\"" + level},
      {"LogLevel=\"4.0\"", "LogLevel \"4.0\"" + level},
      {"QueryOnStartUp=\"yes\"", "QueryOnStartUp \"yes\"" + flag},
      {"QueryOnStartUp=\"on\"", "QueryOnStartUp \"on\"" + flag},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.Attribute);
    WriteSettings(c.Attribute);
    TQuestroConfig config;
    try {
      config.LoadConfig();
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()), "Cannot load " + File + ": " + c.Reason);
    }
    EXPECT_EQ(config.Port, 7200);
    EXPECT_EQ(config.LogLevel, 4);
    EXPECT_FALSE(config.QueryServiceOnStartup);
  }
}

TEST_F(QuestroConfigTest, EndPointPutsTheSchemeTheProtocolAsksFor) {
  struct Case {
    const char *ip, *protocol, *endPoint;
  } cases[] = {
      {"127.0.0.1", "HTTP", "http://127.0.0.1"},
      {"127.0.0.1", "HTTPS", "https://127.0.0.1"},
      {"engine.local", "https", "https://engine.local"},
      {"https://engine", "HTTP", "http://engine"},
      {"https://engine", "HTTPS", "https://engine"},
      {"HTTP://Engine", "https", "https://Engine"},
      {"HTTPS://Engine", "http", "http://Engine"},
      {"http://engine", "HTTP", "http://engine"},
      {"engine", "", "engine"},
      {"engine", "FTP", "engine"},
      // A host whose name begins with "http" is no scheme.
      {"httpgw01", "HTTP", "http://httpgw01"},
      {"httpgw01", "HTTPS", "https://httpgw01"},
      {"httpsgw", "HTTP", "http://httpsgw"},
  };
  for (const auto &c : cases) {
    TQuestroConfig config;
    config.IP = c.ip;
    config.Protocol = c.protocol;
    EXPECT_EQ(config.EndPoint(), c.endPoint) << c.ip << " " << c.protocol;
  }
}

TEST_F(QuestroConfigTest, SavedFileReadsBackTheSameValuesAndKeepsThePasswordSecret) {
  TQuestroConfig saved;
  saved.IP = "engine.example";
  saved.Port = 7443;
  saved.Protocol = "HTTPS";
  saved.UserName = "admin";
  saved.Password = " s3cret pass ";
  saved.LogLevel = 5;
  saved.QueryServiceOnStartup = true;
  saved.SaveConfig();

  std::string text = testsupport::ReadFileBytes(File);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_NE(text.find("<QuestroConfig>"), std::string::npos);
  EXPECT_NE(text.find("QueryOnStartUp=\"1\""), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(File.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TQuestroConfig loaded;
  loaded.LoadConfig();
  EXPECT_EQ(loaded.IP, saved.IP);
  EXPECT_EQ(loaded.Port, saved.Port);
  EXPECT_EQ(loaded.Protocol, saved.Protocol);
  EXPECT_EQ(loaded.UserName, saved.UserName);
  EXPECT_EQ(loaded.Password, saved.Password);
  EXPECT_EQ(loaded.LogLevel, saved.LogLevel);
  EXPECT_TRUE(loaded.QueryServiceOnStartup);

  // The engine's configuration code decrypts the same cipher text with the same
  // key material.
  TSysLogSvcConfig engine;
  engine.FromXMLString("<?xml version=\"1.0\" encoding=\"utf-8\"?><QuendrelConfig><Quendrel Password=\"" +
                       PasswordAttribute() + "\"/></QuendrelConfig>");
  EXPECT_EQ(engine.Password(), saved.Password);
}

TEST_F(QuestroConfigTest, ABlankPasswordIsWrittenEmpty) {
  TQuestroConfig saved;
  saved.Password = "   ";
  saved.SaveConfig();
  EXPECT_EQ(PasswordAttribute(), "");
  TQuestroConfig loaded;
  loaded.LoadConfig();
  EXPECT_EQ(loaded.Password, "");
}

TEST_F(QuestroConfigTest, APasswordThatDoesNotDecryptIsLeftAsItWas) {
  WriteSettings("Password=\"not-a-cipher-text\"");
  TQuestroConfig config;
  config.Password = "kept";
  config.LoadConfig();
  EXPECT_EQ(config.Password, "kept");
}

TEST_F(QuestroConfigTest, MissingOrBrokenFilesRaise) {
  TQuestroConfig config;
  EXPECT_THROW(config.LoadConfig(), std::runtime_error);
  testsupport::WriteFileBytes(File, "<QuestroConfig><Quendrel IP=\"x\"></QuestroConfig>");
  EXPECT_THROW(config.LoadConfig(), std::runtime_error);
  testsupport::WriteFileBytes(File, "<QuestroConfig><Other IP=\"x\"/></QuestroConfig>");
  EXPECT_NO_THROW(config.LoadConfig());
  EXPECT_EQ(config.IP, "127.0.0.1");
  SetConfigFilePath((Dir / "missing-folder" / "QuestroConfig.xml").string());
  EXPECT_THROW(config.SaveConfig(), std::runtime_error);
}

// The settings live in the user's configuration folder, so that a user who is
// not root can keep them; QUENDREL_DATA_DIR moves them into the common folder.
TEST(QuestroConfigFolder, IsTheUsersUnlessTheDataFolderIsSet) {
  struct Case {
    std::optional<std::string> Data, ConfigHome, Home;
    const char *Folder, *Common;
  } cases[] = {
      {"/srv/q", "/x/cfg", "/home/op", "/srv/q/Velquist/Quendrel/Manager",
       "/srv/q/Velquist/Quendrel/Manager"},
      {std::nullopt, "/x/cfg", "/home/op", "/x/cfg/Velquist/Quendrel/Manager",
       "/var/lib/Velquist/Quendrel/Manager"},
      {"", "", "/home/op", "/home/op/.config/Velquist/Quendrel/Manager",
       "/var/lib/Velquist/Quendrel/Manager"},
      {std::nullopt, std::nullopt, "/home/op", "/home/op/.config/Velquist/Quendrel/Manager",
       "/var/lib/Velquist/Quendrel/Manager"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Folder);
    testsupport::ScopedEnv data("QUENDREL_DATA_DIR", c.Data);
    testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", c.ConfigHome);
    testsupport::ScopedEnv home("HOME", c.Home);
    EXPECT_EQ(TQuestroConfig::ConfigFolder(), c.Folder);
    EXPECT_EQ(TQuestroConfig::CommonConfigFolder(), c.Common);
  }
}

// Settings an earlier run kept in the common folder are taken into the user's
// folder byte for byte when the user has none, and once only; the common file
// stays where and as it is.
TEST(SettingsFilePreparation, TakesTheCommonFileOnceAndLeavesIt) {
  testsupport::TempDir dir;
  const std::string folder = (dir / "user" / "Manager").string();
  const std::string commonFolder = (dir / "common").string();
  const std::string file = folder + "/QuestroConfig.xml";
  const std::string common = commonFolder + "/QuestroConfig.xml";
  const std::string kept = "<?xml version=\"1.0\"?>\n<QuestroConfig>\n  <Quendrel IP=\"engine.lab\" "
                           "Port=\"7300\" Password=\"cipher==\" Other=\"kept\"/>\n</QuestroConfig>\n";
  std::filesystem::create_directories(commonFolder);
  testsupport::WriteFileBytes(common, kept);

  TSettingsFilePreparation first = PrepareSettingsFile(folder, commonFolder);
  EXPECT_EQ(first.Problem, "");
  EXPECT_EQ(first.ReadFrom, common);
  EXPECT_EQ(testsupport::ReadFileBytes(file), kept);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(testsupport::ReadFileBytes(common), kept);

  // The user's own settings count from now on, whatever the common file holds.
  testsupport::WriteFileBytes(common, "<QuestroConfig><Quendrel IP=\"other\"/></QuestroConfig>");
  TSettingsFilePreparation second = PrepareSettingsFile(folder, commonFolder);
  EXPECT_EQ(second.Problem, "");
  EXPECT_EQ(second.ReadFrom, "");
  EXPECT_EQ(testsupport::ReadFileBytes(file), kept);
  EXPECT_TRUE(std::filesystem::exists(common));
}

TEST(SettingsFilePreparation, NamesWhatItCouldNotDo) {
  testsupport::TempDir dir;
  const std::string commonFolder = (dir / "common").string();
  std::filesystem::create_directories(commonFolder);

  // Nothing in the common folder: the folder is made, no file is written.
  const std::string empty = (dir / "empty").string();
  TSettingsFilePreparation none = PrepareSettingsFile(empty, commonFolder);
  EXPECT_EQ(none.Problem, "");
  EXPECT_EQ(none.ReadFrom, "");
  EXPECT_TRUE(std::filesystem::is_directory(empty));
  EXPECT_FALSE(std::filesystem::exists(empty + "/QuestroConfig.xml"));

  // One folder for both (QUENDREL_DATA_DIR set): its file is the user's own.
  testsupport::WriteFileBytes(commonFolder + "/QuestroConfig.xml", "<QuestroConfig/>");
  TSettingsFilePreparation same = PrepareSettingsFile(commonFolder, commonFolder);
  EXPECT_EQ(same.Problem, "");
  EXPECT_EQ(same.ReadFrom, "");

  // A file where the folder should be.
  testsupport::WriteFileBytes((dir / "blocked").string(), "x");
  TSettingsFilePreparation blocked =
      PrepareSettingsFile((dir / "blocked" / "Manager").string(), commonFolder);
  EXPECT_EQ(blocked.Problem.rfind(
                "Cannot create the settings folder " + (dir / "blocked" / "Manager").string() + ": ", 0),
            0u)
      << blocked.Problem;
  EXPECT_EQ(blocked.ReadFrom, "");

  // A common file the user may not read (root reads every file).
  if (::geteuid() != 0) {
    ::chmod((commonFolder + "/QuestroConfig.xml").c_str(), 0);
    const std::string user = (dir / "user").string();
    TSettingsFilePreparation unread = PrepareSettingsFile(user, commonFolder);
    EXPECT_NE(
        unread.Problem.find("The settings in " + commonFolder + "/QuestroConfig.xml were not taken over: "),
        std::string::npos)
        << unread.Problem;
    EXPECT_FALSE(std::filesystem::exists(user + "/QuestroConfig.xml"));
  }
}

} // namespace
