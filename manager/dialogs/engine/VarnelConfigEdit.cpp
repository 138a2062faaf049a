/*
 * Edits the engine's configuration, read either from the running engine or from a JSON file. The
 * grid model owns the one working configuration: FillControls copies it into the controls,
 * ValidateAndSend checks the controls and writes them back, and the receiver commands change its
 * list directly. OK sends the result to the engine, while Export runs the same checks and writes a
 * file instead. Entries() takes a snapshot of everything shown, by which Cancel decides whether to
 * ask before discarding. The constructor must put a configuration into the model before any of
 * this runs.
 */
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
#include "manager/services/FileFilter.h"
#include "manager/services/JsonUtils.h"
#include "manager/services/PasswordCipher.h"
#include "manager/services/StringTable.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "foundation/platform/AtomicFile.h"
#include "foundation/platform/TextCodec.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// "/tmp/a.json" gives "/tmp"; a bare file name gives an empty text.
std::string FolderOf(const std::string &fileName) {
  return std::filesystem::path(fileName).parent_path().string();
}

// The same settings and receivers.
bool SameConfig(const TSysLogSvcConfig &a, const TSysLogSvcConfig &b) {
  // Both forms of the password are compared: where the plain one is empty because it could not be
  // read, only the stored form tells two passwords apart.
  return a.IP() == b.IP() && a.Port() == b.Port() && a.Protocol() == b.Protocol() &&
         a.UserName() == b.UserName() && a.Password() == b.Password() &&
         a.UnreadPassword() == b.UnreadPassword() && a.CertFile() == b.CertFile() &&
         a.KeyFile() == b.KeyFile() && a.RootCertFile() == b.RootCertFile() && a.LogLevel() == b.LogLevel() &&
         a.OutboundQueueCountThreshold() == b.OutboundQueueCountThreshold() &&
         a.OutboundQueueSecondsThreshold() == b.OutboundQueueSecondsThreshold() &&
         TSyslogReceiverList::AreEqual(a.Receivers(), b.Receivers());
}

} // namespace

// With fromServer set, this throws when no configuration can be had: TRequestCancelled if the
// operator cancelled the request, a runtime_error with the reason otherwise. Callers must be ready
// for either. A file that cannot be read is reported by LoadConfigFile instead, and the editor
// still opens.
TfmVarnelConfigEdit::TfmVarnelConfigEdit(QWidget *owner, bool fromServer, const std::string &endpoint,
                                         const std::string &userName, const std::string &password,
                                         uint16_t port, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::VarnelConfigEdit>()),
      FModel(new TReceiverGridModel(this)), FHost(endpoint), FPort(port), FUserName(userName),
      FPassword(password) {
  setObjectName(QStringLiteral("fmVarnelConfigEdit"));
  SetUpForm(*FForm);
  btnExport = AddBarButton(QStringLiteral("Export"), QStringLiteral("btnExport"));
  setTabOrder(FForm->tvSenders, btnExport);
  setTabOrder(btnExport, btnOK());
  setTabOrder(btnOK(), btnCancel());
  // Each item carries its level as text. FillControls finds the item by it and ValidateAndSend
  // turns it back into a number, so the visible captions can be translated freely.
  for (int level = 0; level <= 5; ++level)
    FForm->cbLogLevel->setItemData(level, QString::number(level));
  FForm->tvSenders->setModel(FModel);
  FForm->tvSenders->verticalHeader()->hide();
  FForm->tvSenders->horizontalHeader()->setStretchLastSection(true);
  // Every change of the receivers (a file, New, Edit, Delete) sizes the columns
  // to their widest cell again, so a name, host or port is never cut.
  connect(FModel, &QAbstractItemModel::modelReset, FForm->tvSenders, &QTableView::resizeColumnsToContents);

  UseLanguage(languageId);

  connect(btnExport, &QPushButton::clicked, this, &TfmVarnelConfigEdit::btnExportClick);
  connect(FForm->btnConfigFile, &QToolButton::clicked, this, &TfmVarnelConfigEdit::ebConfigFileButtonClick);
  connect(FForm->cbProtocol, &QComboBox::currentIndexChanged, this, &TfmVarnelConfigEdit::cbProtocolChange);
  connect(FForm->ppmiNew, &QAction::triggered, this, &TfmVarnelConfigEdit::ppmiNewClick);
  connect(FForm->ppmiEdit, &QAction::triggered, this, &TfmVarnelConfigEdit::ppmiEditClick);
  connect(FForm->ppmiDelete, &QAction::triggered, this, &TfmVarnelConfigEdit::ppmiDeleteClick);
  connect(FForm->tvSenders, &QTableView::doubleClicked, this, &TfmVarnelConfigEdit::ppmiEditClick);

  if (fromServer) {
    // Hiding the group also records the source: ValidateAndApply remembers a file name only while
    // the group is not hidden.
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
    // The parser's message alone would not say where the text came from, so its exception is
    // thrown again with the endpoint's URL.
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
    // The name stored by the last export or accepted edit; when nothing is stored, LoadConfigFile
    // gets an empty name and the defaults are shown.
    FForm->ebConfigFile->setText(Q(TUtilities::GetFormKey(SettingsSection, "FileName")));
    LoadConfigFile(S(FForm->ebConfigFile->text()));
  }
  // Both branches have set a configuration by now, which FillControls needs because it
  // dereferences the model's pointer.
  FillControls();
}

