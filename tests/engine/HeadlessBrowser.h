#pragma once
// A real headless Chromium for page tests, driven through its DevTools pipe:
// it loads a page as a user's browser would and reports what such a user would
// see go wrong (console messages, uncaught errors, failed or refused loads) and
// the answer status of every request the page made.
#include "model/json/Json.h"

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class THeadlessBrowser {
public:
  // The browser's path, empty when none is installed.
  static std::string Find();

  // Starts the browser with a fresh profile in AProfileDir. Started() tells
  // whether it answers.
  THeadlessBrowser(const std::string &APath, const std::filesystem::path &AProfileDir);
  ~THeadlessBrowser();
  THeadlessBrowser(const THeadlessBrowser &) = delete;
  THeadlessBrowser &operator=(const THeadlessBrowser &) = delete;

  bool Started() const { return FStarted; }

  struct TPageVisit {
    bool Loaded = false;
    // Everything the console shows: console calls, uncaught errors and the
    // browser's own entries (failed loads, refused style sheets and scripts).
    std::vector<std::string> Console;
    // URL and status of every answer the page got, in order; a load that got
    // no answer is listed with status 0.
    std::vector<std::pair<std::string, int>> Responses;
    // AExpression evaluated in the loaded page, as text.
    std::string Value;
  };
  // Loads AUrl in a new tab, waits for the load and for every request it
  // started, then evaluates AExpression (JavaScript giving a string).
  TPageVisit Visit(const std::string &AUrl, const std::string &AExpression);

private:
  // Sends a command and waits for its answer (its "result" object, nullptr on
  // an error or time-out); events that arrive meanwhile go to FVisit.
  std::unique_ptr<TJSONValue> Call(const std::string &AMethod, TJSONObject AParams,
                                   const std::string &ASession = {});
  // Reads one message, waiting at most AMillis; nullptr when none came.
  std::unique_ptr<TJSONValue> Receive(int AMillis);
  void Note(const TJSONObject &AEvent);

  pid_t FPid = -1;
  int FToBrowser = -1;
  int FFromBrowser = -1;
  bool FStarted = false;
  int FNextId = 0;
  std::string FPending;
  TPageVisit *FVisit = nullptr;
  bool FLoadFired = false;
  std::map<std::string, std::string> FOpenRequests; // request id -> URL
};
