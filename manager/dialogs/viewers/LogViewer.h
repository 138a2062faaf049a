#pragma once
// The log viewer: the engine's current log file as plain text, fetched from its
// "doc/log?textOnly" resource when the viewer opens and again at the refresh
// interval. It follows the newest line unless the operator has scrolled away
// from it; then a refresh keeps the place they read. The first fetch runs off
// the GUI thread with a busy box that may cancel it; when it fails (or is
// cancelled) the View Endpoint Log command does not open the viewer. The timed
// refresh runs in the background: no busy box, the viewer takes input all
// along. When the engine stops answering, the viewer keeps the log it showed
// and says so above it (and one error line goes to the log) until the engine
// answers again. The interval (5..120 seconds) is remembered only when the
// viewer is left with Enter; Close and Escape store nothing.
#include "manager/dialogs/BaseModalForm.h"
#include "manager/services/EndPointCall.h"

#include <memory>
#include <string>

class QLabel;
class QSpinBox;
class QTimer;
class TFollowEnd;

namespace Ui {
class TfmLogViewer;
}

// The viewer's string-table rows.
enum class TLogViewerRow {
  Close = 4,
  Box = 113,
  Caption = 116,
  RefreshInterval = 180,
  EngineSilent = 404,
};

class TfmLogViewer : public TfmBaseModalForm {
  Q_OBJECT

public:
  // url is the endpoint with scheme and port ("http://127.0.0.1:7200"). With a
  // token the request carries it; otherwise, over TLS, the user name and password.
  TfmLogViewer(QWidget *owner, const std::string &url, const std::string &userName,
               const std::string &password, const std::string &authToken, int languageId);
  ~TfmLogViewer() override;

  // The View Endpoint Log command: loads the manager settings, shows the viewer
  // modally for their endpoint and credentials, and frees it. When the first
  // fetch fails an error box says why and the viewer does not open. Raises
  // std::runtime_error when the settings cannot be read.
  static int ShowForSettings(QWidget *owner, int languageId);

  // Section and value of the remembered interval.
  static constexpr const char *FormSection = "LogViewer";
  static constexpr const char *RefreshValue = "RefreshSec";

  // How the last fetch ended, and the error box text of a failed one.
  enum class TFetch { Shown, Failed, Cancelled };
  TFetch LastFetch() const { return FLastFetch; }
  const std::string &FailureText() const { return FFailureText; }

  // Whether a timed refresh waits for its answer.
  bool Refreshing() const { return FRefreshing != nullptr; }

public slots:
  // Starts a timed refresh; the timer starts again once it has its answer.
  void tmRefreshTimer();
  // One fetch and display.
  void RefreshLog();

protected:
  bool ValidateAndApply() override;
  void Localize() override;
  void hideEvent(QHideEvent *event) override;

private:
  TFetch Fetch();
  TEndpointClient Client() const;
  TEndpointCall Call();
  // The log text in the memo, at the end or where the operator left it.
  void ShowLog(const std::string &body);
  // The answer of a timed refresh.
  void Refreshed(const TEndpointClient &client, const std::string &body);

  std::unique_ptr<Ui::TfmLogViewer> FForm;
  QLabel *lbRefreshInterval;
  QSpinBox *spRefresh;
  QTimer *tmRefresh;
  std::string FURL;
  std::string FAuthToken;
  std::string FUser;
  std::string FPass;
  TFollowEnd *FFollowEnd; // owned by the memo
  std::unique_ptr<TEndpointCall::TPending> FRefreshing;
  bool FEngineSilent = false;
  std::string FReadAt; // when the log shown was read
  TFetch FLastFetch = TFetch::Shown;
  std::string FFailureText;
};