TfmVarnelConfigEdit::~TfmVarnelConfigEdit() = default;

// Refers to the model's own object: the reference ends when another file is loaded or the editor
// is destroyed.
const TSysLogSvcConfig &TfmVarnelConfigEdit::ServiceConfig() const { return *FModel->Config(); }

void TfmVarnelConfigEdit::Localize() {
  // The address is that of the endpoint being talked to, not the one entered in the controls, so
  // the title stays the same while those are edited.
  setWindowTitle(Q(Format("%s %s:%d", Row(TVarnelConfigEditRow::Caption), FHost, static_cast<int>(FPort))));
  const std::pair<QObject *, TVarnelConfigEditRow> captions[] = {
      {btnOK(), TVarnelConfigEditRow::OK},
      {btnCancel(), TVarnelConfigEditRow::Cancel},
      {FForm->gbSenders, TVarnelConfigEditRow::Caption},
      {btnExport, TVarnelConfigEditRow::Export},
      {FForm->ppmiNew, TVarnelConfigEditRow::New},
      {FForm->ppmiEdit, TVarnelConfigEditRow::Edit},
      {FForm->ppmiDelete, TVarnelConfigEditRow::Delete},
      {FForm->gbFile, TVarnelConfigEditRow::File},
      {FForm->gbControl, TVarnelConfigEditRow::Control},
      {FForm->lbLogLevel, TVarnelConfigEditRow::LogLevel},
      {FForm->lbEndPointPort, TVarnelConfigEditRow::Port},
      {FForm->lbProtocol, TVarnelConfigEditRow::Protocol},
      {FForm->lbUserName, TVarnelConfigEditRow::UserName},
      {FForm->lbPassword, TVarnelConfigEditRow::Password},
      {FForm->lbCertFile, TVarnelConfigEditRow::CertFile},
      {FForm->lbKeyFile, TVarnelConfigEditRow::KeyFile},
      {FForm->lbRootCertFile, TVarnelConfigEditRow::RootCertFile},
      {FForm->lbQueueCount, TVarnelConfigEditRow::QueueCount},
      {FForm->lbQueueTimeout, TVarnelConfigEditRow::QueueTimeout},
  };
  for (const auto &[control, row] : captions)
    SetCaption(control, row, TEmptyRow::Plain);
  // The captions of the levels lie in consecutive rows, so level 3 takes the row LogLevelNone + 3.
  for (int level = 0; level <= 5; ++level)
    FForm->cbLogLevel->setItemText(level,
                                   Q(Row(static_cast<int>(TVarnelConfigEditRow::LogLevelNone) + level)));
  // The captions must stand in the order of TColumn, since the model looks them up by column
  // number.
  FModel->SetCaptions({Row(TVarnelConfigEditRow::Name), Row(TVarnelConfigEditRow::Host),
                       Row(TVarnelConfigEditRow::Port), Row(TVarnelConfigEditRow::Protocol),
                       Row(TVarnelConfigEditRow::Delimiter), Row(TVarnelConfigEditRow::ForwardHeader),
                       Row(TVarnelConfigEditRow::Persistent), Row(TVarnelConfigEditRow::NoDelim)},
                      Row(TVarnelConfigEditRow::ForwardedIPs));
}

bool TfmVarnelConfigEdit::FormKeyDown(QKeyEvent *event) {
  // Enter and Escape reach no button; the base swallows them.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
    return false;
  return TfmBaseModalForm::FormKeyDown(event);
}

void TfmVarnelConfigEdit::cbProtocolChange() { UpdateProtocolControls(); }

