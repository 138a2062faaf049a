#pragma once
// Asks for one IPv4 address in dotted-quad form (four parts, each 0 to 255);
// blanks around it are dropped, anything else is refused.
#include "manager/dialogs/BaseModalForm.h"

#include <memory>
#include <string>

namespace Ui {
class TfmIPEntry;
}

// String-table rows of the dialog.
enum class TIPEntryRow {
  OK = 1,
  Cancel = 3,
  Caption = 260,
  Box = 261,
  InvalidAddress = 262,
};

class TfmIPEntry : public TfmBaseModalForm {
  Q_OBJECT

public:
  TfmIPEntry(QWidget *owner, const std::string &ip, int languageId);
  ~TfmIPEntry() override;

  const std::string &IPAddress() const { return FIP; }

  // Whether a text (already trimmed) is an address the dialog accepts.
  static bool IsValidIPv4(const std::string &text);

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  std::unique_ptr<Ui::TfmIPEntry> FForm;
  std::string FIP;
};
