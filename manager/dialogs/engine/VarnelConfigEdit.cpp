#include "manager/dialogs/engine/VarnelConfigEdit.h"
#include "foundation/AsciiText.h"
#include "manager/services/QtText.h"

#include "ui_VarnelConfigEdit.h"

#include "manager/dialogs/engine/ReceiverConflict.h"
#include "manager/dialogs/engine/ReceiverEdit.h"
#include "manager/dialogs/engine/ReceiverGridModel.h"
#include "manager/services/AnswerService.h"
#include "manager/services/EndPointCall.h"
#include "manager/services/EndPointClient.h"
#include "manager/services/JsonUtils.h"
#include "manager/services/StringTable.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "foundation/platform/AtomicFile.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

std::string FolderOf(const std::string &fileName) {
  return std::filesystem::path(fileName).parent_path().string();
}

} // namespace

TfmVarnelConfigEdit::TfmVarnelConfigEdit(QWidget *owner, bool fromServer, const std::string &endpoint,
                                         const std::string &userName, const std::string &password,
                                         uint16_t port, int languageId)
    : QDialog(owner), FForm(std::make_unique<Ui::VarnelConfigEdit>()), FModel(new TReceiverGridModel(this)),
      FHost(endpoint), FPort(port), FUserName(userName), FPassword(password) {
  FForm->setupUi(this);
  // Single border with the system menu only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  for (int level = 0; level <= 5; ++level)
    FForm->cbLogLevel->setItemData(level, QString::number(level));
  FForm->tvSenders->setModel(FModel);
  FForm->tvSenders->verticalHeader()->hide();
  FForm->tvSenders->horizontalHeader()->setStretchLastSection(true);
  // Every change of the receivers (a file, New, Edit, Delete) sizes the columns
  // to their widest cell again, so a name, host or port is never cut.
  connect(FModel, &QAbstractItemModel::modelReset, FForm->tvSenders, &QTableView::resizeColumnsToContents);

  if (TStringTable::IsLanguage(languageId)) {
    FLanguageID = languageId;
    Localize();
  }

  connect(FForm->btnOK, &QPushButton::clicked, this, &TfmVarnelConfigEdit::btnOKClick);
  connect(FForm->btnCancel, &QPushButton::clicked, this, &TfmVarnelConfigEdit::btnCancelClick);
  connect(FForm->btnExport, &QPushButton::clicked, this, &TfmVarnelConfigEdit::btnExportClick);
  connect(FForm->btnConfigFile, &QToolButton::clicked, this, &TfmVarnelConfigEdit::ebConfigFileButtonClick);
  connect(FForm->cbProtocol, &QComboBox::currentIndexChanged, this, &TfmVarnelConfigEdit::cbProtocolChange);
  connect(FForm->ppmiNew, &QAction::triggered, this, &TfmVarnelConfigEdit::ppmiNewClick);
  connect(FForm->ppmiEdit, &QAction::triggered, this, &TfmVarnelConfigEdit::ppmiEditClick);
  connect(FForm->ppmiDelete, &QAction::triggered, this, &TfmVarnelConfigEdit::ppmiDeleteClick);
  connect(FForm->tvSenders, &QTableView::doubleClicked, this, &TfmVarnelConfigEdit::ppmiEditClick);

  if (fromServer) {
    FForm->gbFile->hide();
    TEndpointClient client(FHost, FPort, FUserName, FPassword, "Config");
    // Before the editor shows, a busy box goes over its owner.
    const std::optional<std::string> answer = TEndpointCall(owner, languageId).Get(client);
    if (!answer)
      throw TRequestCancelled();
    const std::string &body = *answer;
    // Only a 200 answer carries a configuration; after any other the text is
    // the failure's message.
    if (client.ResponseCode() != 200)
      throw std::runtime_error(Format("Could not read the configuration from %s. Error Code %d: %s",
                                      client.FullURL(), client.ResponseCode(), client.ResponseText()));
    if (IsBlank(body))
      throw std::runtime_error(Format("The endpoint %s sent no configuration.", client.FullURL()));
    std::unique_ptr<TSysLogSvcConfig> config;
    try {
      config = TSysLogSvcConfig::GetFromJSONString(body);
    } catch (const std::exception &e) {
      throw std::runtime_error(
          Format("The endpoint %s sent no valid configuration: %s", client.FullURL(), e.what()));
    }
    if (!config)
      throw std::runtime_error(Format("The endpoint %s sent no valid configuration.", client.FullURL()));
    AssignConfig(std::move(config));
  } else {
    FForm->ebConfigFile->setText(Q(TUtilities::GetFormKey(SettingsSection, "FileName")));
    LoadConfigFile(S(FForm->ebConfigFile->text()));
  }
  FillControls();
}

