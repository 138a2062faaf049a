// The files and folders the real QuendrelSvc makes, and what it says of the key
// material it is given.
#include "tests/support/EngineProcess.h"

#include <gtest/gtest.h>

using namespace enginetest;
using testsupport::FileMode;
using testsupport::ScopedUmask;

TEST(EngineFiles, FoldersAndFilesKeepTheirModesUnderAnOpenUmask) {
  TEngine engine;
  auto config = engine.NewConfig();
  engine.WriteConfig(config);
  // The engine makes its log folder itself.
  fs::remove_all(engine.Dir / "log");
  {
    ScopedUmask open(0);
    engine.Start();
  }
  ASSERT_TRUE(engine.WaitListening());
  // The configuration file is written anew by a PUT.
  const std::string body = engine.Send("GET", "/Config").Body;
  ASSERT_EQ(engine.Send("PUT", "/Config", body).Status, 200);
  ASSERT_TRUE(engine.LogHas("Starting up for reconfigure"));
  EXPECT_EQ(engine.Stop(), 0);

  const fs::path svc = engine.Dir / "data" / "Velquist" / "Quendrel" / "Svc";
  struct {
    fs::path Path;
    int Mode;
  } cases[] = {
      {engine.Dir / "log", 0755},
      {engine.Dir / "log" / "QuendrelSvc.log", 0600},
      {svc / "Cron", 0755},
      {svc / "SvcConfig.xml", 0600},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FileMode(c.Path), c.Mode) << c.Path;
}

TEST(EngineFiles, KeyMaterialReadableByEveryUserIsWarnedOfAtStart) {
  struct {
    fs::perms Mode;
    bool Warned;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::owner_write, false},
      {fs::perms::owner_read | fs::perms::group_read, false},
      {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, true},
  };
  for (const auto &c : cases) {
    TEngine engine;
    auto config = engine.NewConfig();
    engine.WriteConfig(config);
    fs::permissions(engine.KeyFile, c.Mode);
    engine.Start();
    ASSERT_TRUE(engine.WaitListening());
    // Logged before the configuration, so it is there once the configuration is.
    ASSERT_TRUE(engine.LogHas("REST Endpoint:"));
    const auto lines = engine.LogLines();
    const int warning =
        TEngine::Find(lines, "Key material file " + engine.KeyFile + " is readable by every user");
    EXPECT_EQ(warning >= 0, c.Warned) << static_cast<int>(c.Mode);
    if (warning >= 0) {
      EXPECT_NE(lines[static_cast<size_t>(warning)].find(" WARN  - "), std::string::npos);
    }
    EXPECT_EQ(engine.Stop(), 0);
  }
}
