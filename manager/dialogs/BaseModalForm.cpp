#include "manager/dialogs/BaseModalForm.h"
#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "manager/dialogs/NumericEdit.h"
#include "manager/services/QtText.h"

#include "manager/services/AnswerService.h"
#include "manager/services/EndPointCall.h"
#include "manager/services/StringTable.h"
#include "model/MessageHeaderRules.h"
#include "model/SyslogReceiver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// A page of a tab widget carries its caption in the tab bar.
QTabWidget *TabOwner(const QWidget *page, int &index) {
  for (QWidget *p = page ? page->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
      index = tabs->indexOf(const_cast<QWidget *>(page));
      if (index >= 0)
        return tabs;
    }
  return nullptr;
}

void SetText(QObject *control, const QString &text) {
  if (auto *button = qobject_cast<QAbstractButton *>(control))
    button->setText(text);
  else if (auto *label = qobject_cast<QLabel *>(control))
    label->setText(text);
  else if (auto *box = qobject_cast<QGroupBox *>(control))
    box->setTitle(text);
  else if (auto *action = qobject_cast<QAction *>(control))
    action->setText(text);
  else if (auto *menu = qobject_cast<QMenu *>(control))
    menu->setTitle(text);
  else if (auto *widget = qobject_cast<QWidget *>(control)) {
    int index = -1;
    if (widget->isWindow())
      widget->setWindowTitle(text);
    else if (QTabWidget *tabs = TabOwner(widget, index))
      tabs->setTabText(index, text);
    else
      widget->setWindowTitle(text);
  }
}

// One filter for the whole program hands each key press to the dialog whose
// window received it, before the focused control sees it (so a focused button,
// spin box or list cannot take Enter from the form). Dialogs opened by a dialog
// get their own keys: the receiving widget's window decides.
class TDialogKeys : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
      return false;
    auto *dialog = qobject_cast<TfmBaseModalForm *>(static_cast<QWidget *>(watched)->window());
    return dialog && dialog->isVisible() && dialog->FormKeyDown(static_cast<QKeyEvent *>(event));
  }
};

// A control that takes typed input (as opposed to a button, a check box or a
// tab). A read-only edit only shows a value: the operator cannot type there.
bool IsInputField(const QWidget *w) {
  if (const auto *edit = qobject_cast<const QLineEdit *>(w))
    return !edit->isReadOnly();
  if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
    return !spin->isReadOnly();
  if (const auto *memo = qobject_cast<const QPlainTextEdit *>(w))
    return !memo->isReadOnly();
  if (const auto *text = qobject_cast<const QTextEdit *>(w))
    return !text->isReadOnly();
  return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

// A click into a date or time edit selects the section (hour, minute, ...) under
// the mouse, as Tab does, so that the digits typed next replace it. Left alone,
// the edit puts the cursor inside the section and refuses the digits.
class TSectionOnClick : public QObject {
public:
  explicit TSectionOnClick(QDateTimeEdit *edit) : QObject(edit), FEdit(edit) {}

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    // The press has placed the cursor; a drag that selected text keeps it.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      auto *line = FEdit->findChild<QLineEdit *>();
      if (line && !line->hasSelectedText() && FEdit->currentSection() != QDateTimeEdit::NoSection)
        FEdit->setSelectedSection(FEdit->currentSection());
    }
    return false;
  }

private:
  QDateTimeEdit *FEdit;
};

void InstallDialogKeys() {
  // Owned by the application, so a new application gets a new filter.
  static QPointer<TDialogKeys> keys;
  if (!keys && qApp) {
    keys = new TDialogKeys(qApp);
    qApp->installEventFilter(keys);
  }
}

} // namespace

std::string CaptionOf(const QObject *control) {
  QString text;
  if (auto *button = qobject_cast<const QAbstractButton *>(control))
    text = button->text();
  else if (auto *label = qobject_cast<const QLabel *>(control))
    text = label->text();
  else if (auto *box = qobject_cast<const QGroupBox *>(control))
    text = box->title();
  else if (auto *action = qobject_cast<const QAction *>(control))
    text = action->text();
  else if (auto *menu = qobject_cast<const QMenu *>(control))
    text = menu->title();
  else if (auto *widget = qobject_cast<const QWidget *>(control)) {
    int index = -1;
    if (widget->isWindow())
      text = widget->windowTitle();
    else if (QTabWidget *tabs = TabOwner(widget, index))
      text = tabs->tabText(index);
    else
      text = widget->windowTitle();
  }
  return S(text);
}

