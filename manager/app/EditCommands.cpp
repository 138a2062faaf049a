/*
 * Connects the main window's buttons and grid menu items, found by object name, to the commands
 * that create, edit, convert, clone and delete messages in the grid's collection. Commands that
 * alter the list go through Run, which drops them while a request is waiting. Bulk changes pass
 * through ChangeSelected or ChangeHeaders, single ones through AddMessage or the EditAt methods,
 * and they end in ListChanged, which informs the grid's model and marks the list unsaved. Row
 * numbers here are indexes into the collection, not positions on the screen. Model and selection
 * signals lead back to the line that shows the selected message.
 */
#include "manager/app/EditCommands.h"
#include "manager/services/QtText.h"

#include "manager/app/MainWindow.h"

#include "foundation/Format.h"
#include "manager/app/MessageConversion.h"
#include "manager/app/MessageGrid.h"
#include "manager/dialogs/BaseModalForm.h"
#include "manager/dialogs/generators/HostnameGenerator.h"
#include "manager/dialogs/generators/IPAddressGenerator.h"
#include "manager/dialogs/generators/SetHost.h"
#include "manager/dialogs/generators/SetTimeStamp.h"
#include "manager/dialogs/generators/TimestampGenerator.h"
#include "manager/dialogs/messages/IETFMessageEdit.h"
#include "manager/dialogs/messages/MessageEdit.h"
#include "manager/dialogs/messages/TextTranslator.h"
#include "manager/dialogs/pickers/CategorySelect.h"
#include "manager/dialogs/pickers/CodeSelect.h"
#include "manager/dialogs/pickers/ProcessSettings.h"
#include "manager/services/AnswerService.h"
#include "manager/services/EndPointCall.h"
#include "manager/services/StringTable.h"
#include "model/MessageHeaderRules.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

#include <algorithm>
#include <stdexcept>
#include <string>

TEditCommands::TEditCommands(TWindow window, QObject *parent) : QObject(parent), FWindow(std::move(window)) {
  Connect("btnSetHosts", &TEditCommands::btnSetHostsClick);
  Connect("btnSetProcess", &TEditCommands::btnSetProcessClick);
  Connect("btnSeverity", &TEditCommands::btnSeverityClick);
  Connect("btnFacility", &TEditCommands::btnFacilityClick);
  Connect("btnCategory", &TEditCommands::btnCategoryClick);
  Connect("btnSetTimestamp", &TEditCommands::btnSetTimestampClick);
  Connect("btnTextOnly", &TEditCommands::btnTextOnlyClick);
  Connect("ppmiBSDMessage", &TEditCommands::ppmiBSDMessageClick);
  Connect("ppmiIETFMessage", &TEditCommands::ppmiIETFMessageClick);
  Connect("ppmiTextOnlyMessage", &TEditCommands::ppmiTextOnlyMessageClick);
  Connect("ppmiTranslateText", &TEditCommands::ppmiTranslateTextClick);
  Connect("ppmiEdit", &TEditCommands::ppmiEditClick);
  Connect("ppmiEditAs", &TEditCommands::ppmiEditAsClick);
  Connect("ppmiCloneAsBSD", &TEditCommands::ppmiCloneAsBSDClick);
  Connect("ppmiCloneAsIETF", &TEditCommands::ppmiCloneAsIETFClick);
  Connect("ppmiCloneAsText", &TEditCommands::ppmiCloneAsTextClick);
  Connect("ppmiDelete", &TEditCommands::ppmiDeleteClick);
  Connect("ppmiSelectAll", &TEditCommands::ppmiSelectAllClick);
  Connect("ppmiCopyMessage", &TEditCommands::ppmiCopyMessageClick);
  Connect("ppmiPasteMessage", &TEditCommands::ppmiPasteMessageClick);
  if (FWindow.Grid) {
    connect(FWindow.Grid, &TMessageGrid::SelectionChanged, this, &TEditCommands::tvMessagesSelectionChanged);
    // A row deleted, the list loaded or a message changed: the line shows the
    // selected message as it is now, or nothing once no row is selected.
    const auto listChanged = [this] {
      // The clearing has to happen here, because tvMessagesSelectionChanged leaves the text alone
      // when no row is selected.
      if (FWindow.ebMessage && FirstSelectedRow() < 0)
        FWindow.ebMessage->clear();
      else
        tvMessagesSelectionChanged();
    };
    QAbstractItemModel *model = &FWindow.Grid->Model();
    connect(model, &QAbstractItemModel::modelReset, this, listChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, listChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, listChanged);
  }
}