TfmVarnelConfigEdit::~TfmVarnelConfigEdit() = default;

const TSysLogSvcConfig &TfmVarnelConfigEdit::ServiceConfig() const { return *FModel->Config(); }

std::string TfmVarnelConfigEdit::Row(TVarnelConfigEditRow n) const {
  return TStringTable::Row(FLanguageID, static_cast<int>(n));
}

void TfmVarnelConfigEdit::Localize() {
  setWindowTitle(Q(Format("%s %s:%d", Row(TVarnelConfigEditRow::Caption), FHost, static_cast<int>(FPort))));
  auto set = [this](auto *control, TVarnelConfigEditRow row) {
    const QString text = Q(Row(row));
    if constexpr (std::is_same_v<std::remove_pointer_t<decltype(control)>, QGroupBox>)
      control->setTitle(text);
    else
      control->setText(text);
  };
  set(FForm->btnOK, TVarnelConfigEditRow::OK);
  set(FForm->btnCancel, TVarnelConfigEditRow::Cancel);
  set(FForm->gbSenders, TVarnelConfigEditRow::Caption);
  set(FForm->btnExport, TVarnelConfigEditRow::Export);
  set(FForm->ppmiNew, TVarnelConfigEditRow::New);
  set(FForm->ppmiEdit, TVarnelConfigEditRow::Edit);
  set(FForm->ppmiDelete, TVarnelConfigEditRow::Delete);
  set(FForm->gbFile, TVarnelConfigEditRow::File);
  set(FForm->gbControl, TVarnelConfigEditRow::Control);
  set(FForm->lbLogLevel, TVarnelConfigEditRow::LogLevel);
  for (int level = 0; level <= 5; ++level)
    FForm->cbLogLevel->setItemText(
        level,
        Q(TStringTable::Row(FLanguageID, static_cast<int>(TVarnelConfigEditRow::LogLevelNone) + level)));
  set(FForm->lbEndPointPort, TVarnelConfigEditRow::Port);
  set(FForm->lbProtocol, TVarnelConfigEditRow::Protocol);
  set(FForm->lbUserName, TVarnelConfigEditRow::UserName);
  set(FForm->lbPassword, TVarnelConfigEditRow::Password);
  set(FForm->lbCertFile, TVarnelConfigEditRow::CertFile);
  set(FForm->lbKeyFile, TVarnelConfigEditRow::KeyFile);
  set(FForm->lbRootCertFile, TVarnelConfigEditRow::RootCertFile);
  set(FForm->lbQueueCount, TVarnelConfigEditRow::QueueCount);
  set(FForm->lbQueueTimeout, TVarnelConfigEditRow::QueueTimeout);
  FModel->SetCaptions({Row(TVarnelConfigEditRow::Name), Row(TVarnelConfigEditRow::Host),
                       Row(TVarnelConfigEditRow::Port), Row(TVarnelConfigEditRow::Protocol),
                       Row(TVarnelConfigEditRow::Delimiter), Row(TVarnelConfigEditRow::ForwardHeader),
                       Row(TVarnelConfigEditRow::Persistent), Row(TVarnelConfigEditRow::NoDelim)},
                      Row(TVarnelConfigEditRow::ForwardedIPs));
}

void TfmVarnelConfigEdit::ShowError(const std::string &text) {
  TAnswerService::Current().ShowError(this, text);
}