void TfmVarnelConfigEdit::UpdateProtocolControls() {
  // Credentials and certificate files are used with HTTPS only. Disabling the fields keeps their
  // text, so switching the protocol back and forth loses nothing that was typed.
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
  // Starts from a configuration with defaults, so that the model receives one on each path: no
  // name, no file, or a file that fails to load.
  auto config = std::make_unique<TSysLogSvcConfig>();
  // A missing file is no error: the defaults are shown.
  if (!fileName.empty() && std::filesystem::exists(fileName)) {
    try {
      // Opened as binary so that DecodeJsonText receives the file's bytes unchanged.
      std::ifstream in(fileName, std::ios::binary);
      if (!in)
        throw std::runtime_error("the file cannot be opened");
      config->SetAsJSONString(DecodeJsonText(std::string(std::istreambuf_iterator<char>(in), {})));
    } catch (const std::exception &e) {
      ErrorText(Format("Error Loding File %s: %s", fileName, e.what()));
    }
  }
  // Reached after a failed load too, since the rest of the editor relies on the model holding a
  // configuration.
  FModel->SetConfig(std::move(config));
}

// Runs after each load, from the engine or from a file, and ends with a new snapshot, so that
// freshly loaded values do not count as changes.
void TfmVarnelConfigEdit::FillControls() {
  const TSysLogSvcConfig &config = ServiceConfig();
  FForm->ebEndPointIP->setText(Q(config.IP()));
  FForm->neEndPointPort->setValue(config.Port());
  // The search minds case, hence the conversion: a stored "https" finds the item "HTTPS". A
  // protocol the list does not offer leaves it without a selection, which ValidateAndSend refuses.
  FForm->cbProtocol->setCurrentIndex(FForm->cbProtocol->findText(
      Q(UpperAscii(config.Protocol())), Qt::MatchFixedString | Qt::MatchCaseSensitive));
  FForm->ebUserName->setText(Q(config.UserName()));
  FForm->ebPassword->setText(Q(config.Password()));
  FForm->ebCertFile->setText(Q(config.CertFile()));
  FForm->ebKeyFile->setText(Q(config.KeyFile()));
  FForm->ebRootCertFile->setText(Q(config.RootCertFile()));
  // The spin box holds an int. Without the limit, a threshold of 3000000000 would turn into a
  // negative number; with it, 2147483647 is shown.
  FForm->neQueueCount->setValue(
      static_cast<int>(std::min<uint32_t>(config.OutboundQueueCountThreshold(), INT32_MAX)));
  FForm->neQueueTimeout->setValue(
      static_cast<int>(std::min<uint32_t>(config.OutboundQueueSecondsThreshold(), INT32_MAX)));
  UpdateProtocolControls();
  FForm->tvSenders->resizeColumnsToContents();
  const int level = FForm->cbLogLevel->findData(QString::number(config.LogLevel()));
  // A level outside the list is shown as the first item.
  FForm->cbLogLevel->setCurrentIndex(level >= 0 ? level : 0);
  // Must come after all controls are filled: taken earlier, the snapshot would differ from the
  // screen and Cancel would ask although nothing was edited.
  FShownEntries = Entries();
  // A password kept as it is stored, since it could not be read: the operator
  // of an HTTPS endpoint hears why the field is empty (before the editor shows,
  // over its owner).
  if (!config.UnreadPassword().empty() && UpperAscii(config.Protocol()) == "HTTPS") {
    std::string plain;
    // Decrypted once more only for the result code, which the message explains; the plain text is
    // not used.
    const int rc = DecryptPassword(config.UnreadPassword(), plain);
    TAnswerService::Current().ShowError(isVisible() ? this : parentWidget(),
                                        UnreadPasswordText(LanguageID(), rc));
  }
}

// Joins all that the operator can change into one text. It is only compared with FShownEntries and
// never parsed, so a new input control must be added here or Cancel will not notice changes to it.
std::string TfmVarnelConfigEdit::Entries() const {
  const Ui::VarnelConfigEdit &f = *FForm;
  QStringList entries;
  for (const QLineEdit *edit : {f.ebConfigFile, f.ebEndPointIP, f.ebUserName, f.ebPassword, f.ebCertFile,
                                f.ebKeyFile, f.ebRootCertFile})
    entries << edit->text();
  // The text, so that digits typed but not yet taken count too.
  for (const QSpinBox *number : {static_cast<QSpinBox *>(f.neEndPointPort), f.neQueueCount, f.neQueueTimeout})
    entries << number->text();
  entries << QString::number(f.cbProtocol->currentIndex()) << QString::number(f.cbLogLevel->currentIndex());
  // The separator keeps neighbouring fields apart: "ab" and "c" must not read the same as "a" and
  // "bc". The receivers follow as JSON, so adding, editing or deleting one counts as a change as
  // well.
  return S(entries.join(QChar(0x1F))) + '\x1E' + FModel->Config()->Receivers().AsJSONArrayString();
}