TfmBaseModalForm::TfmBaseModalForm(QWidget *owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fmBaseModalForm"));
  // Single fixed border with the system menu only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  resize(486, 262);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FRzPanel1 = new QWidget(this);
  FRzPanel1->setObjectName(QStringLiteral("RzPanel1"));
  auto *panelLayout = new QVBoxLayout(FRzPanel1);
  panelLayout->setContentsMargins(4, 4, 4, 4);
  FgbModal = new QGroupBox(FRzPanel1);
  FgbModal->setObjectName(QStringLiteral("gbModal"));
  panelLayout->addWidget(FgbModal);
  layout->addWidget(FRzPanel1, 1);

  FpnBottom = new QWidget(this);
  FpnBottom->setObjectName(QStringLiteral("pnBottom"));
  FpnBottom->setMinimumHeight(27);
  auto *bottomLayout = new QHBoxLayout(FpnBottom);
  bottomLayout->setContentsMargins(4, 2, 4, 4);
  bottomLayout->addStretch(1);
  FpnOKCancel = new QWidget(FpnBottom);
  FpnOKCancel->setObjectName(QStringLiteral("pnOKCancel"));
  FpnOKCancel->setFixedWidth(230);
  auto *okCancelLayout = new QHBoxLayout(FpnOKCancel);
  okCancelLayout->setContentsMargins(0, 0, 0, 0);
  FbtnOK = new QPushButton(QStringLiteral("&OK"), FpnOKCancel);
  FbtnOK->setObjectName(QStringLiteral("btnOK"));
  FbtnCancel = new QPushButton(QStringLiteral("&Cancel"), FpnOKCancel);
  FbtnCancel->setObjectName(QStringLiteral("btnCancel"));
  FbtnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  FbtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  for (QPushButton *button : {FbtnOK, FbtnCancel}) {
    // Enter belongs to the form (OK), never to whichever button has the focus.
    button->setAutoDefault(false);
    button->setFixedWidth(107);
    okCancelLayout->addWidget(button);
  }
  FbtnOK->setDefault(true);
  bottomLayout->addWidget(FpnOKCancel);
  layout->addWidget(FpnBottom);

  connect(FbtnOK, &QPushButton::clicked, this, &TfmBaseModalForm::btnOKClick);
  connect(FbtnCancel, &QPushButton::clicked, this, &TfmBaseModalForm::btnCancelClick);

  InstallDialogKeys();
}

TfmBaseModalForm::~TfmBaseModalForm() = default;

void TfmBaseModalForm::FormBuilt() {
  // The form's windowTitle is the dialog's caption, its size the content box's.
  if (!FgbModal->windowTitle().isEmpty())
    setWindowTitle(FgbModal->windowTitle());
  const QMargins margins = FRzPanel1->layout()->contentsMargins();
  const QSize box = FgbModal->size();
  resize(box.width() + margins.left() + margins.right(),
         box.height() + margins.top() + margins.bottom() + std::max(27, FpnBottom->sizeHint().height()));
  for (QDateTimeEdit *edit : FgbModal->findChildren<QDateTimeEdit *>())
    if (auto *line = edit->findChild<QLineEdit *>())
      line->installEventFilter(new TSectionOnClick(edit));
  // The base's controls were made first; in reading order OK and Cancel come
  // after the form's controls.
  QWidget *last = nullptr;
  for (QWidget *w = FgbModal->nextInFocusChain(); w && w != FgbModal; w = w->nextInFocusChain())
    if (FgbModal->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
      last = w;
  if (last) {
    setTabOrder(last, FbtnOK);
    setTabOrder(FbtnOK, FbtnCancel);
  }
}

void TfmBaseModalForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Activation by the window system gives the focus to whichever control it
  // likes (OK, as it happens), after this event: the first field takes it once
  // the dialog has settled, so that typing straight away lands there.
  if (!event->spontaneous())
    QMetaObject::invokeMethod(this, &TfmBaseModalForm::FocusFirstField, Qt::QueuedConnection);
}

QWidget *TfmBaseModalForm::FirstField() const {
  // Reading order is the tab order of the content box; a box without an
  // enabled input field offers its first control that takes the focus.
  QWidget *first = nullptr;
  for (QWidget *w = FgbModal->nextInFocusChain(); w && w != FgbModal; w = w->nextInFocusChain()) {
    if (!FgbModal->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() ||
        !w->isEnabled() || qobject_cast<QTabBar *>(w))
      continue;
    if (IsInputField(w))
      return w;
    if (!first)
      first = w;
  }
  return first;
}