void TfmVarnelConfigEdit::ShowInformation(const std::string &text) {
  TAnswerService::Current().ShowInformation(this, text);
}

void TfmVarnelConfigEdit::keyPressEvent(QKeyEvent *event) {
  // The window has no Enter or Escape key of its own.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfmVarnelConfigEdit::cbProtocolChange() { UpdateProtocolControls(); }

void TfmVarnelConfigEdit::UpdateProtocolControls() {
  const bool https =
      FForm->cbProtocol->currentIndex() >= 0 && UpperAscii(S(FForm->cbProtocol->currentText())) == "HTTPS";
  for (QWidget *control : std::initializer_list<QWidget *>{
           FForm->lbUserName, FForm->ebUserName, FForm->lbPassword, FForm->ebPassword, FForm->lbCertFile,
           FForm->ebCertFile, FForm->lbKeyFile, FForm->ebKeyFile, FForm->lbRootCertFile,
           FForm->ebRootCertFile})
    control->setEnabled(https);
}

void TfmVarnelConfigEdit::AssignConfig(std::unique_ptr<TSysLogSvcConfig> config) {
  FModel->SetConfig(std::move(config));
}

void TfmVarnelConfigEdit::LoadConfigFile(const std::string &fileName) {
  auto config = std::make_unique<TSysLogSvcConfig>();
  // A missing file is no error: the defaults are shown.
  if (!fileName.empty() && std::filesystem::exists(fileName)) {
    try {
      std::ifstream in(fileName, std::ios::binary);
      if (!in)
        throw std::runtime_error("the file cannot be opened");
      config->SetAsJSONString(TUtilities::StreamToString(in));
    } catch (const std::exception &e) {
      ShowError(Format("Error Loding File %s: %s", fileName, e.what()));
    }
  }
  FModel->SetConfig(std::move(config));
}

void TfmVarnelConfigEdit::FillControls() {
  const TSysLogSvcConfig &config = ServiceConfig();
  FForm->ebEndPointIP->setText(Q(config.IP()));
  FForm->neEndPointPort->setValue(config.Port());
  FForm->cbProtocol->setCurrentIndex(FForm->cbProtocol->findText(
      Q(UpperAscii(config.Protocol())), Qt::MatchFixedString | Qt::MatchCaseSensitive));
  FForm->ebUserName->setText(Q(config.UserName()));
  FForm->ebPassword->setText(Q(config.Password()));
  FForm->ebCertFile->setText(Q(config.CertFile()));
  FForm->ebKeyFile->setText(Q(config.KeyFile()));
  FForm->ebRootCertFile->setText(Q(config.RootCertFile()));
  FForm->neQueueCount->setValue(
      static_cast<int>(std::min<uint32_t>(config.OutboundQueueCountThreshold(), INT32_MAX)));
  FForm->neQueueTimeout->setValue(
      static_cast<int>(std::min<uint32_t>(config.OutboundQueueSecondsThreshold(), INT32_MAX)));
  UpdateProtocolControls();
  FForm->tvSenders->resizeColumnsToContents();
  const int level = FForm->cbLogLevel->findData(QString::number(config.LogLevel()));
  FForm->cbLogLevel->setCurrentIndex(level >= 0 ? level : 0);
}

void TfmVarnelConfigEdit::ebConfigFileButtonClick() {
  TFileChoice choice;
  choice.InitialDir = TrimBlanks(TUtilities::GetFormKey(SettingsSection, "LastSaveFileDir")).empty()
                          ? std::string()
                          : TUtilities::GetFormKey(SettingsSection, "LastSaveFileDir");
  choice.DefaultExt = "json";
  choice.Filter = JsonFilter;
  const auto file = TAnswerService::Current().ChooseOpenFile(this, choice);
  if (!file)
    return;
  FForm->ebConfigFile->setText(Q(*file));
  LoadConfigFile(*file);
  FillControls();
}

bool TfmVarnelConfigEdit::ValidateAndSend(bool send) {
  TSysLogSvcConfig &config = *FModel->Config();
  FForm->neEndPointPort->interpretText();
  FForm->neQueueCount->interpretText();
  FForm->neQueueTimeout->interpretText();
  const std::string ip = S(FForm->ebEndPointIP->text());
  if (IsBlank(ip)) {
    ShowError(Row(TVarnelConfigEditRow::IPMissing));
    return false;
  }
  config.SetIP(ip);
  if (FForm->neEndPointPort->value() == 0) {
    ShowError(Row(TVarnelConfigEditRow::PortMissing));
    return false;
  }
  config.SetPort(static_cast<uint16_t>(FForm->neEndPointPort->value()));
  if (FForm->cbProtocol->currentIndex() < 0) {
    ShowError(Row(TVarnelConfigEditRow::ProtocolMissing));
    return false;
  }
  config.SetProtocol(S(FForm->cbProtocol->currentText()));
  if (UpperAscii(config.Protocol()) != "HTTPS") {
    config.SetUserName("");
    config.SetPassword("");
    config.SetCertFile("");
    config.SetKeyFile("");
    config.SetRootCertFile("");
  } else {
    config.SetUserName(TrimBlanks(S(FForm->ebUserName->text())));
    // The password as typed: blanks may belong to it.
    config.SetPassword(S(FForm->ebPassword->text()));
    config.SetCertFile(TrimBlanks(S(FForm->ebCertFile->text())));
    config.SetKeyFile(TrimBlanks(S(FForm->ebKeyFile->text())));
    config.SetRootCertFile(TrimBlanks(S(FForm->ebRootCertFile->text())));
    const std::pair<bool, TVarnelConfigEditRow> checks[] = {
        {config.UserName().empty(), TVarnelConfigEditRow::UserNameMissing},
        {IsBlank(config.Password()), TVarnelConfigEditRow::PasswordMissing},
        {config.CertFile().empty(), TVarnelConfigEditRow::CertFileMissing},
        {config.KeyFile().empty(), TVarnelConfigEditRow::KeyFileMissing},
        {config.RootCertFile().empty(), TVarnelConfigEditRow::RootCertFileMissing}};
    for (const auto &[missing, row] : checks)
      if (missing) {
        ShowError(Row(row));
        return false;
      }
  }
  const int level = FForm->cbLogLevel->currentIndex();
  config.SetLogLevel(level >= 0 ? FForm->cbLogLevel->itemData(level).toString().toInt() : 0);
  config.SetOutboundQueueCountThreshold(static_cast<uint32_t>(FForm->neQueueCount->value()));
  config.SetOutboundQueueSecondsThreshold(static_cast<uint32_t>(FForm->neQueueTimeout->value()));
  if (!send)
    return true;

  try {
    TEndpointClient client(FHost, FPort, FUserName, FPassword, "Config");
    LogInfo("PUT %s", client.FullURL());
    const TEndpointCall call(this, FLanguageID);
    // Cancelled: logged, and the editor stays open as it was.
    if (!call.Put(client, config.AsJSONString()))
      return false;
    if (client.ResponseCode() == 200) {
      ShowInformation(FormatRow(Row(TVarnelConfigEditRow::Sent).c_str(), client.FullURL()));
      return true;
    }
    ShowInformation(call.FailureText(client));
    return false;
  } catch (const std::exception &e) {
    LogError("Exception Sending Config: %s", std::string(e.what()));
    return false;
  }
}

void TfmVarnelConfigEdit::btnOKClick() {
  try {
    if (!ValidateAndSend(true))
      return;
    if (!FForm->gbFile->isHidden())
      TUtilities::SetFormKey(SettingsSection, "FileName", S(FForm->ebConfigFile->text()));
    accept();
  } catch (const std::exception &e) {
    ShowError(e.what());
  }
}

void TfmVarnelConfigEdit::btnCancelClick() {
  if (TAnswerService::Current().Confirm(this, Row(TVarnelConfigEditRow::CancelConfirm)))
    reject();
}

void TfmVarnelConfigEdit::btnExportClick() {
  try {
    TFileChoice choice;
    const std::string lastDir = TUtilities::GetFormKey(SettingsSection, "LastSaveFileDir");
    if (!IsBlank(lastDir))
      choice.InitialDir = lastDir;
    choice.DefaultExt = "json";
    choice.Filter = JsonFilter;
    const auto file = TAnswerService::Current().ChooseSaveFile(this, choice);
    if (!file || !ValidateAndSend(false))
      return;
    TUtilities::SetFormKey(SettingsSection, "LastSaveFileDir", FolderOf(*file));
    // The file carries the endpoint password (encrypted): owner only.
    atomicfile::WriteFileAtomically(*file, IndentedJsonText(ServiceConfig().ToJSONObject()), 0600);
    TUtilities::SetFormKey(SettingsSection, "FileName", *file);
  } catch (const std::exception &e) {
    ShowError(e.what());
  }
}

int TfmVarnelConfigEdit::FocusedReceiver() const {
  const QModelIndex current = FForm->tvSenders->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TfmVarnelConfigEdit::EditReceiver(int index) {
  TSysLogSvcConfig &config = *FModel->Config();
  TfmReceiverEdit editor(this, index >= 0 ? &config.Receivers()[index] : nullptr, FLanguageID);
  // A clash keeps the receiver editor open with what was typed.
  editor.SetConflictCheck([this, &config, index](const TSyslogReceiver &receiver) -> std::string {
    const TReceiverConflict conflict = FindReceiverConflict(config.Receivers(), receiver, index);
    if (conflict.Kind == TReceiverConflict::TKind::None)
      return {};
    const TSyslogReceiver &other = config.Receivers()[conflict.Index];
    // A new receiver's two messages are fixed English texts.
    if (conflict.Kind == TReceiverConflict::TKind::Name)
      return FormatRow(index < 0 ? "Configuration Name %s is already in use."
                                 : Row(TVarnelConfigEditRow::NameInUse).c_str(),
                       other.Name());
    return FormatRow(index < 0 ? "Receiver %s already has address %s:%d assigned to it."
                               : Row(TVarnelConfigEditRow::AddressInUse).c_str(),
                     other.Name(), other.Host(), static_cast<int>(other.Port()));
  });
  if (editor.ShowModal() != QDialog::Accepted)
    return;
  auto receiver = std::make_unique<TSyslogReceiver>(editor.Receiver());
  if (index < 0) {
    config.AddReceiver(std::move(receiver));
    FModel->ReceiversChanged();
  } else {
    config.Receivers().SetListItem(index, std::move(receiver));
    FModel->ReceiversChanged();
    FForm->tvSenders->setCurrentIndex(FModel->index(index, 0));
  }
}

void TfmVarnelConfigEdit::ppmiNewClick() {
  try {
    EditReceiver(-1);
  } catch (const std::exception &e) {
    ShowError(e.what());
  }
}

void TfmVarnelConfigEdit::ppmiEditClick() {
  try {
    const int index = FocusedReceiver();
    if (index < 0)
      ShowError(Row(TVarnelConfigEditRow::SelectReceiver));
    else
      EditReceiver(index);
  } catch (const std::exception &e) {
    ShowError(e.what());
  }
}

void TfmVarnelConfigEdit::ppmiDeleteClick() {
  try {
    const int index = FocusedReceiver();
    if (index < 0) {
      ShowError(Row(TVarnelConfigEditRow::SelectReceiver));
      return;
    }
    TSysLogSvcConfig &config = *FModel->Config();
    const TSyslogReceiver &receiver = config.Receivers()[index];
    if (!TAnswerService::Current().Confirm(this, FormatRow(Row(TVarnelConfigEditRow::DeleteReceiver).c_str(),
                                                           receiver.Name(), receiver.Host(),
                                                           static_cast<int>(receiver.Port()))))
      return;
    config.DeleteReceiver(index);
    FModel->ReceiversChanged();
  } catch (const std::exception &e) {
    ShowError(e.what());
  }
}
