#include "manager/services/EndPointCall.h"

#include "manager/services/AnswerService.h"
#include "manager/services/QtText.h"
#include "manager/services/StringTable.h"
#include "manager/services/WaitCursor.h"

#include "foundation/Format.h"
#include "foundation/Log.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

// String-table rows of the busy box and the error box.
enum class TCallRow {
  Cancel = 3,
  EndpointError = 247,
  ErrorCode = 248,
  CancelNote = 400,
  CancelNoteMessages = 401,
};

// How many requests wait for their answer (nested ones refused).
int WaitingCalls = 0;

// What the GUI thread and the worker share; whichever lets go last frees it.
struct TCallState {
  explicit TCallState(const TEndpointClient &client) : Client(client) {}

  TEndpointClient Client; // the worker's copy
  const std::shared_ptr<std::atomic<bool>> Cancel = std::make_shared<std::atomic<bool>>(false);
  std::mutex Lock;
  QEventLoop *Waiter = nullptr; // null once the GUI thread stopped waiting
  bool Done = false;
  std::string Result;
};

// The worker threads. A cancelled worker ends within a moment; each new call
// joins the ones that have ended, and the rest are joined when the program ends.
class TWorkers {
public:
  static TWorkers &Instance() {
    static TWorkers workers;
    return workers;
  }
  ~TWorkers() {
    std::lock_guard<std::mutex> guard(FLock);
    for (TWorker &worker : FWorkers)
      worker.Thread.join();
  }
  void Start(std::function<void()> job) {
    std::lock_guard<std::mutex> guard(FLock);
    std::erase_if(FWorkers, [](TWorker &worker) {
      if (!worker.Ended->load())
        return false;
      worker.Thread.join();
      return true;
    });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([job = std::move(job), ended] {
      job();
      ended->store(true);
    });
    FWorkers.push_back({std::move(thread), std::move(ended)});
  }

private:
  struct TWorker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Ended;
  };
  std::mutex FLock;
  std::vector<TWorker> FWorkers;
};

// While a request runs, the operator's input to the windows that were open when
// it started is held back: a click or key there would start another command
// inside the waiting one. Windows that open meanwhile (the busy box, a box a
// timer's command shows) take input; paint, timers and posted calls go on.
class TInputHold : public QObject {
public:
  TInputHold() {
    for (QWidget *window : QApplication::topLevelWidgets())
      FHeld.insert(window);
    qApp->installEventFilter(this);
  }
  ~TInputHold() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (!IsInput(*event))
      return false;
    // Shortcuts reach their actions and QShortcut objects, which are no
    // widgets: they count as the widget that owns them.
    QObject *owner = watched;
    if (event->type() == QEvent::Shortcut)
      while (owner && !owner->isWidgetType())
        owner = owner->parent();
    auto *widget = qobject_cast<QWidget *>(owner);
    if (!widget)
      return event->type() == QEvent::Shortcut;
    // Held where it reaches a widget (a window's own events pass, and the
    // window hands them to its widgets).
    return FHeld.contains(widget->window());
  }

private:
  static bool IsInput(const QEvent &event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
      return true;
    case QEvent::Close:
      // The close box of a window; a close from the program (a signal) passes.
      return event.spontaneous();
    default:
      return false;
    }
  }

  std::set<const QWidget *> FHeld; // only compared
};

} // namespace

TEndpointCall::TEndpointCall(QWidget *parent, int languageId, TAfterCancel afterCancel)
    : FParent(parent), FLanguageID(TStringTable::IsLanguage(languageId) ? languageId : 1),
      FAfterCancel(afterCancel) {}

bool TEndpointCall::Waiting() { return WaitingCalls > 0; }

std::string TEndpointCall::CancelNote(TEndpointClient::TVerb verb, TAfterCancel afterCancel, int languageId) {
  if (verb == TEndpointClient::TVerb::Get)
    return {};
  const int language = TStringTable::IsLanguage(languageId) ? languageId : 1;
  return TStringTable::Row(language, static_cast<int>(afterCancel == TAfterCancel::Messages
                                                          ? TCallRow::CancelNoteMessages
                                                          : TCallRow::CancelNote));
}