void TfmVarnelConfigEdit::ebConfigFileButtonClick() {
  TFileChoice choice;
  // Export stores this folder, so opening a file starts where the last one was saved.
  choice.InitialDir = TrimBlanks(TUtilities::GetFormKey(SettingsSection, "LastSaveFileDir")).empty()
                          ? std::string()
                          : TUtilities::GetFormKey(SettingsSection, "LastSaveFileDir");
  choice.DefaultExt = "json";
  choice.Filter = FileFilter(LanguageID(), JsonFilter);
  const auto file = TAnswerService::Current().ChooseOpenFile(this, choice);
  if (!file)
    return;
  FForm->ebConfigFile->setText(Q(*file));
  // Replaces the whole working configuration, receivers included; FillControls then brings the
  // controls in line with it.
  LoadConfigFile(*file);
  FillControls();
}

// Writes each value into the working configuration once it has passed, and stops at the first
// failure with a message. A refusal further down therefore leaves earlier values set; the controls
// keep what was typed, and the next attempt writes them all again. With send false, it ends after
// the checks.
bool TfmVarnelConfigEdit::ValidateAndSend(bool send) {
  TSysLogSvcConfig &config = *FModel->Config();
  // Digits still being typed are taken over first, so that the values read below are those on
  // screen.
  FForm->neEndPointPort->interpretText();
  FForm->neQueueCount->interpretText();
  FForm->neQueueTimeout->interpretText();
  const std::string ip = S(FForm->ebEndPointIP->text());
  if (IsBlank(ip)) {
    ErrorBox(TVarnelConfigEditRow::IPMissing, "");
    return false;
  }
  if (!CheckHostForm(TrimBlanks(ip)))
    return false;
  config.SetIP(ip);
  // Tested before PortEntry so that zero is reported as a missing port.
  if (FForm->neEndPointPort->value() == 0) {
    ErrorBox(TVarnelConfigEditRow::PortMissing, "");
    return false;
  }
  const std::optional<uint16_t> port = PortEntry(*FForm->neEndPointPort);
  if (!port)
    return false;
  config.SetPort(*port);
  if (FForm->cbProtocol->currentIndex() < 0) {
    ErrorBox(TVarnelConfigEditRow::ProtocolMissing, "");
    return false;
  }
  config.SetProtocol(S(FForm->cbProtocol->currentText()));
  // Other protocols do not use these settings, so whatever is left in the disabled fields is not
  // sent or exported.
  if (UpperAscii(config.Protocol()) != "HTTPS") {
    config.SetUserName("");
    config.SetPassword("");
    config.SetCertFile("");
    config.SetKeyFile("");
    config.SetRootCertFile("");
  } else {
    config.SetUserName(TrimBlanks(S(FForm->ebUserName->text())));
    // The password as typed: blanks may belong to it. A stored password that
    // could not be read stays as it is stored until the operator types another.
    const std::string password = S(FForm->ebPassword->text());
    // Three cases: a typed password replaces the stored one; an empty field beside an unread
    // password changes nothing; an empty field without one sets an empty password, which the
    // checks below refuse.
    if (!password.empty() || config.UnreadPassword().empty())
      config.SetPassword(password);
    config.SetCertFile(TrimBlanks(S(FForm->ebCertFile->text())));
    config.SetKeyFile(TrimBlanks(S(FForm->ebKeyFile->text())));
    config.SetRootCertFile(TrimBlanks(S(FForm->ebRootCertFile->text())));
    // Reads the values just set, so it has to follow the setters. Of several missing entries, only
    // the first in this order is reported.
    const std::pair<bool, TVarnelConfigEditRow> checks[] = {
        {config.UserName().empty(), TVarnelConfigEditRow::UserNameMissing},
        {IsBlank(config.Password()) && config.UnreadPassword().empty(),
         TVarnelConfigEditRow::PasswordMissing},
        {config.CertFile().empty(), TVarnelConfigEditRow::CertFileMissing},
        {config.KeyFile().empty(), TVarnelConfigEditRow::KeyFileMissing},
        {config.RootCertFile().empty(), TVarnelConfigEditRow::RootCertFileMissing}};
    for (const auto &[missing, row] : checks)
      if (missing) {
        ErrorBox(row, "");
        return false;
      }
    // A typed password that cannot be encrypted would go out empty: refused.
    std::string cipher;
    // A trial run: the cipher text is dropped, and only the result code decides.
    if (!IsBlank(config.Password()))
      if (const int rc = EncryptPassword(config.Password(), cipher); rc != 0) {
        ErrorText(UnencryptedPasswordText(LanguageID(), rc));
        return false;
      }
  }
  const int level = FForm->cbLogLevel->currentIndex();
  config.SetLogLevel(level >= 0 ? FForm->cbLogLevel->itemData(level).toString().toInt() : 0);
  config.SetOutboundQueueCountThreshold(static_cast<uint32_t>(FForm->neQueueCount->value()));
  config.SetOutboundQueueSecondsThreshold(static_cast<uint32_t>(FForm->neQueueTimeout->value()));
  // Export stops here, with the checked values in the working configuration and the engine left
  // alone.
  if (!send)
    return true;

  try {
    // The request goes to the address the editor was opened with. The address and port in the
    // controls belong to the new configuration: an engine reached on port 8080 is still contacted
    // there when 9090 has been entered.
    TEndpointClient client(FHost, FPort, FUserName, FPassword, "Config");
    LogInfo("PUT %s", client.FullURL());
    const TEndpointCall call(this, LanguageID());
    // Cancelled: the engine may have the configuration all the same.
    if (!call.Put(client, config.AsJSONString()))
      return HeldAsSent(config);
    if (client.ResponseCode() == 200) {
      InformationText(FormatRow(Row(TVarnelConfigEditRow::Sent).c_str(), client.FullURL()));
      return true;
    }
    // Any answer but 200 leaves the editor open, so the operator can correct the entries or try
    // again.
    InformationText(call.FailureText(client));
    return false;
  } catch (const std::exception &e) {
    LogError("Exception Sending Config: %s", std::string(e.what()));
    return false;
  }
}