void TfmBaseModalForm::FocusFirstField() {
  if (!isVisible())
    return;
  QWidget *field = FirstField();
  if (!field)
    return;
  field->setFocus(Qt::TabFocusReason);
  // As a field entered with Tab: what is typed replaces what it shows, also
  // when the dialog had put the focus there itself.
  if (auto *edit = qobject_cast<QLineEdit *>(field))
    edit->selectAll();
  else if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
    spin->selectAll();
}

void TfmBaseModalForm::AddToBar(QWidget *control) {
  auto *bar = static_cast<QHBoxLayout *>(FpnBottom->layout());
  bar->insertWidget(FBarControls++, control);
}

QPushButton *TfmBaseModalForm::AddBarButton(const QString &caption, const QString &objectName) {
  auto *button = new QPushButton(caption, FpnBottom);
  button->setObjectName(objectName);
  button->setAutoDefault(false);
  AddToBar(button);
  return button;
}

int TfmBaseModalForm::ShowModal() { return TAnswerService::Current().RunModal(*this); }

void TfmBaseModalForm::btnOKClick() {
  // Nothing is applied while a request waits for its answer.
  if (TEndpointCall::Waiting())
    return;
  // A failure to apply (a file that cannot be written) is shown and the dialog
  // stays open with the entries as they are.
  try {
    if (ValidateAndApply())
      done(QDialog::Accepted);
  } catch (const std::exception &e) {
    ErrorText(FailureText(e, FLanguageID));
  }
}

// Cancel, Escape and the close box all end in reject(), which a dialog that
// asks before it lets edits go overrides.
void TfmBaseModalForm::btnCancelClick() { reject(); }

bool TfmBaseModalForm::UseLanguage(int languageId) {
  if (!TStringTable::IsLanguage(languageId))
    return false;
  FLanguageID = languageId;
  Localize();
  return true;
}

std::string TfmBaseModalForm::Row(int n) const { return TStringTable::Row(FLanguageID, n); }

std::string TfmBaseModalForm::RowOr(int n, std::string_view literal) const {
  return TStringTable::RowOr(FLanguageID, n, literal);
}

void TfmBaseModalForm::SetCaption(QObject *control, int n, TEmptyRow how, const std::string &fallback) {
  if (!control)
    return;
  std::string text = Row(n);
  if (text.empty()) {
    if (how == TEmptyRow::Keep)
      return;
    if (how == TEmptyRow::Fallback)
      text = fallback;
  }
  SetText(control, Q(text));
}

void TfmBaseModalForm::ErrorBox(int n, const std::string &literal) { ErrorText(RowOr(n, literal)); }

void TfmBaseModalForm::ErrorText(const std::string &text) { TAnswerService::Current().ShowError(this, text); }

namespace {
// String-table rows of the header-field refusals.
enum class THeaderFieldRow {
  NoHost = 182,
  NoProcess = 327,
  NotOneWord = 450,
  NotPrintableAscii = 460,
  NotOnWire = 461,
};
} // namespace

std::string NotOnWireText(int ALanguageID, QString AField) {
  AField.remove(QLatin1Char('&'));
  return FormatRow(TStringTable::RowOr(ALanguageID, static_cast<int>(THeaderFieldRow::NotOnWire),
                                       "The field \"%s\" holds a character the wire cannot carry: it sends "
                                       "one byte per character, U+0000 to U+00FF.")
                       .c_str(),
                   S(AField));
}

THeaderFieldFault HeaderFieldFault(std::string_view AText, THeaderField AField, TSysLogMessageKind AKind) {
  if (AText.empty() && AField != THeaderField::MessageID)
    return THeaderFieldFault::Missing;
  switch (HeaderTextFault(AText, AKind)) {
  case THeaderTextFault::None:
    return THeaderFieldFault::None;
  case THeaderTextFault::NotOneWord:
    return THeaderFieldFault::NotOneWord;
  case THeaderTextFault::NotPrintableAscii:
    return THeaderFieldFault::NotPrintableAscii;
  case THeaderTextFault::NotOnWire:
    return THeaderFieldFault::NotOnWire;
  }
  return THeaderFieldFault::None;
}