TEditCommands::~TEditCommands() = default;

TEditCommands *TEditCommands::Install(TfmMain &window) {
  TWindow parts;
  parts.Window = &window;
  parts.Grid = &window.Grid();
  parts.ebMessage = window.ebMessage();
  // The submenu is kept as a QMenu, since ppmMessageGridPopup shows or hides it as a whole through
  // its menuAction.
  parts.CloneAs = window.ppmMessageGrid()->findChild<QMenu *>("ppmiCloneAs");
  parts.LanguageID = [&window] { return window.LanguageID(); };
  parts.SetUnsaved = [&window](bool unsaved) { window.SetUnsaved(unsaved); };
  auto *commands = new TEditCommands(std::move(parts), &window);
  // The popup signal belongs to TfmMain and not to TWindow, so it is connected here. An object
  // built straight from a TWindow has to have ppmMessageGridPopup called by its owner.
  connect(&window, &TfmMain::MessageGridPopup, commands, &TEditCommands::ppmMessageGridPopup);
  return commands;
}

// A button is looked for before an action, so a name carried by both goes to the button. A name
// found as neither is passed over silently: renaming a widget without changing the constructor's
// list disconnects its command with no error. The search happens once, during construction, so the
// widgets must exist by then.
void TEditCommands::Connect(const char *name, void (TEditCommands::*handler)()) {
  if (!FWindow.Window)
    return;
  if (auto *button = FWindow.Window->findChild<QAbstractButton *>(name))
    connect(button, &QAbstractButton::clicked, this, handler);
  else if (auto *action = FWindow.Window->findChild<QAction *>(name))
    connect(action, &QAction::triggered, this, handler);
}

QAction *TEditCommands::Action(const char *name) const {
  return FWindow.Window ? FWindow.Window->findChild<QAction *>(name) : nullptr;
}

// A click that arrives during a request is dropped, not queued. Callers such as Pick capture
// references to their own arguments, so the command must have finished by the time Run returns.
void TEditCommands::Run(const std::function<void()> &command) {
  // No command starts while a request waits for its answer.
  if (TEndpointCall::Waiting())
    return;
  RunShowingFailure(FWindow.Window, Language(), command);
}

int TEditCommands::Language() const { return FWindow.LanguageID ? FWindow.LanguageID() : 1; }

// Has to follow each change to the collection made here; without it the grid's model is not told
// and the unsaved mark is not set.
void TEditCommands::ListChanged() {
  FWindow.Grid->Model().MessagesChanged();
  if (FWindow.SetUnsaved)
    FWindow.SetUnsaved(true);
}

// Applies the change to the selected rows in the order SelectedRows gives them. The local object's
// destructor calls ListChanged once, after the loop or when a change throws, so the grid is
// informed once and not per row. It also runs when nothing was selected.
void TEditCommands::ChangeSelected(const std::function<void(TBaseSysLogMessage &)> &change) {
  TSysLogMessageCollection &messages = FWindow.Grid->Messages();
  // Whatever happens to one row, the grid hears of the rows changed before it.
  struct TNotice {
    TEditCommands *Owner;
    ~TNotice() { Owner->ListChanged(); }
  } notice{this};
  for (int row : FWindow.Grid->SelectedRows())
    change(messages[row]);
}

