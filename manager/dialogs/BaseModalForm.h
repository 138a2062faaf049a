#pragma once
// The base of the manager's dialogs: a content box (gbModal) above an OK/Cancel
// bar, Enter = OK and Escape = Cancel wherever the focus is (a multi-line memo
// named by KeepEnterIn keeps its Enter), and the accept operation
// ValidateAndApply, which each dialog overrides: it checks the inputs in a fixed
// order, shows one error box for the first failure and returns false, or writes
// its results and returns true.
//
// Localisation: a derived constructor calls AcceptLanguage(id) and, when that
// returns true (id 1..5), its Localize(); otherwise every control keeps its
// built-in English text. Captions come from the string table by SetCaption with
// one of the three ways to treat an empty row.
#include <QDialog>
#include <QPointer>

#include <string>

class QGroupBox;
class QKeyEvent;
class QPushButton;
class QWidget;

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

public slots:
  void btnOKClick();
  void btnCancelClick();

protected:
  // The accept operation: true closes the dialog with OK.
  virtual bool ValidateAndApply() = 0;

  // Stores the language when it is 1..5 and returns whether it did.
  bool AcceptLanguage(int languageId);
  // Row n of the dialog's language; empty while the language is 0.
  std::string Row(int n) const;
  // Sets the caption of a window, label, button, check box, group box, action,
  // menu or tab page from row n, treating an empty row the given way.
  void SetCaption(QObject *control, int n, TEmptyRow how, const std::string &fallback = std::string());
  // The error box: row n of the dialog's language, or the literal when that row
  // is empty or missing (an empty literal shows an empty box).
  void ErrorBox(int n, const std::string &literal);
  void ErrorText(const std::string &text);
  void InformationText(const std::string &text);
  bool ConfirmText(const std::string &text);

  // Enter while this widget has the focus stays in it (a multi-line memo).
  void KeepEnterIn(QWidget *memo);

  // Enter clicks OK, Escape clicks Cancel; returns true when it took the key.
  virtual bool FormKeyDown(QKeyEvent *event);

  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

  // The panel above the bar, the bar and its right-hand part (for dialogs that
  // put buttons of their own into the bar).
  QWidget *RzPanel1() const { return FRzPanel1; }
  QWidget *pnBottom() const { return FpnBottom; }
  QWidget *pnOKCancel() const { return FpnOKCancel; }

  int FLanguageID = 0;

private:
  QWidget *FRzPanel1;
  QGroupBox *FgbModal;
  QWidget *FpnBottom;
  QWidget *FpnOKCancel;
  QPushButton *FbtnOK;
  QPushButton *FbtnCancel;
  QList<QPointer<QWidget>> FEnterKeepers;
};

// The caption text of a control as SetCaption sets it (tests and callers).
std::string CaptionOf(const QObject *control);