bool TfmVarnelConfigEdit::ValidateAndApply() {
  if (!ValidateAndSend(true))
    return false;
  // isHidden tells whether the group itself was hidden by the constructor; isVisible would also
  // depend on whether the window is on screen.
  if (!FForm->gbFile->isHidden())
    TUtilities::SetFormKey(SettingsSection, "FileName", S(FForm->ebConfigFile->text()));
  return true;
}

// Settles a cancelled PUT, whose outcome is unknown, by reading the engine's configuration back
// and comparing it with the one sent. Only an equal one counts as sent and closes the editor; one
// that differs, or cannot be read, gets its own message and keeps the editor open.
bool TfmVarnelConfigEdit::HeldAsSent(const TSysLogSvcConfig &sent) {
  TEndpointClient client(FHost, FPort, FUserName, FPassword, "Config");
  const std::string url = client.FullURL();
  LogInfo("Reading the configuration back from %s", url);
  const std::optional<std::string> body =
      TEndpointCall(this, LanguageID()).Run(client, TEndpointClient::TVerb::Get, [](TEndpointClient &c) {
        return TEndpointCall::GetThroughRestart(c);
      });
  std::unique_ptr<TSysLogSvcConfig> held;
  // The body is missing when this request was cancelled too; a failed status or a blank text
  // proves nothing either, so held stays empty.
  if (body && client.ResponseCode() == 200 && !IsBlank(*body)) {
    try {
      held = TSysLogSvcConfig::GetFromJSONString(*body);
    } catch (const std::exception &e) {
      LogError("The configuration read back from %s is not valid: %s", url, std::string(e.what()));
    }
  }
  // Covers a failed read, a text that did not parse and a parser that returned nothing.
  if (!held) {
    InformationText(FormatRow(Row(TVarnelConfigEditRow::NotReadBack).c_str(), url));
    return false;
  }
  if (!SameConfig(*held, sent)) {
    InformationText(FormatRow(Row(TVarnelConfigEditRow::NotHeldAsSent).c_str(), url));
    return false;
  }
  InformationText(FormatRow(Row(TVarnelConfigEditRow::Sent).c_str(), url));
  return true;
}

void TfmVarnelConfigEdit::reject() {
  // The comparison comes first, so an editor without changes closes without a question.
  if (Entries() == FShownEntries || ConfirmText(Row(TVarnelConfigEditRow::CancelConfirm)))
    TfmBaseModalForm::reject();
}

