/*
 * Checks how TServiceControlManager turns systemd's answer into installed, started and stopped. In
 * most cases TSystemctlQuery runs a small shell script that prints chosen states, and the script's
 * record shows the arguments it was given. The last test replaces the query object itself through
 * SetDefaultQuery. Each of the three reads asks anew, so logged errors add up per read, and the
 * log capture must be cleared before counting.
 */
#include "manager/services/ServiceControlManager.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// A stand-in for systemctl: prints what it is told, records its arguments.
std::string FakeSystemctl(const testsupport::TempDir &dir, const std::string &name,
                          const std::string &stdoutText, const std::string &stderrText, int exitCode) {
  const std::string path = (dir / name).string();
  // The texts become printf formats inside single quotes: a backslash and n turn into a line
  // break, a quote has to be written as '\'' and a percent sign would start a conversion. The
  // arguments go one to a line into a file that each run overwrites, so it shows the last call
  // only.
  testsupport::WriteFileBytes(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + path + ".args'\nprintf '" +
                                        stdoutText + "'\nprintf '" + stderrText + "' >&2\nexit " +
                                        std::to_string(exitCode) + "\n");
  // The file is written as plain data and needs the execute bit before it can be run as a program.
  chmod(path.c_str(), 0755);
  return path;
}

TEST(ServiceProbe, MapsTheUnitsStatesOntoInstalledStartedStopped) {
  testsupport::TempDir dir;
  // A unit that is activating already counts as started, but one that is deactivating is neither
  // started nor stopped. A failed unit counts as stopped.
  struct Case {
    const char *name;
    std::string out, err;
    int exit;
    bool installed, started, stopped;
    std::vector<std::string> errors; // error lines expected over the three reads
  } cases[] = {
      {"running", "LoadState=loaded\\nActiveState=active\\n", "", 0, true, true, false, {}},
      {"stopped", "LoadState=loaded\\nActiveState=inactive\\n", "", 0, true, false, true, {}},
      {"failed", "LoadState=loaded\\nActiveState=failed\\n", "", 0, true, false, true, {}},
      {"stop-pending", "LoadState=loaded\\nActiveState=deactivating\\n", "", 0, true, false, false, {}},
      {"start-pending", "LoadState=loaded\\nActiveState=activating\\n", "", 0, true, true, false, {}},
      {"not-installed",
       "LoadState=not-found\\nActiveState=inactive\\n",
       "",
       0,
       false,
       false,
       false,
       {"OpenService failed. Error Code 2. No such file or directory",
        "OpenService failed. Error Code 2. No such file or directory"}},
      {"no-systemd", "",
       "System has not been booted with systemd as init system (PID 1). Can'\\''t operate.\\nFailed to "
       "connect to bus\\n",
       1, false, false, false,
       std::vector<std::string>(
           3, "OpenSCManager failed. Error Code 1. System has not been booted with systemd as "
              "init system (PID 1). Can't operate.")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = FakeSystemctl(dir, c.name, c.out, c.err, c.exit);
    TServiceControlManager probe(TServiceControlManager::EngineServiceName,
                                 std::make_shared<TSystemctlQuery>(program));
    TLogCapture::Instance().Clear();
    // These are the three reads behind the expected errors: without systemd each one logs a
    // failure, which makes three, while a missing unit logs two.
    EXPECT_EQ(probe.Installed(), c.installed);
    EXPECT_EQ(probe.Started(), c.started);
    EXPECT_EQ(probe.Stopped(), c.stopped);
    auto errors = TLogCapture::Instance().Matching(" ERROR - ");
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(errors.size(), c.errors.size());
    for (size_t i = 0; i < errors.size(); ++i)
      EXPECT_NE(errors[i].find(c.errors[i]), std::string::npos) << errors[i];
    // An argument list, the unit name as one argument of its own.
    EXPECT_EQ(testsupport::ReadFileBytes(program + ".args"),
              "show\n--property=LoadState\n--property=ActiveState\n--\nsvcSysLogSender.service\n");
  }
}

TEST(ServiceProbe, AMissingSystemctlIsTheProbesFailure) {
  testsupport::TempDir dir;
  // No program exists at this path, so the query itself fails. Error code 2 is ENOENT, and it is
  // logged once for each of the two reads.
  TServiceControlManager probe("svcSysLogSender",
                               std::make_shared<TSystemctlQuery>((dir / "no-such-program").string()));
  TLogCapture::Instance().Clear();
  EXPECT_FALSE(probe.Installed());
  EXPECT_FALSE(probe.Started());
  auto errors = TLogCapture::Instance().Matching("OpenSCManager failed. Error Code 2.");
  EXPECT_EQ(errors.size(), 2u);
}

TEST(ServiceProbe, TestsCanReplaceTheQuery) {
  struct TFixed : IServiceStateQuery {
    TAnswer Query(const std::string &unit) override {
      Units.push_back(unit);
      TAnswer answer;
      answer.Answered = true;
      answer.LoadState = "loaded";
      // A unit that is reloading is still running, so it must count as started.
      answer.ActiveState = "reloading";
      return answer;
    }
    std::vector<std::string> Units;
  };
  auto fixed = std::make_shared<TFixed>();
  // The default is set before the probe is built, because the probe is given no query of its own.
  TServiceControlManager::SetDefaultQuery(fixed);
  TServiceControlManager probe(TServiceControlManager::EngineServiceName);
  EXPECT_TRUE(probe.Installed());
  EXPECT_TRUE(probe.Started());
  EXPECT_FALSE(probe.Stopped());
  // One query per read, each with ".service" added to the name.
  EXPECT_EQ(fixed->Units, (std::vector<std::string>(3, "svcSysLogSender.service")));
  // The default is shared by the whole program, so the fake is taken out again before other tests
  // run.
  TServiceControlManager::SetDefaultQuery(nullptr);
}

} // namespace