namespace {

// What a text-only row lacks for the editor of its kind to take its header.
struct TTextOnlyRow {
  int Row = 0; // the list index, then the row as the grid shows it, from 1
  bool NoHost = false, NoProcess = false;
};

// The rows, ascending, as runs ("1-3, 7"); past MaxRuns runs an ellipsis ends it.
std::string RowRuns(std::vector<int> ARows) {
  constexpr size_t MaxRuns = 10;
  std::sort(ARows.begin(), ARows.end());
  std::string text;
  size_t runs = 0;
  for (size_t i = 0; i < ARows.size();) {
    size_t last = i;
    // Extends the run while the next row is exactly one higher. Rows 7, 2, 1, 3 are sorted to 1,
    // 2, 3, 7; the first run covers indexes 0 to 2 and gives "1-3", the second starts at index 3
    // and adds ", 7".
    while (last + 1 < ARows.size() && ARows[last + 1] == ARows[last] + 1)
      ++last;
    // Tested once a further run has been found, so exactly ten runs end without an ellipsis. The
    // odd rows 1 to 21 make eleven runs: 1 to 19 are listed and the ellipsis stands for 21.
    if (runs == MaxRuns) {
      text += ", \u2026";
      break;
    }
    text += (runs > 0 ? ", " : "") + std::to_string(ARows[i]);
    if (last > i)
      text += "-" + std::to_string(ARows[last]);
    ++runs;
    i = last + 1;
  }
  return text;
}

// The box after a bulk command: the rows that stay text only, by what they lack.
std::string StaysTextOnlyText(int ALanguageID, const std::vector<TTextOnlyRow> &ARows) {
  std::string text = TStringTable::Row(ALanguageID, rowEditStaysTextOnly);
  // The three combinations are exclusive, and a row that lacks neither is not recorded, so each
  // row lands in one group. Groups appear in this order and an empty one gives no line. If rows 1,
  // 2 and 3 lack a host and row 7 lacks both, two lines follow the heading, one with "1-3" and one
  // with "7".
  const struct {
    bool NoHost, NoProcess;
    int One, Many;
  } lacks[] = {{true, false, rowEditLacksHostOne, rowEditLacksHost},
               {false, true, rowEditLacksProcessOne, rowEditLacksProcess},
               {true, true, rowEditLacksBothOne, rowEditLacksBoth}};
  for (const auto &lack : lacks) {
    std::vector<int> rows;
    for (const TTextOnlyRow &row : ARows)
      if (row.NoHost == lack.NoHost && row.NoProcess == lack.NoProcess)
        rows.push_back(row.Row);
    if (rows.empty())
      continue;
    // Counted before the rows are moved into RowRuns; the count chooses between the singular and
    // the plural text.
    const int count = static_cast<int>(rows.size());
    text += "\n" + FormatRow(TStringTable::CountRow(ALanguageID, count, lack.One, lack.Many).c_str(),
                             RowRuns(std::move(rows)));
  }
  return text;
}

} // namespace

