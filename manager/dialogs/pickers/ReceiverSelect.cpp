#include "manager/dialogs/pickers/ReceiverSelect.h"

#include "ui_ReceiverSelect.h"

#include "foundation/Format.h"
#include "manager/services/HostFaultText.h"
#include "manager/services/QtText.h"

#include <QListWidgetItem>
#include <QPushButton>

TfmReceiverSelect::TfmReceiverSelect(QWidget *owner, const std::vector<std::string> &receivers,
                                     int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmReceiverSelect>()) {
  setObjectName(QStringLiteral("fmReceiverSelect"));
  SetUpForm(*FForm);
  UseLanguage(languageId);
  for (const std::string &line : receivers)
    AddReceiverItem(line);
}

TfmReceiverSelect::~TfmReceiverSelect() = default;

void TfmReceiverSelect::Localize() {
  const auto how = TEmptyRow::Keep;
  SetCaption(this, TReceiverSelectRow::Caption, how);
  SetCaption(gbModal(), TReceiverSelectRow::Box, how);
  SetCaption(btnOK(), TReceiverSelectRow::OK, how);
  SetCaption(btnCancel(), TReceiverSelectRow::Cancel, how);
}

std::string TfmReceiverSelect::ReceiverLine(const std::string &name, const std::string &host, int port) {
  return name + NameSeparator + Format("%s:%d", host, port);
}

void TfmReceiverSelect::AddReceiverItem(const std::string &line) {
  // The name ends at the first code-3 character; the rest is "host:port" and is
  // kept whole, so a host that itself holds colons reaches the caller as it came.
  const size_t separator = line.find(NameSeparator);
  const std::string name = line.substr(0, separator);
  const std::string address = separator == std::string::npos ? std::string() : line.substr(separator + 1);
  auto *item = new QListWidgetItem(Q(Format("%s (%s)", name, address)), FForm->ckReceivers);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  item->setSizeHint(QSize(0, CheckListRowHeight));
  item->setData(Qt::UserRole, Q(address));
  FHosts.push_back(address);
}

bool TfmReceiverSelect::ValidateAndApply() {
  std::vector<std::string> selected;
  for (int i = 0; i < FForm->ckReceivers->count(); ++i) {
    const QListWidgetItem *item = FForm->ckReceivers->item(i);
    if (item->checkState() != Qt::Checked)
      continue;
    const std::string &address = FHosts[static_cast<size_t>(i)];
    // A ticked receiver whose line does not read (a host the engine cannot
    // address, a port outside 1 to 65535) is refused where it was ticked.
    try {
      ReadReceiverLine(address);
    } catch (const recordtext::EFieldValueError &e) {
      ErrorText(Format("%s: %s", S(item->text()), ReceiverLineFaultText(LanguageID(), e)));
      return false;
    }
    selected.push_back(address);
  }
  if (selected.empty()) {
    ErrorBox(TReceiverSelectRow::ReceiverMissing, "You must select at least one receiver.");
    return false;
  }
  FSelectedHosts.insert(FSelectedHosts.end(), selected.begin(), selected.end());
  return true;
}
