/*
 * Puts questions to a person through one replaceable service, and turns failures into the text of
 * an error box. Callers reach the service in a single static slot, which is filled with the Qt
 * version on first use. A command run under the failure wrapper has its exception caught, worded
 * in the operator's language and shown through that same slot. The recording version takes the
 * place of the message boxes, choosers and modal loops: it notes each question first, then answers
 * from the front of a queue.
 */
#include "manager/services/AnswerService.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "manager/services/QtText.h"
#include "manager/services/StringTable.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// The slot owns the service and is empty until the first use or after a null replacement, so
// callers other than Replace go through Current(), which fills it.
std::unique_ptr<TAnswerService> &Installed() {
  static std::unique_ptr<TAnswerService> service;
  return service;
}

QMessageBox::StandardButton Box(QWidget *parent, QMessageBox::Icon icon, const std::string &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def) {
  // Title and buttons stay in the platform's words; only the text is ours.
  QMessageBox box(icon, QString(), Q(text), buttons, parent);
  box.setDefaultButton(def);
  box.setObjectName(QStringLiteral("msgBox"));
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Cancelling and accepting without a file both come back as nothing, so a caller has one case to
// test.
std::optional<std::string> FromDialog(QFileDialog &dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return S(dialog.selectedFiles().first());
}

// An empty field leaves the chooser's own default. The proposed name is set last, when the folder
// it belongs to is already in place.
void Prepare(QFileDialog &dialog, const TFileChoice &choice) {
  if (!choice.InitialDir.empty())
    dialog.setDirectory(Q(choice.InitialDir));
  if (!choice.DefaultExt.empty())
    dialog.setDefaultSuffix(Q(choice.DefaultExt));
  if (!choice.Filter.empty())
    dialog.setNameFilter(Q(TQtAnswerService::QtFilter(choice.Filter)));
  if (!choice.FileName.empty())
    dialog.selectFile(Q(choice.FileName));
}

// String-table rows of a file that could not be written: the box, and the
// reasons for the system's errors an operator can act on.
enum TFileWriteRow {
  // Takes the file name and then the reason, which is one of the rows below or the system's own
  // words.
  rowCannotWrite = 464,
  rowPermission = 465,
  rowNoFolder = 466,
  rowDiskFull = 467,
  rowReadOnly = 468,
  rowIsFolder = 469,
  rowNameTooLong = 470,
  rowSystemError = 471,
};

// Expects a language the string table has; FailureText sees to that before calling.
std::string FileWriteReason(int AErrorNumber, const std::string &AFileName, int ALanguageID) {
  auto row = [ALanguageID](int n) { return TStringTable::Row(ALanguageID, n); };
  switch (AErrorNumber) {
  case EACCES:
  case EPERM:
    return row(rowPermission);
  case ENOENT:
  case ENOTDIR: {
    // A folder that is there refuses the name for a reason of its own (a
    // file system such as /proc takes no new files): the system's words.
    std::error_code error;
    std::filesystem::path folder = std::filesystem::path(AFileName).parent_path();
    // A bare name such as "out.json" has an empty parent path, which stands for the current
    // folder.
    if (folder.empty())
      folder = ".";
    // The overload with an error code does not throw: a folder that cannot be examined counts as
    // absent and gets the row below.
    if (std::filesystem::is_directory(folder, error))
      return std::strerror(AErrorNumber);
    return row(rowNoFolder);
  }
  case ENOSPC:
  case EDQUOT:
    return row(rowDiskFull);
  case EROFS:
    return row(rowReadOnly);
  case EISDIR:
    return row(rowIsFolder);
  case ENAMETOOLONG:
    return row(rowNameTooLong);
  default:
    // Errors without a row of their own, EIO for one, are shown by number.
    return FormatRow(row(rowSystemError).c_str(), AErrorNumber);
  }
}

} // namespace

std::string FailureText(const std::exception &AError, int ALanguageID) {
  // The cast needs the exception as it was thrown, so it must be caught and handed on by
  // reference; a copy made as std::exception would lose the file name and error number.
  const auto *file = dynamic_cast<const EFileWriteError *>(&AError);
  if (!file)
    return AError.what();
  const int language = TStringTable::IsLanguage(ALanguageID) ? ALanguageID : TStringTable::FirstLanguage;
  // The log keeps the system's own words.
  LogError(AError.what());
  // For "/none/a.json" with ENOENT and no folder "/none", row 466 becomes the reason and goes into
  // row 464 after the file name.
  return FormatRow(TStringTable::Row(language, rowCannotWrite).c_str(), file->FileName(),
                   FileWriteReason(file->ErrorNumber(), file->FileName(), language));
}

