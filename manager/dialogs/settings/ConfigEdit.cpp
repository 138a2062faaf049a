#include "manager/dialogs/settings/ConfigEdit.h"
#include "foundation/AsciiText.h"
#include "manager/services/QtText.h"

#include "ui_ConfigEdit.h"

#include "manager/services/AnswerService.h"
#include "manager/services/EndPointClient.h"
#include "manager/services/MyConfig.h"
#include "manager/services/PasswordCipher.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"

#include <filesystem>

namespace {

bool IsHttps(const QString &protocol) { return protocol.toUpper() == QStringLiteral("HTTPS"); }

} // namespace

TfmConfigEdit::TfmConfigEdit(QWidget *owner, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmConfigEdit>()) {
  setObjectName(QStringLiteral("fmConfigEdit"));
  SetUpForm(*FForm);
  UseLanguage(languageId);

  FForm->ebConfigFile->setText(Q(ConfigFilePath()));
  std::error_code error;
  if (std::filesystem::exists(ConfigFilePath(), error)) {
    TQuestroConfig config;
    config.LoadConfig();
    ShowConfig(config);
    // A password kept as it is stored, since it could not be read: the
    // operator who uses one hears why the field is empty.
    FUnreadPassword = config.UnreadPassword;
    if (!FUnreadPassword.empty() && IsHttps(Q(config.Protocol)))
      TAnswerService::Current().ShowError(owner,
                                          UnreadPasswordText(LanguageID(), config.UnreadPasswordResult));
  } else {
    // First run: the settings the record starts with, which OK saves.
    FForm->lbFileWarning->setVisible(true);
    ShowConfig(TQuestroConfig());
  }
  cbProtocolChange();
  connect(FForm->cbProtocol, &QComboBox::currentIndexChanged, this, &TfmConfigEdit::cbProtocolChange);
}

TfmConfigEdit::~TfmConfigEdit() = default;

void TfmConfigEdit::Localize() {
  const auto how = TEmptyRow::Plain;
  SetCaption(this, TConfigEditRow::Caption, how);
  SetCaption(gbModal(), TConfigEditRow::Box, how);
  SetCaption(btnOK(), TConfigEditRow::OK, how);
  SetCaption(btnCancel(), TConfigEditRow::Cancel, how);
  SetCaption(FForm->lbConfigFile, TConfigEditRow::FileName, how);
  SetCaption(FForm->lbFileWarning, TConfigEditRow::FileWarning, how);
  SetCaption(FForm->lbLogLeve, TConfigEditRow::LogLevel, how);
  for (int level = 0; level < FForm->cbLogLevel->count(); ++level)
    FForm->cbLogLevel->setItemText(level, Q(Row(static_cast<int>(TConfigEditRow::LevelNone) + level)));
  SetCaption(FForm->lbEndPointIP, TConfigEditRow::EndPoint, how);
  SetCaption(FForm->lbEndPointPort, TConfigEditRow::Port, how);
  SetCaption(FForm->lbEndPointProtocol, TConfigEditRow::Protocol, how);
  SetCaption(FForm->lbUserName, TConfigEditRow::UserName, how);
  SetCaption(FForm->lbPassword, TConfigEditRow::Password, how);
  SetCaption(FForm->ckbQuerySvcOnStartup, TConfigEditRow::QueryOnStartup, how);
}

void TfmConfigEdit::ShowConfig(const TQuestroConfig &config) {
  FForm->ebEndPointIP->setText(Q(config.IP));
  FForm->neEndPointPort->setValue(config.Port);
  const bool knownLevel = config.LogLevel >= 0 && config.LogLevel < FForm->cbLogLevel->count();
  FForm->cbLogLevel->setCurrentIndex(knownLevel ? config.LogLevel : -1);
  const QString protocol = Q(config.Protocol).toUpper();
  FForm->cbProtocol->setCurrentIndex(FForm->cbProtocol->findText(protocol, Qt::MatchExactly));
  if (IsHttps(protocol)) {
    FForm->ebUserName->setText(Q(config.UserName));
    FForm->ebPassword->setText(Q(config.Password));
  }
  FForm->ckbQuerySvcOnStartup->setChecked(config.QueryServiceOnStartup);
}

void TfmConfigEdit::cbProtocolChange() {
  const bool https = FForm->cbProtocol->currentIndex() >= 0 && IsHttps(FForm->cbProtocol->currentText());
  for (QWidget *control :
       {static_cast<QWidget *>(FForm->lbUserName), static_cast<QWidget *>(FForm->ebUserName),
        static_cast<QWidget *>(FForm->lbPassword), static_cast<QWidget *>(FForm->ebPassword)})
    control->setEnabled(https);
}

bool TfmConfigEdit::ValidateAndApply() {
  // Enter reaches the form before the port edit has taken what was typed.
  FForm->neEndPointPort->interpretText();
  // The manager would send every request to a port other than the one typed.
  const std::optional<uint16_t> port = PortEntry(*FForm->neEndPointPort);
  if (!port)
    return false;
  if (!CheckHostForm(TEndpointClient::HostOf(TrimBlanks(S(FForm->ebEndPointIP->text())))))
    return false;
  TQuestroConfig config;
  config.IP = TrimBlanks(S(FForm->ebEndPointIP->text()));
  config.Port = *port;
  config.Protocol = FForm->cbProtocol->currentIndex() >= 0 ? S(FForm->cbProtocol->currentText()) : "";
  if (IsHttps(Q(config.Protocol))) {
    config.UserName = S(FForm->ebUserName->text());
    config.Password = S(FForm->ebPassword->text());
    // A stored password that could not be read stays as it is stored until the
    // operator types another.
    if (config.Password.empty())
      config.UnreadPassword = FUnreadPassword;
    // A typed password that cannot be encrypted is stored neither in clear
    // text nor empty: the dialog stays open with it.
    std::string cipher;
    if (!IsBlank(config.Password))
      if (const int rc = EncryptPassword(config.Password, cipher); rc != 0) {
        ErrorText(UnencryptedPasswordText(LanguageID(), rc));
        return false;
      }
  } else {
    config.UserName.clear();
    config.Password.clear();
  }
  // Without a language the row is empty; the question still needs its text.
  if (!ConfirmText(RowOr(TConfigEditRow::SaveToFile, "Save To File")))
    return false;
  config.LogLevel = FForm->cbLogLevel->currentIndex();
  config.QueryServiceOnStartup = FForm->ckbQuerySvcOnStartup->isChecked();
  config.SaveConfig();
  FUnreadPassword = config.UnreadPassword;
  FForm->lbFileWarning->setVisible(false);
  return true;
}
