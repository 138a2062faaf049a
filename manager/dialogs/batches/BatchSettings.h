#pragma once
// Asks Create Batch Job how the engine is to replay the selected messages: the
// batch's name, a one-time, repeating or staged (start at a given local time)
// schedule, the pause between messages, the order, the receivers with their send
// pattern, the framing, and whether the batch goes to the engine or into a file.
// The preview shows the settings as JSON. Everything but the name and the
// receivers is remembered per user.
//
// Each destination carries the receiver's host exactly as the engine's
// configuration names it: the engine finds its senders by that text. The
// address a name resolves to is only shown beside it, once the resolver has
// answered: the dialog never waits for it. A receiver whose "host:port" does
// not read (ReadReceiverLine) is listed, never looked up, and refused with its
// reason when it is ticked at OK.
#include "manager/dialogs/BaseModalForm.h"
#include "model/BatchSettings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TfmBatchSettings;
}
class QPushButton;

// String-table rows of the dialog.
enum class TBatchSettingsRow {
  OK = 1,
  Cancel = 3,
  Name = 14,
  Box = 101,
  Receivers = 111,
  NoName = 181,
  NoReceiver = 194,
  StartFrom = 284,
  Repeat = 297,
  Caption = 316,
  RepeatCount = 317,
  RepeatEvery = 318,
  Randomize = 319,
  Staged = 320,
  CronJob = 321,
  MessageInterval = 322,
  MessageOrder = 323,
  SendPattern = 324,
  Framing = 325,
  JsonPreview = 340,
};

class TfmBatchSettings : public TfmBaseModalForm {
  Q_OBJECT

public:
  // One line per receiver of the engine: name, the character 3, "host:port".
  TfmBatchSettings(QWidget *owner, const std::vector<std::string> &receiverLines, int languageId);
  ~TfmBatchSettings() override;

  static constexpr const char *SettingsSection = "BatchSettings";
  static constexpr char ReceiverSeparator = '\x03';
  static constexpr int RepeatPage = 0;
  static constexpr int StagedPage = 1;

  // Its settings are filled after OK (no messages).
  const TReplayBatch &ReplayBatch() const { return *FReplayBatch; }
  bool ExportToFile() const { return FExportToFile; }
  // Hands the batch on at OK, with the dialog still open: false (the batch
  // did not arrive) keeps it open with everything typed.
  using TTaker = std::function<bool(const TReplayBatch &batch, bool exportToFile)>;
  void SetTaker(TTaker taker) { FTaker = std::move(taker); }

  // The IPv4 address a host resolves to, empty when it does not (the failure is
  // logged). It waits for the resolver: never called on the window's thread.
  static std::string ResolveHostToIPv4(const std::string &host);

public slots:
  void btnJsonPreviewClick();

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  void LoadSettings();
  void SaveSettings();
  void AddReceiverItem(const std::string &line);
  bool ApplyBatchSettings();

  std::unique_ptr<Ui::TfmBatchSettings> FForm;
  QPushButton *FbtnJsonPreview = nullptr;
  std::unique_ptr<TReplayBatch> FReplayBatch;
  bool FExportToFile = false;
  TTaker FTaker;
};
