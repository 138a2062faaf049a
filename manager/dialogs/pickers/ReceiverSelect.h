#pragma once
// Lets the operator tick some of the engine's receivers. Each input line is a
// receiver name, the character with code 3, and the receiver's "host:port";
// the output holds the "host:port" texts of the ticked receivers in list order
// (not in the order they were ticked). A ticked receiver whose "host:port" does
// not read (ReadReceiverLine) is refused at OK with the reason.
#include "manager/dialogs/BaseModalForm.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TfmReceiverSelect;
}

// String-table rows of the dialog.
enum class TReceiverSelectRow {
  OK = 1,
  Cancel = 3,
  Caption = 111,
  ReceiverMissing = 194,
  Box = 303,
};

class TfmReceiverSelect : public TfmBaseModalForm {
  Q_OBJECT

public:
  TfmReceiverSelect(QWidget *owner, const std::vector<std::string> &receivers, int languageId);
  ~TfmReceiverSelect() override;

  static constexpr char NameSeparator = '\x03';
  // The line the caller builds for one receiver.
  static std::string ReceiverLine(const std::string &name, const std::string &host, int port);

  const std::vector<std::string> &SelectedHosts() const { return FSelectedHosts; }

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  void AddReceiverItem(const std::string &line);

  std::unique_ptr<Ui::TfmReceiverSelect> FForm;
  std::vector<std::string> FHosts;
  std::vector<std::string> FSelectedHosts;
};
