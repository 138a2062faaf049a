/*
 * Runs a Chromium child process and exchanges NUL-terminated JSON messages with it over two pipes.
 * Call writes a numbered command and reads through Receive until the answer with that number
 * comes, handing every other message to Note. Visit opens a tab, navigates and pumps events itself
 * until the page is quiet, so Note is reached from both loops. Note writes into the visit FVisit
 * points to, and FLoadFired and FOpenRequests tell Visit when the page has settled. All of this
 * runs on the caller's thread without locks, and events are read only while Call or Visit is
 * running.
 */
#include "tests/engine/HeadlessBrowser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever". With 0 left, poll still
// reports data that is already there.
int MillisLeft(TClock::time_point ADeadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A null object or a missing key gives an empty string, so lookups can be chained through Object
// without checks in between.
std::string Text(const TJSONObject *AObject, std::string_view AKey) {
  if (!AObject)
    return {};
  const TJSONValue *value = AObject->GetValue(AKey);
  return value ? value->Value() : std::string();
}

const TJSONObject *Object(const TJSONObject *AObject, std::string_view AKey) {
  if (!AObject)
    return nullptr;
  const TJSONValue *value = AObject->GetValue(AKey);
  return value && value->IsObject() ? &value->AsObject() : nullptr;
}

// A console call's arguments as the console shows them.
std::string ConsoleText(const TJSONObject &AParams) {
  std::string text = Text(&AParams, "type") + ":";
  if (const TJSONArray *args = AParams.GetArray("args"))
    for (size_t i = 0; i < args->Count(); ++i) {
      // An argument that is not an object becomes null and adds only the separating space.
      const TJSONObject *arg = args->Items(i).IsObject() ? &args->Items(i).AsObject() : nullptr;
      // Primitives carry a "value"; objects and functions usually have only a "description". A
      // call logging x and 5 reads "log: x 5".
      const std::string value = Text(arg, "value");
      text += " " + (value.empty() ? Text(arg, "description") : value);
    }
  return text;
}

} // namespace

std::string THeadlessBrowser::Find() {
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The name is the outer loop: "chromium" in the last directory wins over "chromium-browser" in
  // the first.
  for (const char *name : {"chromium", "chromium-browser"}) {
    size_t start = 0;
    // For "/usr/bin:/bin" (13 characters) start runs 0, 9, 14, and 14 ends the loop. Empty PATH
    // entries are skipped by the end > start test below.
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos)
        end = dirs.size();
      const std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (end > start && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
      start = end + 1;
    }
  }
  return {};
}