// Applies a header change to the selected rows and lifts the text-only flag where the header can
// now be sent. The change returns false for a row it left alone, and that row's flag is then not
// reconsidered. If a host is set on a text-only message whose process fails its rule, the message
// keeps the new host, stays text only and is named in the closing box as lacking a process.
void TEditCommands::ChangeHeaders(const std::function<bool(TBaseSysLogMessage &)> &change) {
  TSysLogMessageCollection &messages = FWindow.Grid->Messages();
  std::vector<TTextOnlyRow> textOnly;
  {
    // Whatever happens to one row, the grid hears of the rows changed before it.
    struct TNotice {
      // The enclosing block ends this object's life before the row numbers are looked up below, so
      // ListChanged has already run and the numbers match the updated grid.
      TEditCommands *Owner;
      ~TNotice() { Owner->ListChanged(); }
    } notice{this};
    for (int row : FWindow.Grid->SelectedRows()) {
      TBaseSysLogMessage &message = messages[row];
      // The change stands first so that it runs for ordinary messages too. The flag is read after
      // it, and just the messages still marked text only go on to the header check.
      if (!change(message) || !message.SendMessageOnly())
        continue;
      // The header goes out only as the message editor would take it.
      const bool host =
          HeaderFieldFault(message.Host(), THeaderField::Host, message.Kind()) == THeaderFieldFault::None;
      const bool process = HeaderFieldFault(message.Process(), THeaderField::Process, message.Kind()) ==
                           THeaderFieldFault::None;
      if (host && process)
        message.SetSendMessageOnly(false);
      else
        textOnly.push_back({row, !host, !process});
    }
  }
  if (textOnly.empty())
    return;
  // Named where the grid shows them now that it has taken the change in.
  for (TTextOnlyRow &row : textOnly)
    row.Row = FWindow.Grid->RowOfListIndex(row.Row) + 1;
  TAnswerService::Current().ShowInformation(FWindow.Window, StaysTextOnlyText(Language(), textOnly));
}

// Gives -1 when nothing is selected; callers test for a negative value before they index the
// collection.
int TEditCommands::FirstSelectedRow() const {
  const std::vector<int> rows = FWindow.Grid->SelectedRows();
  return rows.empty() ? -1 : rows.front();
}

// ---------------------------------------------------------------- bulk commands

TSysLogMessageKind TEditCommands::SelectedHeaderKind() const {
  // One IETF message in the selection is enough for IETF, while an empty or purely BSD selection
  // gives BSD. A dialog takes one kind for the whole selection; ChangeHeaders later checks each
  // message by its own kind.
  const TSysLogMessageCollection &messages = FWindow.Grid->Messages();
  for (int row : FWindow.Grid->SelectedRows())
    if (messages[row].Kind() == TSysLogMessageKind::IETF)
      return TSysLogMessageKind::IETF;
  return TSysLogMessageKind::BSD;
}

void TEditCommands::btnSetHostsClick() {
  Run([this] {
    TfmSetHost dialog(nullptr, Language());
    dialog.SetHeaderKind(SelectedHeaderKind());
    if (dialog.ShowModal() != QDialog::Accepted)
      return;
    // The generator is made (and a bad range refused) before any row changes.
    if (dialog.IsHostName()) {
      THostnameGenerator generator(dialog.HostName(), dialog.IDRangeStart(), dialog.IDRangeEnd(),
                                   dialog.PadID());
      ChangeHeaders([&](TBaseSysLogMessage &message) {
        // The generator is stepped before its value is read, for the first row too, so each
        // selected row uses up one step of the series.
        generator.Next();
        message.SetHost(generator.HostName());
        return true;
      });
    } else {
      TIPAddressGenerator generator(dialog.StartIP(), dialog.EndIP(), dialog.Random());
      ChangeHeaders([&](TBaseSysLogMessage &message) {
        generator.Next();
        message.SetHost(generator.IPString());
        return true;
      });
    }
  });
}

template <typename TPicker, typename TChange>
void TEditCommands::Pick(const TChange &change, bool headerField) {
  Run([this, &change, headerField] {
    TPicker dialog(nullptr, Language());
    // A picker that writes a header field checks it by the selected messages' rule.
    if constexpr (requires { dialog.SetHeaderKind(TSysLogMessageKind::BSD); })
      dialog.SetHeaderKind(SelectedHeaderKind());
    if (dialog.ShowModal() != QDialog::Accepted)
      return;
    if (headerField)
      ChangeHeaders([&](TBaseSysLogMessage &message) {
        change(dialog, message);
        return true;
      });
    else
      ChangeSelected([&](TBaseSysLogMessage &message) { change(dialog, message); });
  });
}

void TEditCommands::btnSetProcessClick() {
  Pick<TfmProcessSettings>(
      [](const TfmProcessSettings &dialog, TBaseSysLogMessage &message) {
        message.SetProcess(dialog.Process());
        message.SetProcessID(dialog.ProcessID());
      },
      true);
}

