#pragma once
// Everything the manager asks a person: error, information and confirmation
// boxes, the open and save file choosers, and running a dialog modally. Windows
// and dialogs ask through TAnswerService::Current(), so tests replace the service
// with TRecordingAnswerService, read the texts shown and script the answers
// without native modal loops.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

struct TFileChoice {
  std::string Title;
  std::string InitialDir; // empty: the chooser's own default
  std::string DefaultExt; // without the dot, e.g. "json"
  std::string Filter;     // "Json Files (*.json)|*.json|All Files (*.*)|*.*"
  std::string FileName;   // proposed name
};

class TAnswerService {
public:
  virtual ~TAnswerService() = default;

  // Error icon and OK / information icon and OK.
  virtual void ShowError(QWidget *parent, const std::string &text) = 0;
  virtual void ShowInformation(QWidget *parent, const std::string &text) = 0;
  // Question icon with Yes and No; True for Yes.
  virtual bool Confirm(QWidget *parent, const std::string &text) = 0;
  // Question icon with the buttons given, in order, the first one the default;
  // the index of the one chosen. Escape and the close box choose the last one,
  // which must be the one that changes nothing.
  virtual int Ask(QWidget *parent, const std::string &text, const std::vector<std::string> &buttons) = 0;
  // The chosen file, or nothing when the person cancelled.
  virtual std::optional<std::string> ChooseOpenFile(QWidget *parent, const TFileChoice &choice) = 0;
  virtual std::optional<std::string> ChooseSaveFile(QWidget *parent, const TFileChoice &choice) = 0;
  // Shows a dialog modally and returns its result (QDialog::Accepted or Rejected).
  virtual int RunModal(QDialog &dialog) = 0;

  // The service in use (the Qt one until replaced). Use on the GUI thread only.
  static TAnswerService &Current();
  // Installs a service and returns the previous one (nullptr gives the Qt one back).
  static std::unique_ptr<TAnswerService> Replace(std::unique_ptr<TAnswerService> service);
};

// Runs ACommand; a failure ends in an error box over AParent: its FailureText,
// or the row for a failure that says nothing of itself, in the language
// ALanguageID (outside 1..5: English).
void RunShowingFailure(QWidget *AParent, int ALanguageID, const std::function<void()> &ACommand);
// The row of that box.
constexpr int UnknownFailureRow = 490;
// What a failure's box says in the language ALanguageID: a file that could not
// be written (EFileWriteError) in that language's words, any other failure its
// own text.
std::string FailureText(const std::exception &AError, int ALanguageID);

// The real thing: QMessageBox and QFileDialog, QDialog::exec().
class TQtAnswerService : public TAnswerService {
public:
  void ShowError(QWidget *parent, const std::string &text) override;
  void ShowInformation(QWidget *parent, const std::string &text) override;
  bool Confirm(QWidget *parent, const std::string &text) override;
  int Ask(QWidget *parent, const std::string &text, const std::vector<std::string> &buttons) override;
  std::optional<std::string> ChooseOpenFile(QWidget *parent, const TFileChoice &choice) override;
  std::optional<std::string> ChooseSaveFile(QWidget *parent, const TFileChoice &choice) override;
  int RunModal(QDialog &dialog) override;
  // "Json Files (*.json)|*.json|All Files (*.*)|*.*" -> "Json Files (*.json);;All Files (*.*)"
  static std::string QtFilter(const std::string &filter);
};

// Records every question and answers from scripts. Unscripted questions get the
// defaults: confirmation No, a question with buttons its last button, file
// choosers cancelled, modal dialogs rejected.
class TRecordingAnswerService : public TAnswerService {
public:
  enum class TKind { Error, Information, Confirmation, OpenFile, SaveFile, Modal, Question };
  struct TAsked {
    TKind Kind;
    std::string Text;                 // box text, or the chooser's title, or the dialog's object name
    TFileChoice Choice;               // for the choosers
    std::vector<std::string> Buttons; // for a question with buttons
  };

  void ShowError(QWidget *parent, const std::string &text) override;
  void ShowInformation(QWidget *parent, const std::string &text) override;
  bool Confirm(QWidget *parent, const std::string &text) override;
  int Ask(QWidget *parent, const std::string &text, const std::vector<std::string> &buttons) override;
  std::optional<std::string> ChooseOpenFile(QWidget *parent, const TFileChoice &choice) override;
  std::optional<std::string> ChooseSaveFile(QWidget *parent, const TFileChoice &choice) override;
  int RunModal(QDialog &dialog) override;

  std::vector<TAsked> Asked;
  std::deque<bool> ConfirmAnswers;
  std::deque<int> AskAnswers; // button indexes
  std::deque<std::optional<std::string>> FileAnswers;
  // Each nested dialog is handed to the next script, which may fill it and click
  // its buttons; the result is the dialog's result afterwards.
  std::deque<std::function<void(QDialog &)>> ModalScripts;

  // Texts of the boxes of one kind, in order.
  std::vector<std::string> Texts(TKind kind) const;
};

// Installs a recording service for the life of the object and restores the one
// before it.
class TScopedRecordingAnswers {
public:
  TScopedRecordingAnswers();
  ~TScopedRecordingAnswers();
  TScopedRecordingAnswers(const TScopedRecordingAnswers &) = delete;
  TScopedRecordingAnswers &operator=(const TScopedRecordingAnswers &) = delete;
  TRecordingAnswerService &operator*() { return *FService; }
  TRecordingAnswerService *operator->() { return FService; }

private:
  TRecordingAnswerService *FService;
  std::unique_ptr<TAnswerService> FPrevious;
};