THeadlessBrowser::THeadlessBrowser(const std::string &APath, const std::filesystem::path &AProfileDir) {
  int toBrowser[2];
  int fromBrowser[2];
  if (::pipe2(toBrowser, O_CLOEXEC) != 0)
    return;
  if (::pipe2(fromBrowser, O_CLOEXEC) != 0) {
    ::close(toBrowser[0]);
    ::close(toBrowser[1]);
    return;
  }
  std::vector<std::string> args = {APath,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + AProfileDir.string(),
                                   "--remote-debugging-pipe",
                                   "about:blank"};
  FPid = ::fork();
  if (FPid == 0) {
    // The DevTools pipe is fds 3 (commands in) and 4 (answers out). Both ends
    // are first moved above them so that neither dup2 overwrites the other.
    ::setpgid(0, 0);
    // Numbers from 10 up also make each dup2 below a real duplication. That clears close-on-exec
    // on 3 and 4, so they stay open across execv.
    const int in = ::fcntl(toBrowser[0], F_DUPFD, 10);
    const int out = ::fcntl(fromBrowser[1], F_DUPFD, 10);
    ::dup2(in, 3);
    ::dup2(out, 4);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char *> argv;
    for (auto &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(APath.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(toBrowser[0]);
  ::close(fromBrowser[1]);
  // The child's ends are closed here first; a write end left open in this process would keep
  // Receive from ever seeing end of file.
  FToBrowser = toBrowser[1];
  FFromBrowser = fromBrowser[0];
  // The pipe ends are already in the fields, so the destructor closes them after a failed fork
  // too.
  if (FPid < 0)
    return;
  // A successful fork says nothing about execv, so only an answer to a first command counts as
  // started.
  FStarted = Call("Browser.getVersion", TJSONObject()) != nullptr;
}

THeadlessBrowser::~THeadlessBrowser() {
  if (FStarted)
    Call("Browser.close", TJSONObject());
  if (FToBrowser >= 0)
    ::close(FToBrowser);
  if (FFromBrowser >= 0)
    ::close(FFromBrowser);
  // The check also protects the group kill: negating an FPid of -1 would address process 1.
  if (FPid > 0) {
    const auto deadline = TClock::now() + std::chrono::seconds(15);
    // 0 means the browser is still running. It gets 15 seconds to exit by itself, looked at every
    // 50 ms, before its whole group is killed.
    while (::waitpid(FPid, nullptr, WNOHANG) == 0) {
      if (TClock::now() > deadline) {
        ::kill(-FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Helper processes of the browser share its process group.
    ::kill(-FPid, SIGKILL);
  }
}

std::unique_ptr<TJSONValue> THeadlessBrowser::Receive(int AMillis) {
  const auto deadline = TClock::now() + std::chrono::milliseconds(AMillis);
  for (;;) {
    // One read may bring several messages or part of one. Complete ones are served from FPending
    // before polling again, and an unfinished tail waits there for the next read.
    const size_t end = FPending.find('\0');
    if (end != std::string::npos) {
      auto message = TJSONValue::ParseJSONValue(std::string_view(FPending).substr(0, end));
      FPending.erase(0, end + 1);
      if (message && message->IsObject())
        return message;
      // Text that is not a JSON object is dropped, and the search goes on under the same deadline.
      continue;
    }
    pollfd p{FFromBrowser, POLLIN, 0};
    if (::poll(&p, 1, MillisLeft(deadline)) <= 0)
      return nullptr;
    char buf[65536];
    const ssize_t n = ::read(FFromBrowser, buf, sizeof buf);
    if (n <= 0)
      return nullptr;
    FPending.append(buf, static_cast<size_t>(n));
  }
}

std::unique_ptr<TJSONValue> THeadlessBrowser::Call(const std::string &AMethod, TJSONObject AParams,
                                                   const std::string &ASession) {
  if (FToBrowser < 0)
    return nullptr;
  // Numbers are not reused, so a late answer to a command that timed out cannot pass for the
  // answer to a newer one.
  const int id = ++FNextId;
  TJSONObject command;
  command.AddNumber("id", id);
  command.AddPair("method", AMethod);
  command.AddPair("params", std::move(AParams));
  if (!ASession.empty())
    command.AddPair("sessionId", ASession);
  const std::string text = command.ToJSON() + std::string(1, '\0');
  size_t sent = 0;
  // A pipe may accept only part of a long command.
  while (sent < text.size()) {
    const ssize_t n = ::write(FToBrowser, text.data() + sent, text.size() - sent);
    if (n <= 0)
      return nullptr;
    sent += static_cast<size_t>(n);
  }
  // One deadline for the whole answer: a steady stream of events does not extend the 60 seconds.
  const auto deadline = TClock::now() + std::chrono::seconds(60);
  while (auto message = Receive(MillisLeft(deadline))) {
    const TJSONObject &object = message->AsObject();
    // Events have no "id", so their text is empty and never matches.
    if (Text(&object, "id") != std::to_string(id)) {
      Note(object);
      continue;
    }
    if (object.GetValue("error"))
      return nullptr;
    const TJSONValue *result = object.GetValue("result");
    // Cloned because the result belongs to the message, which is destroyed on return.
    return result ? result->Clone() : nullptr;
  }
  return nullptr;
}

void THeadlessBrowser::Note(const TJSONObject &AEvent) {
  const std::string method = Text(&AEvent, "method");
  const TJSONObject *params = Object(&AEvent, "params");
  if (!params)
    return;
  if (method == "Page.loadEventFired") {
    FLoadFired = true;
    return;
  }
  if (method == "Network.requestWillBeSent") {
    // Keyed by id, so a request announced again, as after a redirect, replaces its URL instead of
    // counting twice.
    FOpenRequests[Text(params, "requestId")] = Text(Object(params, "request"), "url");
    return;
  }
  if (method == "Network.loadingFinished") {
    FOpenRequests.erase(Text(params, "requestId"));
    return;
  }
  // Load state and open requests are tracked even without a visit; everything below needs one to
  // write to.
  if (!FVisit)
    return;
  if (method == "Network.responseReceived") {
    const TJSONObject *response = Object(params, "response");
    FVisit->Responses.emplace_back(Text(response, "url"), std::atoi(Text(response, "status").c_str()));
  } else if (method == "Network.loadingFailed") {
    const std::string request = Text(params, "requestId");
    // The URL is known only from the earlier request event, so it is read before the entry is
    // erased. For an unknown id the lookup adds an empty entry, which the erase removes again.
    FVisit->Responses.emplace_back(FOpenRequests[request], 0);
    FVisit->Console.push_back("load failed: " + FOpenRequests[request] + " " + Text(params, "errorText"));
    FOpenRequests.erase(request);
  } else if (method == "Runtime.consoleAPICalled") {
    FVisit->Console.push_back(ConsoleText(*params));
  } else if (method == "Runtime.exceptionThrown") {
    const TJSONObject *details = Object(params, "exceptionDetails");
    const std::string description = Text(Object(details, "exception"), "description");
    FVisit->Console.push_back("uncaught: " + (description.empty() ? Text(details, "text") : description));
  } else if (method == "Log.entryAdded") {
    const TJSONObject *entry = Object(params, "entry");
    FVisit->Console.push_back(Text(entry, "level") + ": " + Text(entry, "text") + " " + Text(entry, "url"));
  }
}

THeadlessBrowser::TPageVisit THeadlessBrowser::Visit(const std::string &AUrl,
                                                     const std::string &AExpression) {
  TPageVisit visit;
  if (!FStarted)
    return visit;
  TJSONObject blank;
  blank.AddPair("url", "about:blank");
  auto target = Call("Target.createTarget", std::move(blank));
  if (!target)
    return visit;
  const std::string targetId = Text(&target->AsObject(), "targetId");
  TJSONObject attach;
  attach.AddPair("targetId", targetId);
  // A flattened session shares the one pipe; its commands are told apart by the "sessionId" that
  // Call adds.
  attach.AddBool("flatten", true);
  auto attached = Call("Target.attachToTarget", std::move(attach));
  if (!attached)
    return visit;
  const std::string session = Text(&attached->AsObject(), "sessionId");

  // Points to a local, so it must be reset before this method returns.
  FVisit = &visit;
  FLoadFired = false;
  // Requests the previous page left open would otherwise keep this visit from ever becoming quiet.
  FOpenRequests.clear();
  // Enabled before navigating, so that the page's first request and messages are reported.
  for (const char *domain : {"Runtime.enable", "Log.enable", "Network.enable", "Page.enable"})
    Call(domain, TJSONObject(), session);
  TJSONObject navigate;
  navigate.AddPair("url", AUrl);
  if (Call("Page.navigate", std::move(navigate), session)) {
    // Loaded, every request it started answered, and then a moment of quiet for
    // what scripts start after the load.
    const auto deadline = TClock::now() + std::chrono::seconds(60);
    auto quietSince = TClock::now();
    while (TClock::now() < deadline) {
      // Each event restarts the quiet period. With empty receives of 100 ms, the loop ends after
      // about five or six in a row, once the load has fired and no request is open.
      if (auto event = Receive(100)) {
        Note(event->AsObject());
        quietSince = TClock::now();
      } else if (FLoadFired && FOpenRequests.empty() &&
                 TClock::now() - quietSince > std::chrono::milliseconds(500)) {
        break;
      }
    }
    // After a time-out this may be false, and the expression is evaluated all the same.
    visit.Loaded = FLoadFired;
    TJSONObject evaluate;
    evaluate.AddPair("expression", AExpression);
    evaluate.AddBool("returnByValue", true);
    if (auto result = Call("Runtime.evaluate", std::move(evaluate), session))
      visit.Value = Text(Object(&result->AsObject(), "result"), "value");
  }
  FVisit = nullptr;
  TJSONObject close;
  close.AddPair("targetId", targetId);
  Call("Target.closeTarget", std::move(close));
  return visit;
}