// Severity counts as a header field. Picking one therefore also makes a text-only message go out
// with its header, provided its host and process pass their rules.
void TEditCommands::btnSeverityClick() {
  Pick<TfmSeveritySelect>(
      [](const TfmSeveritySelect &dialog, TBaseSysLogMessage &message) {
        message.SetSeverity(static_cast<TSyslogSeverity>(dialog.Severity()));
      },
      true);
}

void TEditCommands::btnFacilityClick() {
  Pick<TfmFacilitySelect>(
      [](const TfmFacilitySelect &dialog, TBaseSysLogMessage &message) {
        message.SetFacility(static_cast<TSyslogFacility>(dialog.Facility()));
      },
      true);
}

void TEditCommands::btnCategoryClick() {
  // The text-only flag stays: a category is no part of the wire text.
  Pick<TfmCategorySelect>([](const TfmCategorySelect &dialog,
                             TBaseSysLogMessage &message) { message.SetCategory(dialog.Category()); },
                          false);
}

void TEditCommands::btnSetTimestampClick() {
  Run([this] {
    TfmSetTimeStamp dialog(nullptr, Language());
    if (dialog.ShowModal() != QDialog::Accepted)
      return;
    // An end equal to the start gives a series without end.
    std::unique_ptr<TTimestampGenerator> generator;
    if (DateTimeToMSecs(dialog.EndAt()) > DateTimeToMSecs(dialog.StartAt()))
      generator = std::make_unique<TTimestampGenerator>(dialog.StartAt(), dialog.EndAt(), dialog.Increment(),
                                                        dialog.Randomize(), dialog.RepeatAtEnd());
    else
      generator =
          std::make_unique<TTimestampGenerator>(dialog.StartAt(), dialog.Increment(), dialog.Randomize());
    // With this set, each row gets NotSetTimeStamp and the generator is neither read nor advanced,
    // so the series cannot end and no row is skipped.
    const bool useNow = dialog.UseNow();
    bool ended = false;
    ChangeHeaders([&](TBaseSysLogMessage &message) {
      // Rows after the end of a series that stops keep what they had.
      if (ended)
        return false;
      TMessageConversion::SetLocalTimeStamp(message, useNow ? NotSetTimeStamp : generator->Next(),
                                            dialog.UTC());
      // The generator advances after its value has been used, and a false result closes the series
      // for the rows that follow. If that first happens after the third of five rows, rows four
      // and five return false above and keep both their timestamp and their text-only flag.
      if (!useNow && !generator->Increment())
        ended = true;
      return true;
    });
  });
}

void TEditCommands::btnTextOnlyClick() {
  Run([this] {
    ChangeSelected([](TBaseSysLogMessage &message) {
      // IETF rows in a mixed selection are passed over. The text-only paths of ppmiEditClick and
      // AddBSDMessage deal with BSD messages alone.
      if (message.Kind() == TSysLogMessageKind::BSD)
        message.SetSendMessageOnly(true);
    });
  });
}

// ---------------------------------------------------------------- new, edit, clone

void TEditCommands::AddMessage(std::unique_ptr<TBaseSysLogMessage> message) {
  FWindow.Grid->Messages().Add(std::move(message));
  ListChanged();
}

// A null message opens the editor for a new one. A text-only message is appended without the
// editor, as its text is all that goes out. Either way a clone is stored, so the caller keeps
// ownership of what it passed and may hand over a local object. Cancelling adds nothing.
void TEditCommands::AddBSDMessage(const TBSDSysLogMessage *message) {
  if (message && message->SendMessageOnly()) {
    AddMessage(message->Clone());
    return;
  }
  TfmMessageEdit editor(nullptr, message, Language());
  if (editor.ShowModal() == QDialog::Accepted)
    AddMessage(editor.SysLogMessage().Clone());
}

