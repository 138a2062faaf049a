/*
 * Runs a table of environment values through PositiveEnvNumber with a maximum of 10000 and checks
 * for each row both the returned optional and whether the refusal line reached the shared log
 * capture.
 */
#include "foundation/EnvSetting.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::ScopedEnv;

constexpr const char *KName = "QUENDREL_TEST_SETTING";

// Every numeric setting reads through this one reader: a bad value keeps the
// default and says so in the log, an unset one keeps it silently.
TEST(EnvSetting, PositiveNumbersUpToTheMostAreTakenAnythingElseIsLogged) {
  struct TCase {
    std::optional<std::string> Text;
    std::optional<uint64_t> Expected;
    bool Logged;
  };
  const std::vector<TCase> cases = {{std::nullopt, std::nullopt, false},
                                    {"", std::nullopt, false},
                                    {"1", 1, false},
                                    {"5000", 5000, false},
                                    {"10000", 10000, false},
                                    {"10001", std::nullopt, true},
                                    {"0", std::nullopt, true},
                                    {"-3", std::nullopt, true},
                                    {"12x", std::nullopt, true},
                                    {"ten", std::nullopt, true},
                                    {" 5", std::nullopt, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text.value_or("(unset)"));
    ScopedEnv env(KName, c.Text);
    // The capture is one shared instance, so lines from an earlier row are cleared before this
    // row's call is judged.
    TLogCapture::Instance().Clear();
    EXPECT_EQ(PositiveEnvNumber(KName, 10000, "widgets"), c.Expected);
    // For "12x" this builds "Ignoring QUENDREL_TEST_SETTING=12x: not a positive number of
    // widgets"; unset and empty both build the line with nothing after the equals sign, and both
    // expect it to be absent.
    const std::string line =
        "Ignoring " + std::string(KName) + "=" + c.Text.value_or("") + ": not a positive number of widgets";
    EXPECT_EQ(TLogCapture::Instance().HasLineEndingWith(line), c.Logged) << TLogCapture::Instance().Dump();
  }
}

} // namespace