std::optional<std::string> TEndpointCall::Run(TEndpointClient &client, TEndpointClient::TVerb verb,
                                              TWork work) const {
  const std::string what = Format("%s %s", TEndpointClient::VerbName(verb), client.FullURL());
  // One request at a time: a command started while another waits (which the
  // input hold lets through only from outside the event queue) sends nothing.
  if (Waiting()) {
    LogWarn("%s not sent: the answer to another request is awaited", what);
    return std::nullopt;
  }
  struct TWaitingCall {
    TWaitingCall() { ++WaitingCalls; }
    ~TWaitingCall() { --WaitingCalls; }
  } waiting;
  auto state = std::make_shared<TCallState>(client);
  state->Client.SetCancelFlag(state->Cancel);

  QEventLoop loop;
  state->Waiter = &loop;
  TWorkers::Instance().Start([state, work = std::move(work)] {
    std::string result;
    try {
      result = work(state->Client);
    } catch (const std::exception &e) {
      // The client never raises; whatever else fails here leaves no result.
      LogError("%s", std::string(e.what()));
    }
    std::lock_guard<std::mutex> guard(state->Lock);
    state->Result = std::move(result);
    state->Done = true;
    // The loop object lives as long as the GUI thread waits, which it does
    // until it has taken the lock and cleared Waiter.
    if (state->Waiter)
      QMetaObject::invokeMethod(state->Waiter, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // However this thread leaves (an exception included), the worker no longer
  // reaches the loop, and one still running stops.
  struct TLetGo {
    TCallState &State;
    ~TLetGo() {
      std::lock_guard<std::mutex> guard(State.Lock);
      State.Waiter = nullptr;
      if (!State.Done)
        State.Cancel->store(true);
    }
  } letGo{*state};

  bool cancelledByOperator = false;
  {
    TInputHold hold;
    // The hourglass until the busy box shows or the request ends.
    std::optional<TWaitCursor> hourglass(std::in_place);
    std::unique_ptr<QProgressDialog> box;
    QTimer busyTimer;
    busyTimer.setSingleShot(true);
    QObject::connect(&busyTimer, &QTimer::timeout, &loop, [&] {
      box = MakeBusyBox(FParent, what, FLanguageID, CancelNote(verb, FAfterCancel, FLanguageID));
      // The Cancel button, Escape and the close box.
      const auto cancel = [&] {
        cancelledByOperator = true;
        loop.quit();
      };
      QObject::connect(box.get(), &QProgressDialog::canceled, &loop, cancel);
      QObject::connect(box.get(), &QDialog::finished, &loop, cancel);
      hourglass.reset();
      box->show();
    });
    busyTimer.start(BusyDelay);

    bool done = false;
    {
      std::lock_guard<std::mutex> guard(state->Lock);
      done = state->Done;
    }
    if (!done)
      loop.exec();
    if (box)
      box->disconnect(&loop);
  }

  {
    std::lock_guard<std::mutex> guard(state->Lock);
    state->Waiter = nullptr;
    if (state->Done) {
      client = state->Client;
      client.SetCancelFlag(nullptr);
      return std::move(state->Result);
    }
    // Abandoned: the worker stops at once, and what it finds is dropped.
    state->Cancel->store(true);
  }
  if (!cancelledByOperator)
    LogWarn("%s abandoned: the manager is closing", what);
  else if (verb == TEndpointClient::TVerb::Get)
    LogWarn("%s cancelled by the operator: the answer is no longer awaited", what);
  else
    LogWarn("%s cancelled by the operator: the answer is no longer awaited, and the engine may still "
            "carry the request out%s",
            what, FAfterCancel == TAfterCancel::Messages ? " (the messages may still arrive)" : "");
  return std::nullopt;
}

std::unique_ptr<TEndpointCall::TPending> TEndpointCall::Start(QObject *context, const TEndpointClient &client,
                                                              TWork work, TDone done) {
  auto state = std::make_shared<TCallState>(client);
  state->Client.SetCancelFlag(state->Cancel);
  auto pending = std::make_unique<TPending>(state->Cancel);
  QPointer<QObject> target(context);
  TWorkers::Instance().Start([state, target, work = std::move(work), done = std::move(done)] {
    std::string result;
    try {
      result = work(state->Client);
    } catch (const std::exception &e) {
      LogError("%s", std::string(e.what()));
    }
    if (state->Cancel->load())
      return;
    // Queued to the context's thread, and dropped there when the context has
    // gone or the request was dropped meanwhile.
    QMetaObject::invokeMethod(
        qApp,
        [state, target, done, result = std::move(result)] {
          if (!target || state->Cancel->load())
            return;
          TEndpointClient client = state->Client;
          client.SetCancelFlag(nullptr);
          done(client, result);
        },
        Qt::QueuedConnection);
  });
  return pending;
}

std::unique_ptr<QProgressDialog> TEndpointCall::MakeBusyBox(QWidget *parent, const std::string &what,
                                                            int languageId, const std::string &note) {
  auto box = std::make_unique<QProgressDialog>(parent);
  box->setObjectName(QString::fromLatin1(BusyBoxName));
  box->setAttribute(Qt::WA_QuitOnClose, false);
  box->setWindowModality(Qt::ApplicationModal);
  box->setWindowTitle(parent ? parent->window()->windowTitle() : QApplication::applicationDisplayName());
  box->setLabelText(Q(note.empty() ? what : what + "\n\n" + note));
  const int language = TStringTable::IsLanguage(languageId) ? languageId : 1;
  box->setCancelButtonText(Q(TStringTable::Row(language, static_cast<int>(TCallRow::Cancel))));
  box->setRange(0, 0);
  box->setMinimumDuration(0);
  box->setAutoClose(false);
  box->setAutoReset(false);
  return box;
}

std::optional<std::string> TEndpointCall::Get(TEndpointClient &client) const {
  return Run(client, TEndpointClient::TVerb::Get, [](TEndpointClient &c) { return c.Get(); });
}

std::string TEndpointCall::GetThroughRestart(TEndpointClient &client,
                                             const std::function<void(const TEndpointClient &)> &beforeEach) {
  for (int attempt = 1;; ++attempt) {
    if (beforeEach)
      beforeEach(client);
    std::string text = client.Get();
    if (client.ResponseCode() != -1 || attempt >= RestartAttempts || client.Cancelled())
      return text;
    std::this_thread::sleep_for(RestartRetryInterval);
  }
}

std::optional<std::string> TEndpointCall::Put(TEndpointClient &client, const std::string &contents) const {
  return Run(client, TEndpointClient::TVerb::Put, [contents](TEndpointClient &c) {
    c.Put(contents);
    return std::string();
  });
}

std::optional<std::string> TEndpointCall::Post(TEndpointClient &client, const std::string &contents) const {
  return Run(client, TEndpointClient::TVerb::Post,
             [contents](TEndpointClient &c) { return c.Post(contents); });
}

std::optional<std::string> TEndpointCall::Delete(TEndpointClient &client) const {
  return Run(client, TEndpointClient::TVerb::Delete, [](TEndpointClient &c) { return c.Delete(); });
}

std::string TEndpointCall::FailureText(const TEndpointClient &client) const {
  auto row = [this](TCallRow n) { return TStringTable::Row(FLanguageID, static_cast<int>(n)); };
  return FormatRow(row(TCallRow::EndpointError).c_str(), client.FullURL()) + "\r\n" +
         FormatRow(row(TCallRow::ErrorCode).c_str(), client.ResponseCode(), client.ResponseText());
}

void TEndpointCall::ShowFailure(const TEndpointClient &client) const {
  TAnswerService::Current().ShowError(FParent, FailureText(client));
}