void TEditCommands::AddIETFMessage(const TIETFSysLogMessage *message) {
  TfmIETFMessageEdit editor(nullptr, message, Language());
  if (editor.ShowModal() == QDialog::Accepted)
    AddMessage(editor.SysLogMessage().Clone());
}

// The message may be the list's own entry or a converted copy. The list stays untouched until the
// editor is accepted.
void TEditCommands::EditBSDMessageAt(const TBSDSysLogMessage &message, int index) {
  TfmMessageEdit editor(nullptr, &message, Language());
  if (editor.ShowModal() != QDialog::Accepted)
    return;
  // Replaces the entry at the index. When the message passed in was that very entry, the reference
  // must be treated as gone from here on.
  FWindow.Grid->Messages().SetMessage(index, editor.SysLogMessage().Clone());
  ListChanged();
}

void TEditCommands::EditIETFMessageAt(const TIETFSysLogMessage &message, int index) {
  TfmIETFMessageEdit editor(nullptr, &message, Language());
  if (editor.ShowModal() != QDialog::Accepted)
    return;
  FWindow.Grid->Messages().SetMessage(index, editor.SysLogMessage().Clone());
  ListChanged();
}

void TEditCommands::ppmiBSDMessageClick() {
  Run([this] { AddBSDMessage(nullptr); });
}

void TEditCommands::ppmiIETFMessageClick() {
  Run([this] { AddIETFMessage(nullptr); });
}

namespace {

void SetTextOnlyCaption(QWidget &translator, int languageId) {
  translator.setWindowTitle(Q(TStringTable::RowOr(languageId, rowEditTextOnlyCaption, "Text Only Message")));
}

} // namespace

void TEditCommands::ppmiTextOnlyMessageClick() {
  Run([this] {
    TfmTextTranslator translator(nullptr, Language(), std::string(), true);
    SetTextOnlyCaption(translator, Language());
    if (translator.ShowModal() != QDialog::Accepted || !translator.SyslogMessage())
      return;
    // AddBSDMessage is given the message through a static_cast, which would be invalid for an IETF
    // one, so that kind is refused first.
    if (translator.SyslogMessage()->Kind() != TSysLogMessageKind::BSD)
      throw std::runtime_error("Invalid Message Format - IETF");
    const auto copy = translator.SyslogMessage()->Clone();
    // The copy's own text-only flag decides what follows: AddBSDMessage appends it at once when
    // the flag is set and opens the BSD editor otherwise.
    AddBSDMessage(static_cast<const TBSDSysLogMessage *>(copy.get()));
  });
}

void TEditCommands::ppmiTranslateTextClick() {
  Run([this] {
    TfmTextTranslator translator(nullptr, Language(), std::string(), false);
    if (translator.ShowModal() != QDialog::Accepted || !translator.SyslogMessage())
      return;
    // Parsed afresh from the wire form, then shown in its editor.
    const TBaseSysLogMessage &parsed = *translator.SyslogMessage();
    if (parsed.Kind() == TSysLogMessageKind::BSD) {
      TBSDSysLogMessage message;
      message.SetEncodedMessage(parsed.EncodedMessage());
      AddBSDMessage(&message);
    } else {
      TIETFSysLogMessage message;
      message.SetEncodedMessage(parsed.EncodedMessage());
      AddIETFMessage(&message);
    }
  });
}

// Returns the index of the message meant, or -1 once the error box has been shown, so callers
// simply leave on a negative value. With a group row current and two messages selected the choice
// would be ambiguous, so that ends in the box as well.
int TEditCommands::CurrentRowOrSay() const {
  int index = FWindow.Grid->CurrentRow();
  // In the grouped grid the current row may be a group's while one message is
  // selected (the menu offers Edit for it): that message is the one meant.
  if (index < 0) {
    const std::vector<int> rows = FWindow.Grid->SelectedRows();
    if (rows.size() == 1)
      index = rows.front();
  }
  if (index < 0) {
    TAnswerService::Current().ShowError(
        FWindow.Window, TStringTable::RowOr(Language(), rowEditSelectMessage, "You must select a message."));
  }
  return index;
}

