#pragma once
// The main window's Create Batch Job command: the batch settings dialog over the
// receivers of the last query, then the selected messages (top to bottom as the
// grid shows them) go with those settings to the engine's Batch resource, or
// into a JSON file that can be put to the engine later. The request runs off
// the GUI thread and may be cancelled; a failed one shows an error box.
#include "model/BatchSettings.h"
#include "model/SysLogSvcConfig.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TfmMain;

// String-table rows the command uses.
enum class TBatchCommandsRow {
  SelectMessages = 338,
};

class TBatchCommands : public QObject {
  Q_OBJECT

public:
  // What the command needs from the main window.
  struct TWindow {
    QWidget *Window = nullptr;
    std::function<int()> LanguageID;
    // The engine configuration of the last query; null before one succeeded.
    std::function<const TSysLogSvcConfig *()> SvcCfg;
    // The messages of the selected rows, top to bottom as the grid shows them.
    std::function<std::vector<const TBaseSysLogMessage *>()> SelectedMessages;
    // The status bar's endpoint text ("endpoint:port").
    std::function<void(const std::string &)> SetEndpointStatus;
  };

  // Connects the grid menu's ppmiBatchJob item found under the window.
  explicit TBatchCommands(TWindow window, QObject *parent = nullptr);
  ~TBatchCommands() override;

  // The command of the main window, which owns it; it sends to the receivers
  // of the engine commands' last query.
  static TBatchCommands *Install(TfmMain &window);

  // One line per receiver for the dialog: name, the character 3, "host:port".
  static std::vector<std::string> ReceiverLines(const TSysLogSvcConfig &config);
  // Appends a copy of each message; with mixed framing the copies take the
  // framing texts "T", "\r\n", "\0", "\n", "\r" in turn (literal backslashes).
  static void FillBatch(TReplayBatch &batch, const std::vector<const TBaseSysLogMessage *> &messages);
  // The batch file's text: the batch's JSON, two blanks per level.
  static std::string BatchFileText(const TReplayBatch &batch);

public slots:
  void ppmiBatchJobClick();

private:
  // OK of the dialog with its batch (settings only): asks for the file when
  // the batch goes into one, then sends or writes it. False (the file not
  // chosen, the engine did not take the batch, the wait cancelled) keeps the
  // dialog open with everything typed.
  bool TakeBatch(const TReplayBatch &settings, bool exportToFile);
  // Fills the batch with the selected messages and puts it to the engine (no
  // file name) or writes it to the file. False when the engine did not take it
  // (an error line and box said why) or the operator cancelled the request.
  bool SendBatch(TReplayBatch &batch, const std::string &fileName);

  TWindow FWindow;
};
