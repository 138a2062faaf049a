/*
 * Checks how build versions are ordered and read from JSON, and how the update check uses them.
 * The fixture runs a local HTTP server whose reply is set through Body and Status, so a test sets
 * these first and then starts a check against Url(). Run fetches the version document, compares it
 * with the local version and either returns the newer one or logs a line. The last test goes the
 * whole way: the site comes from the environment, the main window starts the check, and the
 * message it shows is caught by a recording answer service.
 */
#include "manager/services/UpdateCheck.h"
#include "manager/app/MainWindow.h"
#include "manager/services/BuildVersion.h"

#include "manager/services/AnswerService.h"
#include "model/json/Json.h"

#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(BuildVersion, OrdersMajorMinorReleaseBuild) {
  struct Case {
    TBuildVersion a, b;
    bool newer;
  } cases[] = {
      {{1, 1, 2, 46}, {1, 1, 2, 45}, true},
      {{1, 1, 3, 40}, {1, 1, 2, 45}, true}, // the release counts before the build
      {{1, 1, 2, 40}, {1, 1, 3, 45}, false},
      {{2, 0, 0, 0}, {1, 1, 2, 45}, true},
      {{1, 1, 2, 45}, {1, 1, 2, 45}, false},
      {{1, 0, 9, 99}, {1, 1, 0, 0}, false},
      {{0x80000000u, 0, 0, 0}, {1, 0, 0, 0}, true}, // unsigned
      {{0, 0, 0, 0}, TBuildVersion::Current(), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TBuildVersion::GreaterThan(c.a, c.b), c.newer) << c.a.ToString() << " > " << c.b.ToString();
  EXPECT_EQ((TBuildVersion{1, 1, 2, 45}).ToString(), "1.1.2.45");
}

// Reading is lenient: digits in a string count as a number, while "x", 1.5, null and a missing
// member all give 0. An unknown member is ignored.
TEST(BuildVersion, ReadsTheSitesDocument) {
  struct Case {
    const char *json;
    TBuildVersion version;
  } cases[] = {
      {R"({"major":1,"minor":1,"release":2,"build":46})", {1, 1, 2, 46}},
      {R"({"major":"1","minor":2})", {1, 2, 0, 0}},
      {R"({"major":"x","minor":1.5,"release":null,"build":"7","other":9})", {0, 0, 0, 7}},
      {R"({})", {0, 0, 0, 0}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TBuildVersion::FromJSON(TJSONObject::ParseJSONObject(c.json)), c.version) << c.json;
}

class UpdateCheckTest : public ::testing::Test {
protected:
  std::string Body = R"({"major":1,"minor":1,"release":2,"build":46})";
  int Status = 200;
  // The handler reads Body and Status when a request arrives, so changing them affects the next
  // reply. Both are declared before Site, so they exist before the server starts and outlive it on
  // destruction.
  TFakeHttpServer Site{[this](const TFakeRequest &) {
    TFakeResponse response;
    response.Status = Status;
    response.Reason = Status == 200 ? "OK" : "Not Found";
    response.Body = Body;
    response.ContentType = "application/json";
    return response;
  }};
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(Site.Port()); }
};

TEST_F(UpdateCheckTest, ReportsOnlyANewerVersionAndLogsEverythingElse) {
  // Passed to Run explicitly, so the expected results do not depend on the version this test is
  // built as.
  const TBuildVersion local{1, 1, 2, 45};
  struct Case {
    const char *name;
    int status;
    std::string body;
    std::optional<TBuildVersion> newer;
    // An empty text means that nothing may be logged, as the newer version is reported through the
    // result instead.
    std::string logLine;
  } cases[] = {
      {"newer", 200, R"({"major":1,"minor":1,"release":2,"build":46})", TBuildVersion{1, 1, 2, 46}, ""},
      {"newer release", 200, R"({"major":1,"minor":1,"release":3,"build":40})", TBuildVersion{1, 1, 3, 40},
       ""},
      {"equal", 200, R"({"major":1,"minor":1,"release":2,"build":45})", std::nullopt,
       " INFO  - Current version 1.1.2.45 is up to date"},
      {"older", 200, R"({"major":1,"minor":0,"release":9,"build":99})", std::nullopt,
       " INFO  - Current version 1.1.2.45 is up to date"},
      {"missing", 404, "", std::nullopt, " ERROR - Could not get version info from server"},
      {"not json", 200, "<html>\r\nmaintenance\r\n</html>", std::nullopt, " ERROR - "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Status = c.status;
    Body = c.body;
    // The capture is one shared instance; without clearing it, lines from the previous case would
    // be counted in this one.
    TLogCapture::Instance().Clear();
    auto result = TUpdateCheck::Run(Url(), local);
    EXPECT_EQ(result, c.newer);
    auto lines = TLogCapture::Instance().Lines();
    if (c.logLine.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.logLine), std::string::npos) << lines[0];
      // The "not json" body contains line breaks. Whatever the error line quotes from it must stay
      // one log line without a carriage return.
      EXPECT_EQ(lines[0].find('\r'), std::string::npos);
    }
  }
  // The request itself: a plain GET of the version document, never logged.
  auto requests = Site.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_EQ(requests[0].Target, "/Downloads/currentQuendrelVersion.json");
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
}

TEST_F(UpdateCheckTest, NoSiteNoCheck) {
  testsupport::ScopedEnv none("QUENDREL_UPDATE_URL", std::nullopt);
  EXPECT_EQ(TUpdateCheck::SiteFromEnvironment(), "");
  // The trailing slash is dropped because the path that Run adds starts with one; keeping it would
  // give "//Downloads".
  testsupport::ScopedEnv slash("QUENDREL_UPDATE_URL", "https://downloads.example.com/");
  EXPECT_EQ(TUpdateCheck::SiteFromEnvironment(), "https://downloads.example.com");
}

TEST_F(UpdateCheckTest, TheMainWindowShowsTheNewVersionInItsLanguage) {
  EXPECT_EQ(TUpdateCheck::NewVersionText(1, {2, 0, 0, 1}, "https://d.example"),
            "A new version, 2.0.0.1, is available from https://d.example");
  EXPECT_EQ(TUpdateCheck::NewVersionText(2, {2, 0, 0, 1}, "https://d.example"),
            "Eine neue Version, 2.0.0.1, ist erhältlich unter https://d.example");
  // Language 0 is not in the table, so the English text is used.
  EXPECT_EQ(TUpdateCheck::NewVersionText(0, {2, 0, 0, 1}, "https://d.example"),
            "A new version, 2.0.0.1, is available from https://d.example");

  // A version far above the one this test is built as, so the window has something to report
  // whatever Current() is.
  Body = R"({"major":9999,"minor":0,"release":0,"build":0})";
  testsupport::ScopedEnv site("QUENDREL_UPDATE_URL", Url());
  TScopedRecordingAnswers answers;
  TfmMain window;
  EXPECT_EQ(window.windowTitle(), "Quendrel Manager");
  window.show();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The message comes some time after show(), so events are processed until one is recorded or ten
  // seconds have passed. On a timeout the list stays empty and the comparison below fails.
  while (answers->Asked.empty() && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(answers->Texts(TRecordingAnswerService::TKind::Information),
            std::vector<std::string>{"A new version, 9999.0.0.0, is available from " + Url()});
}

} // namespace
