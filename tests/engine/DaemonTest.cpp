// The daemon's unit file install and removal, run through the real executable.
#include "engine/Main.h"

#include "tests/support/HttpTestClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;
namespace fs = std::filesystem;

TEST(Daemon, InstallWritesTheUnitAndUninstallRemovesIt) {
  TempDir dir;
  std::string svc = QUENDREL_SVC_PATH;
  std::string unitDir = (dir / "units").string();
  fs::path unit = dir / "units" / "svcSysLogSender.service";

  int rc = -1;
  std::string out = httptest::Capture(svc + " --install --unit-dir=" + unitDir, &rc);
  EXPECT_EQ(rc, 0) << out;
  std::string text = ReadFileBytes(unit);
  EXPECT_NE(text.find("\nDescription=REST Endpoint For Syslog Message Distribution\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("ExecStart=" + fs::canonical(svc).string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("WantedBy=multi-user.target"), std::string::npos);
  EXPECT_EQ(text.find("Type=forking"), std::string::npos);
  // A failed start or reconfiguration must leave the service stopped.
  EXPECT_EQ(text.find("Restart="), std::string::npos) << text;

  // An operator's description survives a second install.
  std::string changed = text;
  changed.replace(changed.find("Description="),
                  text.find('\n', text.find("Description=")) - text.find("Description="),
                  "Description=Lab sender");
  WriteFileBytes(unit, changed);
  EXPECT_EQ(RunCommand(svc + " --install --unit-dir=" + unitDir + " >/dev/null"), 0);
  EXPECT_NE(ReadFileBytes(unit).find("Description=Lab sender\n"), std::string::npos);

  EXPECT_EQ(RunCommand(svc + " --uninstall --unit-dir=" + unitDir + " >/dev/null"), 0);
  EXPECT_FALSE(fs::exists(unit));
  EXPECT_EQ(RunCommand(svc + " --uninstall --unit-dir=" + unitDir + " >/dev/null"), 0);
  EXPECT_NE(RunCommand(svc + " --bogus >/dev/null 2>&1"), 0);
}

TEST(Daemon, UnitTextNamesTheProgramAndKeepsADescription) {
  std::string text = TsvcSysLogSender::UnitFileText("/opt/q/QuendrelSvc");
  EXPECT_NE(text.find("ExecStart=/opt/q/QuendrelSvc\n"), std::string::npos);
  // Room for thousands of batches and connections, not systemd's default of 1,024 descriptors.
  EXPECT_NE(text.find("\nLimitNOFILE=65536\n"), std::string::npos);
  EXPECT_NE(TsvcSysLogSender::UnitFileText("/x", "Mine").find("Description=Mine\n"), std::string::npos);
}

// SILENT may follow the install and uninstall switches in each of their
// spellings; on its own it is still a usage error.
TEST(Daemon, InstallAndUninstallTakeAnOptionalSilent) {
  TempDir dir;
  const std::string svc = QUENDREL_SVC_PATH;
  const std::string unitDir = (dir / "units").string();
  const fs::path unit = dir / "units" / "svcSysLogSender.service";
  const struct {
    const char *Install;
    const char *Uninstall;
    const char *Silent;
  } cases[] = {
      {"--install", "--uninstall", "--silent"},
      {"INSTALL", "UNINSTALL", "SILENT"},
      {"/INSTALL", "/UNINSTALL", "/SILENT"},
      {"SILENT INSTALL", "SILENT UNINSTALL", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Install);
    const std::string tail = std::string(" ") + c.Silent + " --unit-dir=" + unitDir + " >/dev/null 2>&1";
    EXPECT_EQ(RunCommand(svc + " " + c.Install + tail), 0);
    EXPECT_TRUE(fs::exists(unit));
    EXPECT_EQ(RunCommand(svc + " " + c.Uninstall + tail), 0);
    EXPECT_FALSE(fs::exists(unit));
  }
  EXPECT_EQ(RunCommand(svc + " SILENT >/dev/null 2>&1"), 2);
}
