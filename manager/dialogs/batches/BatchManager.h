#pragma once
// Shows the batches the engine is running (GET "Batch"), the details of the
// selected one, and terminates a batch (DELETE "Batch/<name>") without asking,
// reading the list again afterwards. The requests run off the GUI thread and
// may be cancelled. A list the engine does not give (stopped, refused, an
// error) is said in an error box, and the dialog then opens with an empty grid
// (after Terminate the list shown stays); a 200 answer that is no batch list
// keeps the dialog from opening. A failed DELETE leaves an error line and an
// error box, and the list is read again. Nothing is refreshed on its own.
#include "manager/dialogs/BaseModalForm.h"

#include "manager/services/EndPointCall.h"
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
  // Reads the list from the engine; when the engine does not give it, an error
  // box over the owner says why and the grid stays empty. Raises when a 200
  // answer is no batch list, and TRequestCancelled when the operator cancelled.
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
  // False when the operator cancelled the request.
  bool TerminateBatch(const std::string &name);
  TEndpointCall Call();
  int SelectedBatch() const;

  std::unique_ptr<Ui::TfmBatchManager> FForm;
  TBatchListModel *FModel;
  QPushButton *FbtnTerminate;
  std::string FBatchName;
};
