#pragma once
// How the windows make their requests to the engine without freezing. The
// request runs on a worker thread, on the worker's own copy of the REST client,
// while the GUI thread waits in an event loop of its own: windows repaint,
// timers fire and log lines keep coming in. The operator's input to the windows
// waits meanwhile; a request still running after BusyDelay shows a modal busy
// box that names it and offers Cancel (Escape and its close box cancel too).
// Cancel abandons the request: the worker closes its connection at once, an
// answer that comes later is dropped, a warning line says so, and the caller
// changes nothing. By then the request has usually reached the engine, which
// may still carry it out: the busy box of a request that changes something
// and the warning line say so. The client's own time-outs apply throughout.
// While one request waits no other starts: the input hold keeps the operator's
// clicks and keys away, and a request started any other way (an action of
// an assistive technology) is refused with a warning line.
//
// A request the operator does not wait for (a timed refresh) runs with Start:
// no busy box, no held input, its answer handed to a function later.
//
//   TEndpointCall call(window, languageId);
//   TEndpointClient client(endpoint, port, user, password, "Config");
//   const std::optional<std::string> body = call.Get(client);
//   if (!body)
//     return; // cancelled: already logged
//   if (client.ResponseCode() != 200)
//     call.ShowFailure(client);
#include "manager/services/EndPointClient.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class QObject;
class QProgressDialog;
class QWidget;

// Raised by a dialog whose opening read the operator cancelled: the dialog does
// not open, and there is nothing more to report.
class TRequestCancelled : public std::runtime_error {
public:
  TRequestCancelled() : std::runtime_error("Request cancelled") {}
};

class TEndpointCall {
public:
  // What the engine may still do with a request whose answer the operator
  // stopped waiting for.
  enum class TAfterCancel {
    Request, // carry it out
    Messages // carry it out: the messages may arrive at their receivers
  };

  // The busy box goes over parent (centred on the screen without one) in the
  // language given (1..5; any other id gives English).
  TEndpointCall(QWidget *parent, int languageId, TAfterCancel afterCancel = TAfterCancel::Request);

  // Whether a request of a TEndpointCall waits for its answer.
  static bool Waiting();

  // Work done on the worker with its copy of the client. It must own what it
  // uses (capture by value): after a cancel it may outlive the caller.
  using TWork = std::function<std::string(TEndpointClient &)>;

  // Runs the work; afterwards the client holds the code and text of the copy's
  // last request, and the work's result is returned. Nothing is returned when
  // the request was cancelled (or the application is quitting); the client is
  // then as it was.
  std::optional<std::string> Run(TEndpointClient &client, TEndpointClient::TVerb verb, TWork work) const;
  // The client's operations, each run that way.
  std::optional<std::string> Get(TEndpointClient &client) const;
  std::optional<std::string> Put(TEndpointClient &client, const std::string &contents) const;
  std::optional<std::string> Post(TEndpointClient &client, const std::string &contents) const;
  std::optional<std::string> Delete(TEndpointClient &client) const;

  // Work for Run, a GET right after a configuration was put: the engine then
  // restarts its endpoint and nobody answers for a moment, so a GET that got
  // no answer (code -1) is asked again every RestartRetryInterval, up to
  // RestartAttempts times in all, unless cancelled. beforeEach runs before
  // every attempt.
  static std::string GetThroughRestart(TEndpointClient &client,
                                       const std::function<void(const TEndpointClient &)> &beforeEach = {});
  static constexpr int RestartAttempts = 20;
  static constexpr std::chrono::milliseconds RestartRetryInterval{250};

  // What the error box says about a failed request: "Error received from
  // Endpoint URL." and "Error Code N: TEXT." on two lines.
  std::string FailureText(const TEndpointClient &client) const;
  // That text in an error box over the parent.
  void ShowFailure(const TEndpointClient &client) const;

  // The busy box of a request ("GET http://…/Config", and on a line of its own
  // what Cancel leaves to the engine when there is a note), not yet shown.
  static std::unique_ptr<QProgressDialog> MakeBusyBox(QWidget *parent, const std::string &what,
                                                      int languageId, const std::string &note = {});
  // The note of a busy box: for a request that changes something, that Cancel
  // stops the wait but the engine may still carry the request out; empty for
  // a read.
  static std::string CancelNote(TEndpointClient::TVerb verb, TAfterCancel afterCancel, int languageId);

  // A request nobody waits for. Its answer goes to done(client, result) on
  // the GUI thread, unless the context has gone or the request was dropped
  // first; dropping the returned handle drops the request and closes its
  // connection.
  using TDone = std::function<void(const TEndpointClient &client, const std::string &result)>;
  class TPending {
  public:
    explicit TPending(std::shared_ptr<std::atomic<bool>> cancel) : FCancel(std::move(cancel)) {}
    ~TPending() { FCancel->store(true); }
    TPending(const TPending &) = delete;
    TPending &operator=(const TPending &) = delete;

  private:
    std::shared_ptr<std::atomic<bool>> FCancel;
  };
  static std::unique_ptr<TPending> Start(QObject *context, const TEndpointClient &client, TWork work,
                                         TDone done);

  // How long a request runs before the busy box shows.
  static constexpr std::chrono::milliseconds BusyDelay{500};
  // The busy box's object name.
  static constexpr const char *BusyBoxName = "fmBusy";

private:
  QWidget *FParent;
  int FLanguageID;
  TAfterCancel FAfterCancel;
};
