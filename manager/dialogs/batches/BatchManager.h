#pragma once
// Shows the batches the engine is running (GET "Batch"), the details of the
// selected one, and terminates a batch (DELETE "Batch/<name>") without asking,
// reading the list again afterwards. Failed requests leave one error line in
// the log and an empty (or unchanged) list; nothing is refreshed on its own.
#include "manager/dialogs/BaseModalForm.h"

#include "model/BatchSettings.h"

#include <memory>
#include <string>

namespace Ui {
class TfmBatchManager;
}
class QPushButton;
class TBatchListModel;

// String-table rows of the dialog.
enum class TBatchManagerRow {
  OK = 1,
  Close = 4,
  Name = 14,
  Caption = 209,
  Box = 233,
  Terminate = 234,
};

class TfmBatchManager : public TfmBaseModalForm {
  Q_OBJECT

public:
  // Reads the list from the engine; raises when a 200 answer is no batch list.
  TfmBatchManager(QWidget *owner, int languageId);
  ~TfmBatchManager() override;

  const std::string &BatchName() const { return FBatchName; }
  // The batches shown.
  const TBatchSettingsList &Batches() const;

public slots:
  void tvBatchesSelectionChanged();
  void btnTerminateClick();

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  std::unique_ptr<TBatchSettingsList> ReadBatchList();
  void ShowBatchList(const TBatchSettingsList &list);
  void ShowBatchDetails(const TBatchSettings &settings);
  void TerminateBatch(const std::string &name);
  int SelectedBatch() const;

  std::unique_ptr<Ui::TfmBatchManager> FForm;
  TBatchListModel *FModel;
  QPushButton *FbtnTerminate;
  std::string FBatchName;
};
