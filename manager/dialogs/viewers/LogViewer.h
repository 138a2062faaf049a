#pragma once
// The log viewer: the engine's current log file as plain text, fetched from its
// "doc/log?textOnly" resource when the viewer opens and again at the refresh
// interval, always scrolled to the newest line. The fetch runs off the GUI
// thread and may be cancelled. A failed fetch logs one error line and keeps
// what the viewer showed; when the first one fails (or is cancelled) the View
// Endpoint Log command does not open the viewer. The interval (5..120 seconds) is
// remembered only when the viewer is left with Enter; Close and Escape store
// nothing.
#include "manager/dialogs/BaseModalForm.h"
#include "manager/services/EndPointCall.h"

#include <memory>
#include <string>

class QLabel;
class QSpinBox;
class QTimer;

namespace Ui {
class TfmLogViewer;
}

// The viewer's string-table rows.
enum class TLogViewerRow {
  Box = 113,
  Caption = 116,
  RefreshInterval = 180,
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

public slots:
  void tmRefreshTimer();
  // One fetch and display.
  void RefreshLog();

protected:
  bool ValidateAndApply() override;
  void Localize() override;
  void hideEvent(QHideEvent *event) override;

private:
  TFetch Fetch();
  TEndpointCall Call();
  void ScrollToEnd();

  std::unique_ptr<Ui::TfmLogViewer> FForm;
  QLabel *lbRefreshInterval;
  QSpinBox *spRefresh;
  QTimer *tmRefresh;
  std::string FURL;
  std::string FAuthToken;
  std::string FUser;
  std::string FPass;
  bool FFollowEnd = false;
  TFetch FLastFetch = TFetch::Shown;
  std::string FFailureText;
};