void TfmVarnelConfigEdit::btnExportClick() {
  try {
    TFileChoice choice;
    const std::string lastDir = TUtilities::GetFormKey(SettingsSection, "LastSaveFileDir");
    if (!IsBlank(lastDir))
      choice.InitialDir = lastDir;
    choice.DefaultExt = "json";
    choice.Filter = FileFilter(LanguageID(), JsonFilter);
    const auto file = TAnswerService::Current().ChooseSaveFile(this, choice);
    // The file is chosen before the entries are checked. If either step fails, nothing is written
    // and the remembered folder stays the same.
    if (!file || !ValidateAndSend(false))
      return;
    // Stored before the write, so the next dialog starts in this folder even if writing fails.
    TUtilities::SetFormKey(SettingsSection, "LastSaveFileDir", FolderOf(*file));
    // The file carries the endpoint password (encrypted): owner only.
    atomicfile::WriteFileAtomically(*file, IndentedJsonText(ServiceConfig().ToJSONObject()), 0600);
    // Reached only when the write did not throw, so the name loaded at the next start is that of a
    // file that was really written.
    TUtilities::SetFormKey(SettingsSection, "FileName", *file);
  } catch (const std::exception &e) {
    ErrorText(FailureText(e, LanguageID()));
  }
}

// Gives the row of the current cell, which is also the receiver's index in the list, or -1 when
// there is none.
int TfmVarnelConfigEdit::FocusedReceiver() const {
  const QModelIndex current = FForm->tvSenders->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// An index of -1 creates a receiver, any other edits the one at that place. The editor works on a
// copy, so the list changes only after it was accepted.
void TfmVarnelConfigEdit::EditReceiver(int index) {
  TSysLogSvcConfig &config = *FModel->Config();
  TfmReceiverEdit editor(this, index >= 0 ? &config.Receivers()[index] : nullptr, LanguageID());
  // A clash keeps the receiver editor open with what was typed.
  editor.SetConflictCheck([this, &config, index](const TSyslogReceiver &receiver) -> std::string {
    // The index is passed on as the entry to skip: an edited receiver would otherwise clash with
    // its own stored name. For a new one, -1 skips nothing.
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
  // A copy on the heap, because the editor and its receiver end with this method while the list
  // takes ownership.
  auto receiver = std::make_unique<TSyslogReceiver>(editor.Receiver());
  if (index < 0) {
    config.AddReceiver(std::move(receiver));
    FModel->ReceiversChanged();
  } else {
    config.Receivers().SetListItem(index, std::move(receiver));
    FModel->ReceiversChanged();
    // The reset dropped the current cell; setting it again lets the next Edit or Delete act on the
    // same receiver.
    FForm->tvSenders->setCurrentIndex(FModel->index(index, 0));
  }
}

void TfmVarnelConfigEdit::ppmiNewClick() {
  // Exceptions end here, as in the other menu commands, because Qt does not support throwing
  // through its signal and slot calls.
  try {
    EditReceiver(-1);
  } catch (const std::exception &e) {
    ErrorText(e.what());
  }
}

void TfmVarnelConfigEdit::ppmiEditClick() {
  try {
    // A double click on the table comes here as well as the menu.
    const int index = FocusedReceiver();
    if (index < 0)
      ErrorBox(TVarnelConfigEditRow::SelectReceiver, "");
    else
      EditReceiver(index);
  } catch (const std::exception &e) {
    ErrorText(e.what());
  }
}

void TfmVarnelConfigEdit::ppmiDeleteClick() {
  try {
    const int index = FocusedReceiver();
    if (index < 0) {
      ErrorBox(TVarnelConfigEditRow::SelectReceiver, "");
      return;
    }
    TSysLogSvcConfig &config = *FModel->Config();
    const TSyslogReceiver &receiver = config.Receivers()[index];
    // The receiver is named in the question while it still exists; the reference must not be used
    // after DeleteReceiver.
    if (!ConfirmText(FormatRow(Row(TVarnelConfigEditRow::DeleteReceiver).c_str(), receiver.Name(),
                               receiver.Host(), static_cast<int>(receiver.Port()))))
      return;
    config.DeleteReceiver(index);
    // The reset leaves no current row, so another Delete needs a new choice and cannot hit the
    // receiver that moved up.
    FModel->ReceiversChanged();
  } catch (const std::exception &e) {
    ErrorText(e.what());
  }
}
