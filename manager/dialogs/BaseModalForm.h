#pragma once
// The base of the manager's dialogs: a content box (gbModal) above an OK/Cancel
// bar, Enter = OK and Escape = Cancel wherever the focus is (a multi-line memo
// named by KeepEnterIn keeps its Enter), and the accept operation
// ValidateAndApply, which each dialog overrides: it checks the inputs in a fixed
// order, shows one error box for the first failure and returns false, or writes
// its results and returns true. An exception from it ends in the error box and
// the dialog stays open.
//
// A dialog's shape:
//   - its controls come from a Designer form whose top widget is a QGroupBox
//     named gbModal; SetUpForm builds that form into the base's content box and
//     sizes the dialog so the box gets the form's size. The form's windowTitle
//     is the dialog's English caption;
//   - its string-table rows are an enum beside it (enum class TConfigEditRow
//     { Caption = 221, ... }); Row, SetCaption and ErrorBox take those values;
//   - its constructor calls UseLanguage(id) after SetUpForm and before it fills
//     its controls: for an id 1..5 that stores the language and runs the
//     dialog's Localize(); otherwise every control keeps its English text.
#include "model/SysLogMessage.h"

#include <QDialog>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

class QKeyEvent;

class TNumericEdit;

// The header fields an operator types into a message.
enum class THeaderField {
  Host,      // required
  Process,   // required: a BSD tag, an IETF app name
  MessageID, // may stay empty
};

// Why the message editors refuse AText, as it stands, in the field AField of a
// message of AKind; None when they take it. The editors ask it of the typed
// text trimmed of blanks; the bulk commands ask it of a text-only row's host and
// process before the row goes out with its header.
enum class THeaderFieldFault {
  None,
  Missing, // a required field is empty
  NotOneWord,
  NotPrintableAscii,
  NotOnWire, // the faults of HeaderTextFault (model/MessageHeaderRules.h)
};
THeaderFieldFault HeaderFieldFault(std::string_view AText, THeaderField AField, TSysLogMessageKind AKind);

class TfmBaseModalForm : public QDialog {
  Q_OBJECT

public:
  explicit TfmBaseModalForm(QWidget *owner = nullptr);
  ~TfmBaseModalForm() override;

  int LanguageID() const { return FLanguageID; }

  // Shows the dialog modally through the answer service (tests script it).
  int ShowModal();

  // What an empty row does to a control's caption.
  enum class TEmptyRow {
    Plain,   // the control gets the empty text
    Keep,    // the control keeps its built-in text
    Fallback // the control gets the fallback text
  };

  QGroupBox *gbModal() const { return FgbModal; }
  QPushButton *btnOK() const { return FbtnOK; }
  QPushButton *btnCancel() const { return FbtnCancel; }

  // Enter clicks OK, Escape clicks Cancel, whatever Shift, Ctrl or Alt is held;
  // returns true when it took the key. Enter in a KeepEnterIn memo is the memo's.
  virtual bool FormKeyDown(QKeyEvent *event);

  // The control the dialog opens with the focus in: its first enabled input
  // field in reading order (the tab order of the content box).
  QWidget *FirstField() const;

public slots:
  void btnOKClick();
  void btnCancelClick();

protected:
  // The accept operation: true closes the dialog with OK.
  virtual bool ValidateAndApply() = 0;
  // Sets the dialog's captions from the rows of LanguageID(); runs only from
  // UseLanguage with a language 1..5.
  virtual void Localize() = 0;

  // Builds a Designer form (a Ui:: class whose top widget is the QGroupBox
  // gbModal) into the content box and sizes the dialog around it.
  template <typename TForm> void SetUpForm(TForm &form) {
    form.setupUi(FgbModal);
    FormBuilt();
  }
  // Stores the language and runs Localize() when it is 1..5; returns whether it did.
  bool UseLanguage(int languageId);

  // Row n of the dialog's language; empty while the language is 0.
  std::string Row(int n) const;
  // Row n of the dialog's language, or the English literal when that row is
  // empty or missing (also while the language is 0).
  std::string RowOr(int n, std::string_view literal) const;
  // Sets the caption of a window, label, button, check box, group box, action,
  // menu or tab page from row n, treating an empty row the given way.
  void SetCaption(QObject *control, int n, TEmptyRow how, const std::string &fallback = std::string());
  // The error box: row n of the dialog's language, or the literal when that row
  // is empty or missing (an empty literal shows an empty box).
  void ErrorBox(int n, const std::string &literal);

