// The start page and the API page of the real QuendrelSvc as a browser shows
// them: a headless Chromium loads each one; its console must stay clean and
// every request it makes, and every page it links to, must be answered 200.
#include "tests/engine/HeadlessBrowser.h"
#include "tests/support/EngineProcess.h"

#include "model/json/Json.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// The links of the page (resolved by the browser) and the text of its examples.
const char KPageFacts[] =
    "JSON.stringify({links: Array.from(document.querySelectorAll("
    "'link[href], script[src], img[src], a[href]')).map(function (e) { return e.href || e.src; }),"
    " examples: Array.from(document.querySelectorAll('pre.example'))"
    ".map(function (e) { return e.textContent; }).join('\\n')})";

TEST(ApiPagesInABrowser, LoadCleanlyAndFillTheExamplesFromTheLiveAddress) {
  const std::string browserPath = THeadlessBrowser::Find();
  if (browserPath.empty())
    GTEST_SKIP() << "No chromium installed: the pages are not checked in a browser "
                    "(apt-get install chromium to run this test).";
  TEngine engine;
  auto config = engine.NewConfig();
  ASSERT_TRUE(engine.StartWith(config));
  const std::string origin = "http://127.0.0.1:" + std::to_string(engine.Port);

  THeadlessBrowser browser(browserPath, engine.Dir / "browser-profile");
  ASSERT_TRUE(browser.Started()) << browserPath;
  // The API page with a trailing slash once loaded its style sheet and script
  // from the wrong folder and got the page itself back.
  for (const std::string path : {"/", "/Doc/api", "/Doc/api/", "/doc/API"}) {
    SCOPED_TRACE(path);
    const auto visit = browser.Visit(origin + path, KPageFacts);
    ASSERT_TRUE(visit.Loaded);
    for (const auto &line : visit.Console)
      ADD_FAILURE() << "console: " << line;
    ASSERT_FALSE(visit.Responses.empty());
    bool styleSheet = false;
    for (const auto &[url, status] : visit.Responses) {
      EXPECT_EQ(status, 200) << url;
      styleSheet = styleSheet || url == origin + "/Doc/style.css";
    }
    EXPECT_TRUE(styleSheet);

    const TJSONObject facts = TJSONObject::ParseJSONObject(visit.Value);
    const TJSONArray *links = facts.GetArray("links");
    ASSERT_NE(links, nullptr);
    EXPECT_GE(links->Count(), 2u);
    for (size_t i = 0; i < links->Count(); ++i) {
      const std::string url = links->Items(i).Value();
      ASSERT_EQ(url.rfind(origin + "/", 0), 0u) << url;
      const auto answer = engine.Send("GET", url.substr(origin.size()));
      EXPECT_EQ(answer.Status, 200) << url;
    }

    const std::string examples = facts.GetValueText("examples").value_or("");
    if (path == "/")
      continue;
    // Pasted as they stand, the examples reach this engine and keep it where it is.
    EXPECT_NE(examples.find("curl -s " + origin + "/Config"), std::string::npos) << examples;
    EXPECT_NE(examples.find("\"ip\": \"127.0.0.1\", \"port\": " + std::to_string(engine.Port) +
                            ", \"protocol\": \"HTTP\""),
              std::string::npos)
        << examples;
    EXPECT_EQ(examples.find("127.0.0.1:7200"), std::string::npos) << examples;
    EXPECT_EQ(examples.find("\"port\": 7200"), std::string::npos) << examples;
  }
  EXPECT_EQ(engine.Stop(), 0);
}

} // namespace