// Exceptions of the command end here and the caller carries on as after a success, so work that
// depends on the command belongs inside it. An empty function also ends in a box, as calling it
// throws std::bad_function_call.
void RunShowingFailure(QWidget *AParent, int ALanguageID, const std::function<void()> &ACommand) {
  try {
    ACommand();
  } catch (const std::exception &e) {
    TAnswerService::Current().ShowError(AParent, FailureText(e, ALanguageID));
  } catch (...) {
    const int language = TStringTable::IsLanguage(ALanguageID) ? ALanguageID : 1;
    TAnswerService::Current().ShowError(AParent, TStringTable::Row(language, UnknownFailureRow));
  }
}

// The reference is good only while the service is installed or the pointer Replace returned for it
// is kept.
TAnswerService &TAnswerService::Current() {
  auto &service = Installed();
  if (!service)
    service = std::make_unique<TQtAnswerService>();
  return *service;
}

std::unique_ptr<TAnswerService> TAnswerService::Replace(std::unique_ptr<TAnswerService> service) {
  // This is null when nothing has asked for a service yet. Handing that null back later is fine,
  // since Current() then makes a Qt service.
  auto previous = std::move(Installed());
  Installed() = std::move(service);
  return previous;
}

// ---- Qt ----

void TQtAnswerService::ShowError(QWidget *parent, const std::string &text) {
  Box(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtAnswerService::ShowInformation(QWidget *parent, const std::string &text) {
  Box(parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool TQtAnswerService::Confirm(QWidget *parent, const std::string &text) {
  // No is the default, so a hasty Enter declines, and whatever ends the box other than Yes counts
  // as False.
  return Box(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

int TQtAnswerService::Ask(QWidget *parent, const std::string &text, const std::vector<std::string> &buttons) {
  QMessageBox box(QMessageBox::Question, QString(), Q(text), QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("msgBox"));
  std::vector<QPushButton *> pushButtons;
  for (size_t i = 0; i < buttons.size(); ++i) {
    // The last button is tested first, so a single button gets the reject role. Three buttons get
    // accept, destructive and reject in that order.
    const QMessageBox::ButtonRole role = i + 1 == buttons.size() ? QMessageBox::RejectRole
                                         : i == 0                ? QMessageBox::AcceptRole
                                                                 : QMessageBox::DestructiveRole;
    pushButtons.push_back(box.addButton(Q(buttons[i]), role));
  }
  // Without buttons there is no index to return, and the box is not shown.
  if (pushButtons.empty())
    return -1;
  box.setDefaultButton(pushButtons.front());
  box.setEscapeButton(pushButtons.back());
  box.exec();
  // The index comes from the order given by the caller, because the platform may arrange the
  // buttons by role. A box closed without a known button counts as the last one.
  const auto chosen = std::find(pushButtons.begin(), pushButtons.end(), box.clickedButton());
  return chosen == pushButtons.end() ? static_cast<int>(buttons.size()) - 1
                                     : static_cast<int>(chosen - pushButtons.begin());
}

std::optional<std::string> TQtAnswerService::ChooseOpenFile(QWidget *parent, const TFileChoice &choice) {
  QFileDialog dialog(parent, Q(choice.Title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  Prepare(dialog, choice);
  return FromDialog(dialog);
}

std::optional<std::string> TQtAnswerService::ChooseSaveFile(QWidget *parent, const TFileChoice &choice) {
  QFileDialog dialog(parent, Q(choice.Title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Unlike the open chooser, this one accepts a name that does not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  Prepare(dialog, choice);
  return FromDialog(dialog);
}

int TQtAnswerService::RunModal(QDialog &dialog) { return dialog.exec(); }

std::string TQtAnswerService::QtFilter(const std::string &filter) {
  // Pairs of "description|patterns"; Qt reads the patterns from the brackets of
  // the description, so a description without them gets them added.
  std::vector<std::string> parts;
  size_t pos = 0;
  while (true) {
    // Splitting always yields at least one part: an empty filter gives one empty part, and a bar
    // at the end gives an empty last one.
    size_t bar = filter.find('|', pos);
    parts.push_back(filter.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
    if (bar == std::string::npos)
      break;
    pos = bar + 1;
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); i += 2) {
    std::string entry = parts[i];
    // An odd last description has no patterns and passes unchanged.
    std::string patterns = i + 1 < parts.size() ? parts[i + 1] : std::string();
    for (char &c : patterns)
      if (c == ';')
        c = ' ';
    // "Text|*.txt;*.log" becomes "Text (*.txt *.log)". A bracket already in the description must
    // hold the patterns, because the part after the bar is then dropped.
    if (entry.find('(') == std::string::npos && !patterns.empty())
      entry += " (" + patterns + ")";
    if (!out.empty())
      out += ";;";
    out += entry;
  }
  return out;
}

// ---- recording ----

void TRecordingAnswerService::ShowError(QWidget *, const std::string &text) {
  Asked.push_back({TKind::Error, text, {}, {}});
}

void TRecordingAnswerService::ShowInformation(QWidget *, const std::string &text) {
  Asked.push_back({TKind::Information, text, {}, {}});
}

bool TRecordingAnswerService::Confirm(QWidget *, const std::string &text) {
  Asked.push_back({TKind::Confirmation, text, {}, {}});
  if (ConfirmAnswers.empty())
    return false;
  bool answer = ConfirmAnswers.front();
  ConfirmAnswers.pop_front();
  return answer;
}

int TRecordingAnswerService::Ask(QWidget *, const std::string &text,
                                 const std::vector<std::string> &buttons) {
  Asked.push_back({TKind::Question, text, {}, buttons});
  if (AskAnswers.empty())
    return static_cast<int>(buttons.size()) - 1;
  // The scripted index is returned as it stands, without a check against the number of buttons.
  const int answer = AskAnswers.front();
  AskAnswers.pop_front();
  return answer;
}

std::optional<std::string> TRecordingAnswerService::ChooseOpenFile(QWidget *, const TFileChoice &choice) {
  Asked.push_back({TKind::OpenFile, choice.Title, choice, {}});
  // A scripted std::nullopt also plays a cancelled chooser, which lets a test cancel one and
  // answer the next.
  if (FileAnswers.empty())
    return std::nullopt;
  auto answer = FileAnswers.front();
  FileAnswers.pop_front();
  return answer;
}

std::optional<std::string> TRecordingAnswerService::ChooseSaveFile(QWidget *, const TFileChoice &choice) {
  Asked.push_back({TKind::SaveFile, choice.Title, choice, {}});
  if (FileAnswers.empty())
    return std::nullopt;
  auto answer = FileAnswers.front();
  FileAnswers.pop_front();
  return answer;
}

int TRecordingAnswerService::RunModal(QDialog &dialog) {
  Asked.push_back({TKind::Modal, S(dialog.objectName()), {}, {}});
  if (ModalScripts.empty())
    return QDialog::Rejected;
  // The script leaves the queue before it runs, so a dialog it opens in turn takes the following
  // script.
  auto script = std::move(ModalScripts.front());
  ModalScripts.pop_front();
  // A script that neither accepts nor rejects the dialog must read as rejected, even if the dialog
  // was accepted in an earlier run.
  dialog.setResult(QDialog::Rejected);
  script(dialog);
  return dialog.result();
}

std::vector<std::string> TRecordingAnswerService::Texts(TKind kind) const {
  std::vector<std::string> out;
  for (const auto &asked : Asked)
    if (asked.Kind == kind)
      out.push_back(asked.Text);
  return out;
}

TScopedRecordingAnswers::TScopedRecordingAnswers() {
  auto service = std::make_unique<TRecordingAnswerService>();
  // The plain pointer is taken before the move; from then on the slot owns the service.
  FService = service.get();
  FPrevious = TAnswerService::Replace(std::move(service));
}

// Nested scopes must end in reverse order, as each puts back the service it found. The recording
// service is destroyed here, with its records.
TScopedRecordingAnswers::~TScopedRecordingAnswers() { TAnswerService::Replace(std::move(FPrevious)); }
