/*
 * Turns the grid's selected messages and the operator's settings into one JSON batch, which is put
 * to the engine or written to a file. A click opens the settings dialog; its taker runs TakeBatch
 * while the dialog is still open, TakeBatch settles the file name, and SendBatch fills and
 * delivers the batch. An empty file name means "send" from TakeBatch through SendBatch and back to
 * the closing log line. Receivers, selection and language are read through the callbacks in
 * FWindow at each use, not kept.
 */
#include "manager/app/BatchCommands.h"
#include "foundation/AsciiText.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "foundation/platform/AtomicFile.h"
#include "manager/app/EndpointCommands.h"
#include "manager/app/MainWindow.h"
#include "manager/dialogs/batches/BatchSettings.h"
#include "manager/services/AnswerService.h"
#include "manager/services/EndPointCall.h"
#include "manager/services/EndPointClient.h"
#include "manager/services/FileFilter.h"
#include "manager/services/MyConfig.h"
#include "manager/services/StringTable.h"
#include "manager/services/WaitCursor.h"

#include <QAction>
#include <QWidget>

#include <filesystem>

TBatchCommands::TBatchCommands(TWindow window, QObject *parent)
    : QObject(parent), FWindow(std::move(window)) {
  if (!FWindow.Window)
    return;
  if (auto *action = FWindow.Window->findChild<QAction *>("ppmiBatchJob"))
    connect(action, &QAction::triggered, this, &TBatchCommands::ppmiBatchJobClick);
}

TBatchCommands::~TBatchCommands() = default;

// The callbacks hold a reference to the window. Making the window the Qt parent ties the command's
// life to it, so the command does not outlive what its callbacks refer to.
TBatchCommands *TBatchCommands::Install(TfmMain &window) {
  TWindow parts;
  parts.Window = &window;
  parts.LanguageID = [&window] { return window.LanguageID(); };
  parts.SvcCfg = [&window] { return window.EndpointCommands().SvcCfg(); };
  parts.SelectedMessages = [&window] { return window.SelectedMessages(); };
  parts.SetEndpointStatus = [&window](const std::string &endpoint) { window.SetStatusEndpoint(endpoint); };
  return new TBatchCommands(std::move(parts), &window);
}

std::vector<std::string> TBatchCommands::ReceiverLines(const TSysLogSvcConfig &config) {
  std::vector<std::string> lines;
  const TSyslogReceiverList &receivers = config.Receivers();
  for (int i = 0; i < receivers.Count(); ++i)
    lines.push_back(receivers[i].Name() + TfmBatchSettings::ReceiverSeparator +
                    Format("%s:%d", receivers[i].Host(), static_cast<int>(receivers[i].Port())));
  return lines;
}

void TBatchCommands::FillBatch(TReplayBatch &batch, const std::vector<const TBaseSysLogMessage *> &messages) {
  static const char *const MixedFraming[] = {"T", "\\r\\n", "\\0", "\\n", "\\r"};
  const bool mixed = batch.Settings().Framing() == WireValue(TBatchFraming::Mixed);
  // The index modulo 5 picks the framing, so seven messages get T, \r\n, \0, \n, \r, T, \r\n. The
  // 5 must match the length of the table. Since the framing is set on the clones, the messages in
  // the grid keep their own.
  for (size_t i = 0; i < messages.size(); ++i) {
    auto copy = messages[i]->Clone();
    if (mixed)
      copy->SetFraming(MixedFraming[i % 5]);
    batch.AddMessage(std::move(copy));
  }
}

std::string TBatchCommands::BatchFileText(const TReplayBatch &batch) {
  return batch.ToJSONObject().Format(2);
}

