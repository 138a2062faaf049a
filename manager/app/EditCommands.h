#pragma once
// The main window's commands that build and reshape the message list: the
// ribbon's bulk commands (Set Hosts, Set Process, Set Severity, Set Facility,
// Set Category, Set Timestamp, Set As Text Only), which change every selected
// row top to bottom as the grid shows them, and the grid menu's New, Edit,
// Edit As, Clone As, Delete, Select All, Copy Message and Paste Message; the
// menu's items are shown for the current selection each time it opens, and the
// line under the grid shows the first selected message.
//
// Each command changes the list in place and tells the grid once at the end;
// a command that fails (a bad address range, for one) shows its error box
// before any row changes and leaves the list and its unsaved mark alone.
//
// Set Hosts, Set Process, Set Severity, Set Facility and Set Timestamp send a
// text-only row with its header from then on, but only when the row then holds
// a host and a process the message editor of its kind takes (HeaderFieldFault):
// a row that does not takes the command's value and stays text only, and one
// box after the command names such rows as the grid shows them, with what they
// lack. So Set Hosts and Set Process, in either order, make whole messages of
// rows read from a text file.
#include "model/SysLogMessage.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QWidget;
class TMessageGrid;
class TfmMain;

// String-table rows the commands use.
enum TEditCommandsRow : int {
  rowEditSelectMessage = 227,
  rowEditTextOnlyCaption = 230,
  rowEditAsIETF = 231,
  rowEditAsBSD = 232,
  rowEditText = 270,
  rowEditStaysTextOnly = 610,
  rowEditLacksHostOne = 611,
  rowEditLacksHost = 612,
  rowEditLacksProcessOne = 613,
  rowEditLacksProcess = 614,
  rowEditLacksBothOne = 615,
  rowEditLacksBoth = 616,
};

class TEditCommands : public QObject {
  Q_OBJECT

public:
  // What the commands need from the main window.
  struct TWindow {
    QWidget *Window = nullptr;
    TMessageGrid *Grid = nullptr;
    QLineEdit *ebMessage = nullptr;
    // The grid menu's Clone As submenu.
    QMenu *CloneAs = nullptr;
    std::function<int()> LanguageID;
    std::function<void(bool)> SetUnsaved;
  };

  // Connects the ribbon buttons and menu items found under the window by their
  // designed names (btnSetHosts, ppmiEdit, ...), and the line under the grid to
  // the grid's selection.
  explicit TEditCommands(TWindow window, QObject *parent = nullptr);
  ~TEditCommands() override;

  // The commands of the main window, which owns them; the grid's menu is set
  // up for the selection each time the window is about to open it.
  static TEditCommands *Install(TfmMain &window);

public slots:
  void btnSetHostsClick();
  void btnSetProcessClick();
  void btnSeverityClick();
  void btnFacilityClick();
  void btnCategoryClick();
  void btnSetTimestampClick();
  void btnTextOnlyClick();

  void ppmiBSDMessageClick();
  void ppmiIETFMessageClick();
  void ppmiTextOnlyMessageClick();
  void ppmiTranslateTextClick();
  void ppmiEditClick();
  void ppmiEditAsClick();
  void ppmiCloneAsBSDClick();
  void ppmiCloneAsIETFClick();
  void ppmiCloneAsTextClick();
  void ppmiDeleteClick();
  void ppmiSelectAllClick();
  void ppmiCopyMessageClick();
  void ppmiPasteMessageClick();

  // The menu's items for the current selection.
  void ppmMessageGridPopup();
  // The line under the grid.
  void tvMessagesSelectionChanged();

private:
  // The grid's current row, or the one selected message when the current row is
  // none (a group row); -1 after telling the user to select a message.
  int CurrentRowOrSay() const;
  // Runs a command; what it raises ends in the error box.
  void Run(const std::function<void()> &command);
  int Language() const;
  void Connect(const char *name, void (TEditCommands::*handler)());
  QAction *Action(const char *name) const;

  // Every selected row's message, top to bottom as shown, changed by one
  // function; then the grid hears of it once and the list is marked unsaved.
  void ChangeSelected(const std::function<void(TBaseSysLogMessage &)> &change);
  // The same for a command that writes a header field: change says whether it
  // changed the row; a changed text-only row leaves that state only when it
  // then holds a host and a process its editor takes, and a box names the rows
  // that stay text only.
  void ChangeHeaders(const std::function<bool(TBaseSysLogMessage &)> &change);
  void ListChanged();
  // Shows a picker; after OK, change(picker, message) for every selected row.
  // A picker of a header field changes the rows through ChangeHeaders.
  template <typename TPicker, typename TChange> void Pick(const TChange &change, bool headerField);
  int FirstSelectedRow() const;
  // IETF when a selected message is one, else BSD: the header rule a bulk
  // command's header field keeps.
  TSysLogMessageKind SelectedHeaderKind() const;

  void AddBSDMessage(const TBSDSysLogMessage *message);
  void AddIETFMessage(const TIETFSysLogMessage *message);
  void AddMessage(std::unique_ptr<TBaseSysLogMessage> message);
  void EditBSDMessageAt(const TBSDSysLogMessage &message, int index);
  void EditIETFMessageAt(const TIETFSysLogMessage &message, int index);
  void CloneAs(TSysLogMessageKind kind, bool textOnly);

  TWindow FWindow;
};