bool TfmBaseModalForm::CheckHeaderField(const std::string &AText, QString AField, TSysLogMessageKind AKind) {
  // Asked as of a field that may stay empty: only what the text holds counts.
  const THeaderFieldFault fault = HeaderFieldFault(AText, THeaderField::MessageID, AKind);
  std::string row;
  switch (fault) {
  case THeaderFieldFault::None:
  case THeaderFieldFault::Missing:
    return true;
  case THeaderFieldFault::NotOneWord:
    row =
        RowOr(THeaderFieldRow::NotOneWord, "The field \"%s\" cannot hold a blank or a control character: it "
                                           "goes on the wire as one word.");
    break;
  case THeaderFieldFault::NotPrintableAscii:
    row = RowOr(THeaderFieldRow::NotPrintableAscii, "The field \"%s\" can hold only printable US-ASCII "
                                                    "characters: an IETF header carries no others.");
    break;
  case THeaderFieldFault::NotOnWire:
    ErrorText(NotOnWireText(FLanguageID, AField));
    return false;
  }
  AField.remove(QLatin1Char('&'));
  ErrorText(FormatRow(row.c_str(), S(AField)));
  return false;
}

std::optional<std::string> TfmBaseModalForm::HeaderFieldEntry(const QString &ATyped, THeaderField AField,
                                                              const QString &ACaption,
                                                              TSysLogMessageKind AKind) {
  std::string text = TrimBlanks(S(ATyped));
  if (HeaderFieldFault(text, AField, AKind) == THeaderFieldFault::Missing) {
    if (AField == THeaderField::Host)
      ErrorBox(THeaderFieldRow::NoHost, "You must enter a host.");
    else
      ErrorBox(THeaderFieldRow::NoProcess, "You must enter a process.");
    return std::nullopt;
  }
  if (!CheckHeaderField(text, ACaption, AKind))
    return std::nullopt;
  return text;
}

bool TfmBaseModalForm::CheckWireText(const std::string &AText, const QString &AField) {
  if (WireCarries(AText))
    return true;
  ErrorText(NotOnWireText(FLanguageID, AField));
  return false;
}

namespace {
// The string-table row of a port outside 1 to 65535.
enum class TPortRow { Invalid = 570 };
} // namespace

std::optional<uint16_t> TfmBaseModalForm::PortEntry(const TNumericEdit &AEdit) {
  const std::optional<uint16_t> port = AEdit.PortValue();
  if (!port)
    ErrorText(
        FormatRow(RowOr(TPortRow::Invalid, "The port %s is not a whole number from 1 to 65535.").c_str(),
                  std::to_string(AEdit.value())));
  return port;
}

enum class THostFormRow { NotIpv4 = 452, OtherForm = 581 };

bool TfmBaseModalForm::CheckHostForm(const std::string &AHost) {
  const auto refuse = [&](THostFormRow ARow, const char *AEnglish) {
    ErrorText(FormatRow(RowOr(ARow, AEnglish).c_str(), AHost));
    return false;
  };
  switch (NumericHostFault(AHost)) {
  case TReceiverHostFault::Ipv4Octet:
    return refuse(THostFormRow::NotIpv4,
                  "The host %s is no IPv4 address: each of its four numbers lies between 0 and 255.");
  case TReceiverHostFault::Ipv4Form:
    return refuse(THostFormRow::OtherForm,
                  "The host %s would reach another address than it shows: write an IPv4 address as four "
                  "decimal numbers from 0 to 255 without leading zeros, such as 127.0.0.10.");
  case TReceiverHostFault::None:
  case TReceiverHostFault::Empty:
  case TReceiverHostFault::Colon:
    break;
  }
  return true;
}

void TfmBaseModalForm::InformationText(const std::string &text) {
  TAnswerService::Current().ShowInformation(this, text);
}

bool TfmBaseModalForm::ConfirmText(const std::string &text) {
  return TAnswerService::Current().Confirm(this, text);
}

void TfmBaseModalForm::KeepEnterIn(QWidget *memo) {
  if (memo)
    FEnterKeepers.append(memo);
}

bool TfmBaseModalForm::FormKeyDown(QKeyEvent *event) {
  // The key decides, whatever Shift, Ctrl or Alt is held with it.
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter: {
    QWidget *focus = QApplication::focusWidget();
    for (const auto &keeper : FEnterKeepers)
      if (keeper && focus && (focus == keeper || keeper->isAncestorOf(focus)))
        return false;
    FbtnOK->click();
    return true;
  }
  case Qt::Key_Escape:
    FbtnCancel->click();
    return true;
  default:
    return false;
  }
}

void TfmBaseModalForm::keyPressEvent(QKeyEvent *event) {
  // Reached only for keys nobody took; QDialog's own Enter and Escape handling
  // (default button, reject) must not run behind the form's.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