  // The same, for a dialog's own row enum.
  template <typename TRow>
  requires std::is_enum_v<TRow> std::string Row(TRow n)
  const { return Row(static_cast<int>(n)); }
  template <typename TRow>
  requires std::is_enum_v<TRow> std::string RowOr(TRow n, std::string_view literal)
  const { return RowOr(static_cast<int>(n), literal); }
  template <typename TRow>
  requires std::is_enum_v<TRow>
  void SetCaption(QObject *control, TRow n, TEmptyRow how, const std::string &fallback = std::string()) {
    SetCaption(control, static_cast<int>(n), how, fallback);
  }
  template <typename TRow>
  requires std::is_enum_v<TRow>
  void ErrorBox(TRow n, const std::string &literal) { ErrorBox(static_cast<int>(n), literal); }

  void ErrorText(const std::string &text);
  // False, after an error box naming the field AField (a caption; its '&' is
  // dropped), when AText cannot go on the wire as one header field of a message
  // of AKind (model/MessageHeaderRules.h); a text bound for messages of both
  // kinds is checked as IETF.
  bool CheckHeaderField(const std::string &AText, QString AField, TSysLogMessageKind AKind);

  // A header field as the message editors take it: the typed text trimmed of
  // blanks, whole however long. Nothing, after the error box naming the field
  // by ACaption, when HeaderFieldFault refuses the trimmed text (a required
  // field left empty, or CheckHeaderField's faults). The message editors and
  // the bulk commands that write a host or a process take their input through
  // it, so that a bulk command refuses exactly what the editor of that message
  // kind refuses.
  std::optional<std::string> HeaderFieldEntry(const QString &ATyped, THeaderField AField,
                                              const QString &ACaption, TSysLogMessageKind AKind);
  // False, after an error box naming the field AField (a caption), when AText
  // (a message's text or structured data, UTF-8) holds a character the wire
  // cannot carry (WireCarries, model/MessageHeaderRules.h).
  bool CheckWireText(const std::string &AText, const QString &AField);
  // The port AEdit holds, or nothing after an error box naming the value, when
  // it is not a whole number from 1 to 65535 (TNumericEdit::PortValue): the
  // program would reach another port than the one typed.
  std::optional<uint16_t> PortEntry(const TNumericEdit &AEdit);
  // False, after an error box naming AHost (a typed host or address) and the
  // form to use, when the system's look-up would read it as another address
  // than it shows (NumericHostFault, model/SyslogReceiver.h: "127.0.0.010" is
  // 127.0.0.8 to it, "127.1" is 127.0.0.1, "256.1.1.1" is no address).
  bool CheckHostForm(const std::string &AHost);
  void InformationText(const std::string &text);
  bool ConfirmText(const std::string &text);

  // Enter while this widget has the focus stays in it (a multi-line memo).
  void KeepEnterIn(QWidget *memo);

  void keyPressEvent(QKeyEvent *event) override;
  // Puts the focus into the first field once the dialog shows.
  void showEvent(QShowEvent *event) override;

  // The panel above the bar, the bar and its right-hand part.
  QWidget *RzPanel1() const { return FRzPanel1; }
  QWidget *pnBottom() const { return FpnBottom; }
  QWidget *pnOKCancel() const { return FpnOKCancel; }
  // Puts a control of the dialog's own into the bar, left of OK and Cancel,
  // after the controls added before it.
  void AddToBar(QWidget *control);
  // A button of the dialog's own, put into the bar the same way. Enter belongs
  // to the form (OK), never to this button.
  QPushButton *AddBarButton(const QString &caption, const QString &objectName);

  int FLanguageID = 0;

private:
  void FormBuilt();
  void FocusFirstField();

  QWidget *FRzPanel1;
  QGroupBox *FgbModal;
  QWidget *FpnBottom;
  QWidget *FpnOKCancel;
  QPushButton *FbtnOK;
  QPushButton *FbtnCancel;
  int FBarControls = 0;
  QList<QPointer<QWidget>> FEnterKeepers;
};

// The height of a row of the dialogs' check lists (receivers): their check
// boxes do not touch.
constexpr int CheckListRowHeight = 20;

// The caption text of a control as SetCaption sets it (tests and callers).
std::string CaptionOf(const QObject *control);

// The box that refuses a text holding a character the wire cannot carry, in
// language ALanguageID (English outside 1..5), naming the field by its caption.
std::string NotOnWireText(int ALanguageID, QString AField);
