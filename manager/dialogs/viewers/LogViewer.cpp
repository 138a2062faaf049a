#include "manager/dialogs/viewers/LogViewer.h"
#include "foundation/AsciiText.h"
#include "manager/services/QtText.h"

#include "ui_LogViewer.h"

#include "manager/services/AnswerService.h"
#include "manager/services/EndPointClient.h"
#include "manager/services/FollowEnd.h"
#include "manager/services/MyConfig.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTime>
#include <QTimer>

namespace {

// "Courier" where the system has it, else the system's fixed-pitch font.
QFont LogFont() {
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::Monospace);
  if (!QFontInfo(font).fixedPitch())
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return font;
}

} // namespace

TfmLogViewer::TfmLogViewer(QWidget *owner, const std::string &url, const std::string &userName,
                           const std::string &password, const std::string &authToken, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmLogViewer>()), FURL(url), FAuthToken(authToken),
      FUser(userName), FPass(password) {
  setObjectName(QStringLiteral("fmLogViewer"));
  SetUpForm(*FForm);
  FForm->memLogFile->setFont(LogFont());

  lbRefreshInterval = new QLabel(QStringLiteral("Refresh Interval (sec)"), pnBottom());
  lbRefreshInterval->setObjectName(QStringLiteral("lbRefreshInterval"));
  spRefresh = new QSpinBox(pnBottom());
  spRefresh->setObjectName(QStringLiteral("spRefresh"));
  spRefresh->setRange(5, 120);
  spRefresh->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  lbRefreshInterval->setBuddy(spRefresh);
  AddToBar(lbRefreshInterval);
  AddToBar(spRefresh);
  setTabOrder(FForm->memLogFile, spRefresh);
  setTabOrder(spRefresh, btnOK());
  setTabOrder(btnOK(), btnCancel());

  // Only Enter (OK, hidden) keeps the interval; the visible button closes.
  btnOK()->hide();
  btnCancel()->setText(QStringLiteral("&Close"));

  FFollowEnd = new TFollowEnd(FForm->memLogFile);

  tmRefresh = new QTimer(this);
  tmRefresh->setObjectName(QStringLiteral("tmRefresh"));
  tmRefresh->setSingleShot(true);
  connect(tmRefresh, &QTimer::timeout, this, &TfmLogViewer::tmRefreshTimer);

  // A missing value reads as 0, which the spin box raises to 5.
  spRefresh->setValue(TUtilities::GetIntegerFormKey(FormSection, RefreshValue));
  if (!UseLanguage(languageId))
    setWindowTitle(Q(Format("Log File %s", FURL)));

  RefreshLog();
  tmRefresh->start(spRefresh->value() * 1000);
}

TfmLogViewer::~TfmLogViewer() = default;

int TfmLogViewer::ShowForSettings(QWidget *owner, int languageId) {
  TQuestroConfig settings;
  settings.LoadConfig();
  TfmLogViewer viewer(owner, Format("%s:%d", settings.EndPoint(), static_cast<int>(settings.Port)),
                      settings.UserName, settings.Password, std::string(), languageId);
  // An empty viewer would read as an empty log: one that could not read the
  // log does not open.
  switch (viewer.LastFetch()) {
  case TFetch::Cancelled:
    return QDialog::Rejected;
  case TFetch::Failed:
    TAnswerService::Current().ShowError(owner, viewer.FailureText());
    return QDialog::Rejected;
  case TFetch::Shown:
    break;
  }
  return viewer.ShowModal();
}

void TfmLogViewer::Localize() {
  SetCaption(gbModal(), TLogViewerRow::Box, TEmptyRow::Plain);
  SetCaption(lbRefreshInterval, TLogViewerRow::RefreshInterval, TEmptyRow::Plain);
  SetCaption(btnCancel(), TLogViewerRow::Close, TEmptyRow::Plain);
  setWindowTitle(Q(Format("%s %s", Row(TLogViewerRow::Caption), FURL)));
}

void TfmLogViewer::RefreshLog() { FLastFetch = Fetch(); }

TEndpointClient TfmLogViewer::Client() const {
  const std::string resource = "doc/log?textOnly";
  return IsBlank(FAuthToken) ? TEndpointClient(FURL, FUser, FPass, resource)
                             : TEndpointClient(FURL, FAuthToken, resource);
}

TfmLogViewer::TFetch TfmLogViewer::Fetch() {
  TEndpointClient client = Client();
  LogInfo("GET %s", client.FullURL());
  const std::optional<std::string> body = Call().Get(client);
  if (!body)
    return TFetch::Cancelled;
  if (client.ResponseCode() != 200) {
    LogError("%s", client.ResponseText());
    FFailureText = Call().FailureText(client);
    return TFetch::Failed;
  }
  FFollowEnd->Follow();
  ShowLog(*body);
  return TFetch::Shown;
}

void TfmLogViewer::ShowLog(const std::string &body) {
  // The engine's lines end in CR LF; the memo wants one line break each.
  QString text = Q(body);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QPlainTextEdit *memo = FForm->memLogFile;
  FFollowEnd->Change([&] {
    memo->setPlainText(text);
    if (FFollowEnd->Follows())
      memo->moveCursor(QTextCursor::End);
  });
  FReadAt = S(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

void TfmLogViewer::Refreshed(const TEndpointClient &client, const std::string &body) {
  if (client.ResponseCode() != 200) {
    // Said once per silence, where the operator looks: in the viewer.
    if (!FEngineSilent)
      LogError("%s", client.ResponseText());
    FEngineSilent = true;
    FFailureText = Call().FailureText(client);
    FLastFetch = TFetch::Failed;
    FForm->lbEngineState->setText(Q(FormatRow(
        RowOr(TLogViewerRow::EngineSilent, "The engine does not answer (%s). The log below was read at %s.")
            .c_str(),
        client.ResponseText(), FReadAt)));
    FForm->lbEngineState->show();
    return;
  }
  FEngineSilent = false;
  FForm->lbEngineState->hide();
  ShowLog(body);
  FLastFetch = TFetch::Shown;
}

TEndpointCall TfmLogViewer::Call() {
  // The first fetch runs before the viewer shows: its busy box goes over the owner.
  return TEndpointCall(isVisible() ? this : parentWidget(), LanguageID());
}

void TfmLogViewer::tmRefreshTimer() {
  // The next fetch is timed from the answer to this one, so two never
  // overlap, and a changed interval counts from then.
  tmRefresh->stop();
  if (FRefreshing)
    return;
  TEndpointClient client = Client();
  LogInfo("GET %s", client.FullURL());
  FRefreshing = TEndpointCall::Start(
      this, client, [](TEndpointClient &c) { return c.Get(); },
      [this](const TEndpointClient &answered, const std::string &body) {
        FRefreshing.reset();
        Refreshed(answered, body);
        tmRefresh->start(spRefresh->value() * 1000);
      });
}

bool TfmLogViewer::ValidateAndApply() {
  spRefresh->interpretText();
  tmRefresh->stop();
  FRefreshing.reset();
  TUtilities::SetIntegerFormKey(FormSection, RefreshValue, spRefresh->value());
  return true;
}

void TfmLogViewer::hideEvent(QHideEvent *event) {
  // However the viewer is left, it stops asking the engine.
  tmRefresh->stop();
  FRefreshing.reset();
  TfmBaseModalForm::hideEvent(event);
}