void TEditCommands::ppmiEditClick() {
  Run([this] {
    const int index = CurrentRowOrSay();
    if (index < 0)
      return;
    TBaseSysLogMessage &message = FWindow.Grid->Messages()[index];
    // A text-only message is edited as plain text and changed in place, so its other fields stay
    // as they were. The other two branches replace the whole entry with the editor's result.
    if (message.Kind() == TSysLogMessageKind::BSD && message.SendMessageOnly()) {
      TfmTextTranslator translator(nullptr, Language(), message.MessageContent(), true);
      SetTextOnlyCaption(translator, Language());
      if (translator.ShowModal() == QDialog::Accepted && translator.SyslogMessage()) {
        message.SetMessageContent(translator.SyslogMessage()->MessageContent());
        ListChanged();
      }
    } else if (message.Kind() == TSysLogMessageKind::BSD) {
      EditBSDMessageAt(static_cast<const TBSDSysLogMessage &>(message), index);
    } else {
      EditIETFMessageAt(static_cast<const TIETFSysLogMessage &>(message), index);
    }
    // Reads the message again through the selection, because the local reference may no longer be
    // valid after an entry was replaced.
    tvMessagesSelectionChanged();
  });
}

void TEditCommands::ppmiEditAsClick() {
  Run([this] {
    const int index = CurrentRowOrSay();
    if (index < 0)
      return;
    // The conversion yields a separate object and the editor works on that. The row changes kind
    // just when the editor is accepted; cancelling leaves the original message in place.
    const TBaseSysLogMessage &message = FWindow.Grid->Messages()[index];
    if (message.Kind() == TSysLogMessageKind::BSD) {
      const auto converted = TMessageConversion::Convert(message, TSysLogMessageKind::IETF);
      EditIETFMessageAt(static_cast<const TIETFSysLogMessage &>(*converted), index);
    } else {
      const auto converted = TMessageConversion::Convert(message, TSysLogMessageKind::BSD);
      EditBSDMessageAt(static_cast<const TBSDSysLogMessage &>(*converted), index);
    }
    tvMessagesSelectionChanged();
  });
}

// Works on the first selected row and leaves the source unchanged. BSD with textOnly false opens
// the BSD editor, BSD with textOnly true appends the copy directly, and IETF opens its editor and
// ignores textOnly.
void TEditCommands::CloneAs(TSysLogMessageKind kind, bool textOnly) {
  Run([this, kind, textOnly] {
    const int index = FirstSelectedRow();
    if (index < 0)
      return;
    const TBaseSysLogMessage &source = FWindow.Grid->Messages()[index];
    const auto converted = TMessageConversion::Convert(source, kind);
    // The copy stays in the source's category.
    converted->SetCategory(source.Category());
    if (kind == TSysLogMessageKind::IETF) {
      AddIETFMessage(static_cast<const TIETFSysLogMessage *>(converted.get()));
      return;
    }
    // A text-only copy is appended at once, without an editor.
    converted->SetSendMessageOnly(textOnly);
    // Because the flag was set explicitly, false included, this call does not depend on the flag
    // the conversion left behind: a plain BSD clone reaches the editor even if its source was text
    // only.
    AddBSDMessage(static_cast<const TBSDSysLogMessage *>(converted.get()));
  });
}

void TEditCommands::ppmiCloneAsBSDClick() { CloneAs(TSysLogMessageKind::BSD, false); }
void TEditCommands::ppmiCloneAsIETFClick() { CloneAs(TSysLogMessageKind::IETF, false); }
void TEditCommands::ppmiCloneAsTextClick() { CloneAs(TSysLogMessageKind::BSD, true); }