void TBatchCommands::ppmiBatchJobClick() {
  // No command starts while a request waits for its answer.
  if (TEndpointCall::Waiting())
    return;
  try {
    // Both the callback and its result are tested, because the configuration is dereferenced below
    // for the receiver lines.
    if (!FWindow.SvcCfg || FWindow.SvcCfg() == nullptr)
      return;
    if (FWindow.SelectedMessages().empty()) {
      TAnswerService::Current().ShowError(
          FWindow.Window,
          TStringTable::RowOr(FWindow.LanguageID(), static_cast<int>(TBatchCommandsRow::SelectMessages),
                              "You must select at least one message."));
      return;
    }
    TfmBatchSettings dialog(nullptr, ReceiverLines(*FWindow.SvcCfg()), FWindow.LanguageID());
    // The batch goes on while the dialog is open, so that nothing typed is
    // lost when it does not arrive.
    dialog.SetTaker([this](const TReplayBatch &settings, bool exportToFile) {
      return TakeBatch(settings, exportToFile);
    });
    dialog.ShowModal();
  } catch (const std::exception &e) {
    TAnswerService::Current().ShowError(FWindow.Window,
                                        FailureText(e, FWindow.LanguageID ? FWindow.LanguageID() : 1));
  }
}

bool TBatchCommands::TakeBatch(const TReplayBatch &settings, bool exportToFile) {
  // The dialog may hand over its settings several times. Filling a fresh copy at each attempt
  // keeps a retry from adding the messages twice.
  auto batch = std::make_unique<TReplayBatch>(settings);
  std::string fileName;
  if (exportToFile) {
    TFileChoice choice;
    choice.DefaultExt = "json";
    choice.Filter = FileFilter(FWindow.LanguageID ? FWindow.LanguageID() : 1, JsonFilter);
    const std::string lastDir = TUtilities::GetFormKey("Main", "LastExportFileDir");
    if (!IsBlank(lastDir))
      choice.InitialDir = lastDir;
    const auto chosen = TAnswerService::Current().ChooseSaveFile(FWindow.Window, choice);
    if (!chosen)
      return false;
    fileName = *chosen;
    // Stored before the file is written, so the directory is remembered even if the write then
    // fails.
    TUtilities::SetFormKey("Main", "LastExportFileDir",
                           std::filesystem::path(fileName).parent_path().string());
  }
  // A batch that did not reach the engine gets no success line.
  if (!SendBatch(*batch, fileName))
    return false;
  if (fileName.empty())
    LogInfo("Sent batch %s to distribution engine", batch->Settings().BatchName());
  else
    LogInfo("Exported batch %s to file %s", batch->Settings().BatchName(), fileName);
  return true;
}

bool TBatchCommands::SendBatch(TReplayBatch &batch, const std::string &fileName) {
  TQuestroConfig config;
  config.LoadConfig();
  const std::string endPoint = config.EndPoint();
  // This stands before the file branch, so an export updates the status text too.
  if (FWindow.SetEndpointStatus)
    FWindow.SetEndpointStatus(Format("%s:%d", endPoint, static_cast<int>(config.Port)));
  const std::vector<const TBaseSysLogMessage *> messages = FWindow.SelectedMessages();
  {
    // The block bounds the cursor's life: it ends before the request starts, and also on the early
    // return of an export.
    TWaitCursor busy;
    FillBatch(batch, messages);
    if (!fileName.empty()) {
      atomicfile::WriteFileAtomically(fileName, BatchFileText(batch), 0644);
      return true;
    }
  }
  TEndpointClient client(endPoint, config.Port, config.UserName, config.Password, "Batch");
  LogInfo("PUT %s", client.FullURL());
  // A batch the engine took sends its messages.
  const TEndpointCall call(FWindow.Window, FWindow.LanguageID ? FWindow.LanguageID() : 1,
                           TEndpointCall::TAfterCancel::Messages);
  if (!call.Put(client, batch.AsJSONString()))
    return false;
  // An answered request can still be a refusal. Just code 200 counts as taken; a 201, for
  // instance, is logged, shown as a failure and returned as false, which keeps the dialog open.
  if (client.ResponseCode() != 200) {
    LogError("Error sending batch to %s. Received error code %d: %s.", client.FullURL(),
             client.ResponseCode(), client.ResponseText());
    call.ShowFailure(client);
    return false;
  }
  LogInfo("Sent batch of %d SysLog message(s) to %d receiver(s).", static_cast<int>(messages.size()),
          batch.Settings().ReceiverCount());
  return true;
}
