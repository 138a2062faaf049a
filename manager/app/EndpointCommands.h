#pragma once
// The main window's commands that talk to the engine's REST endpoint or open the
// dialogs that do: Query (read the engine configuration and build the receiver
// submenus "Send To" and "Export"), Send To and Export of the selected messages
// as a message set, Reload Endpoint Config, and the commands that open the
// engine configuration editor and the batch manager.
// Every request runs off the GUI thread (TEndpointCall), is logged before it is
// made, and may be cancelled, which changes nothing; a failed one shows an error
// box besides its log line. The endpoint password never reaches the log.
#include "manager/services/EndPointCall.h"
#include "model/SysLogSvcConfig.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class TBaseSysLogMessage;
class TDestinationHost;
class TJSONObject;
class TfmMain;

// String-table rows the commands use.
enum class TEndpointCommandsRow {
  SelectMessage = 227,
  AllReceivers = 271,
  SelectedReceivers = 272,
  ReceiversLeftOut = 453,
  UnknownDestination = 455,
};

class TEndpointCommands : public QObject {
  Q_OBJECT

public:
  // What the commands need from the main window.
  struct TWindow {
    QWidget *Window = nullptr;
    // The grid's pop-up submenus and the batch command that a query shows.
    QMenu *SendTo = nullptr;
    QMenu *Export = nullptr;
    QAction *BatchJob = nullptr;
    std::function<int()> LanguageID;
    // The messages of the selected grid rows, top to bottom as the grid shows them.
    std::function<std::vector<const TBaseSysLogMessage *>()> SelectedMessages;
    // Sets the status bar's endpoint text (the value formatted into its row).
    std::function<void(const std::string &)> SetEndpointStatus;
  };

  explicit TEndpointCommands(TWindow window, QObject *parent = nullptr);
  ~TEndpointCommands() override;

  // The commands of the main window, connected to its ribbon buttons; the
  // window owns them.
  static TEndpointCommands *Install(TfmMain &window);

  // The engine configuration of the last successful query; null before.
  const TSysLogSvcConfig *SvcCfg() const { return FSvcCfg.get(); }

  // Item tags of the receiver submenus.
  static constexpr int TagAllReceivers = -2;
  static constexpr int TagSelectedReceivers = -1;

  // The message-set document: each message copied with the destinations as its
  // send-to list, in the order given.
  static TJSONObject MessageSet(const std::vector<const TBaseSysLogMessage *> &messages,
                                const std::vector<TDestinationHost> &destinations);

public slots:
  void btnConnectClick();
  void SendMessageSet(int tag, bool exportFlag);
  void btnReconfigureClick();
  void btnServiceSettingsClick();
  void btnQueryBatchesClick();

private:
  // afterReconfigure: the engine was just given a new configuration and may be
  // restarting its endpoint.
  void Query(bool afterReconfigure);
  void BuildReceiverMenus();
  void ClearReceiverMenus();
  std::optional<std::vector<std::string>> SelectReceivers();
  void LogConfiguration(const TSysLogSvcConfig &config) const;
  int LanguageID() const;
  std::string Row(TEndpointCommandsRow n) const;
  void ShowError(const std::string &text) const;
  // The way the commands make their requests, over the window in its language.
  TEndpointCall Call() const;
  // Runs a command; an exception ends it with the error box, never in the event loop.
  void Guarded(const std::function<void()> &command) const;

  TWindow FWindow;
  std::unique_ptr<TSysLogSvcConfig> FSvcCfg;
};