void TEditCommands::ppmiDeleteClick() {
  Run([this] {
    // The menu offers it for exactly one selected row; the file the list came
    // from keeps the message until the list is saved over it.
    const std::vector<int> rows = FWindow.Grid->SelectedRows();
    if (rows.size() != 1)
      return;
    FWindow.Grid->Messages().Delete(rows.front());
    ListChanged();
  });
}

void TEditCommands::ppmiSelectAllClick() { FWindow.Grid->SelectAll(); }

// Copies the content without the header. It does not go through Run, so it also works while a
// request is waiting; the list is just read.
void TEditCommands::ppmiCopyMessageClick() {
  const int index = FirstSelectedRow();
  if (index >= 0)
    QGuiApplication::clipboard()->setText(Q(FWindow.Grid->Messages()[index].MessageContent()));
}

void TEditCommands::ppmiPasteMessageClick() {
  Run([this] {
    const int index = FirstSelectedRow();
    if (index < 0)
      return;
    const std::string text = S(QGuiApplication::clipboard()->text());
    // The editors refuse a text the wire cannot carry; so does Paste.
    if (!WireCarries(text)) {
      TAnswerService::Current().ShowError(
          FWindow.Window, NotOnWireText(Language(), Q(TStringTable::RowOr(Language(), rowEditText, "Text"))));
      return;
    }
    // The text replaces the content of the first selected message; no header field is set here.
    FWindow.Grid->Messages()[index].SetMessageContent(text);
    ListChanged();
    tvMessagesSelectionChanged();
  });
}

// ---------------------------------------------------------------- menu and display

void TEditCommands::ppmMessageGridPopup() {
  // Fits the menu to the selection. Saving is offered for one or more rows, the other items
  // handled here for exactly one. With none or several selected the method returns early, and the
  // entries inside the clone submenu keep their last state while the submenu itself is hidden.
  const std::vector<int> rows = FWindow.Grid->SelectedRows();
  const bool one = rows.size() == 1;
  auto show = [this](const char *name, bool visible) {
    if (QAction *action = Action(name))
      action->setVisible(visible);
  };
  show("ppmiSaveToFile", !rows.empty());
  for (const char *name : {"ppmiEdit", "ppmiEditAs", "ppmiDelete", "ppmiCopyMessage", "ppmiPasteMessage"})
    show(name, one);
  if (FWindow.CloneAs)
    FWindow.CloneAs->menuAction()->setVisible(one);
  // Tested at each popup, since other programs can change the clipboard in between.
  if (QAction *paste = Action("ppmiPasteMessage"))
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
  if (!one)
    return;
  const TBaseSysLogMessage &message = FWindow.Grid->Messages()[rows.front()];
  const bool bsd = message.Kind() == TSysLogMessageKind::BSD;
  if (QAction *editAs = Action("ppmiEditAs")) {
    editAs->setText(Q(bsd ? TStringTable::RowOr(Language(), rowEditAsIETF, "Edit As IETF Message")
                          : TStringTable::RowOr(Language(), rowEditAsBSD, "Edit As BSD Message")));
  }
  // The clone targets leave out the form the message already has. A text-only BSD message offers
  // IETF, an ordinary BSD message offers text and IETF, and an IETF message offers text and BSD.
  show("ppmiCloneAsText", !(bsd && message.SendMessageOnly()));
  show("ppmiCloneAsIETF", bsd);
  show("ppmiCloneAsBSD", !bsd);
}

void TEditCommands::tvMessagesSelectionChanged() {
  if (!FWindow.ebMessage)
    return;
  const int index = FirstSelectedRow();
  // The upper bound matters because this also runs on model signals, when the selection might
  // still name a row beyond the end of the list. In both cases the line keeps its text.
  if (index < 0 || index >= FWindow.Grid->Messages().Count())
    return;
  const TBaseSysLogMessage &message = FWindow.Grid->Messages()[index];
  // Shows what would go out: the bare content for a text-only message, the encoded form with its
  // header for the others.
  FWindow.ebMessage->setText(
      Q(message.SendMessageOnly() ? message.MessageContent() : message.EncodedMessage()));
}
