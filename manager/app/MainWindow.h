#pragma once
// The manager's main window: a ribbon of commands over the message grid, the
// selected message and the log pane, with the engine's address in the status
// bar. It owns the message list the grid shows and the thread that carries the
// manager's log lines into the log pane, switches among the five languages of
// the string table, keeps its size, split and column widths between runs, and
// runs the start-up checks when it is first shown.
//
// The commands of the ribbon and the grid's menu live in classes of their own
// (message files, engine commands, editing commands), which the window creates
// in CreateCommands and which reach its controls through Form() or the
// accessors below.
#include "manager/app/LogReceptionThread.h"
#include "manager/services/BuildVersion.h"
#include "model/SysLogMessageCollection.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QTimer;
class QToolButton;
class TEndpointCommands;
class TFollowEnd;
class TMessageFileCommands;
class TMessageGrid;
class TRibbonCaptions;

namespace Ui {
class TfmMain;
}

class TfmMain : public QMainWindow {
  Q_OBJECT

public:
  explicit TfmMain(QWidget *owner = nullptr);
  ~TfmMain() override;

  // The form's controls by their designed names (btnConnect, tvMessages, ...);
  // include "ui_MainWindow.h" to use them.
  Ui::TfmMain &Form() const { return *FUi; }

  // ---- what the commands need ----
  int LanguageID() const { return FLanguageID; }
  // The list the grid shows; the grid's model reads it in place.
  TSysLogMessageCollection &Messages() { return FMessages; }
  // The grid's model, sort order and selection over Messages().
  TMessageGrid &Grid() const { return *FGrid; }
  // The messages of the selected rows, top to bottom as the grid shows them.
  std::vector<const TBaseSysLogMessage *> SelectedMessages();
  TEndpointCommands &EndpointCommands() const { return *FEndpointCommands; }
  QTableView *tvMessages() const;
  QLineEdit *ebMessage() const;
  QPlainTextEdit *memLog() const;
  // The grid's pop-up menu and its Send To and Export submenus.
  QMenu *ppmMessageGrid() const { return FppmMessageGrid; }
  QMenu *SendToMenu() const { return FSendToMenu; }
  QMenu *ExportMenu() const { return FExportMenu; }
  QMenu *ppmLogMemo() const { return FppmLogMemo; }
  // The ribbon buttons, each by its designed object name ("btnConnect").
  QToolButton *RibbonButton(const QString &name) const;

  // The mark of unsaved changes in the message list: Save To File is enabled
  // exactly while the list has changes not yet saved.
  void SetUnsaved(bool unsaved);
  bool Unsaved() const { return FUnsaved; }
  // Whether the list may be dropped: true at once without unsaved changes;
  // otherwise the operator is asked Save / Discard / Cancel, and Save runs
  // Save To File, counting only when the file was written.
  bool MayDropChanges();
  // Closes the window without that question, as a stop by SIGTERM or SIGINT
  // does: the window state is saved and the program ends.
  void CloseWithoutAsking();

  // The status bar: row 229 filled with the endpoint text ("https://host:port").
  void SetStatusEndpoint(const std::string &endpoint);
  // The same, with the endpoint of a freshly loaded settings file.
  void UpdateStatusBar();
  QString StatusText() const;

  // Runs a command; an exception it raises ends in the error box and the
  // window stays usable.
  void RunCommand(const std::function<void()> &command);
  // Clicking the button (or triggering the action) runs the command that way.
  void ConnectCommand(QAbstractButton *button, std::function<void()> command);
  void ConnectCommand(QAction *action, std::function<void()> command);

  // ---- language ----
  // Captions and hints of the ribbon, the menus, the log tab and the grid's
  // headers in language 1..5; raises EArgumentException for other ids. The id is
  // kept as "MainForm" "LanguageID".
  void SetLanguage(int languageId);

  // ---- window state ("Main" form keys) ----
  void SaveFormState();
  void RestoreFormState();
  // The split of the grid and the log pane, in percent of the grid.
  int GridPercent() const;
  void SetGridPercent(int percent);

  // ---- settings file and engine ----
  // The log level of a freshly loaded settings file; 5 when it cannot be read.
  static int ConfigLogLevel();
  // Its query-on-start-up flag; False when it cannot be read.
  static bool ConfigQueryOnStartup();
  // "endpoint:port" of the settings file when it names an address; empty when
  // it does not exist, cannot be read or has a blank address.
  static std::string EndpointDisplay();
  // Where the engine keeps its configuration file (only its existence matters).
  static std::string ServiceConfigPath();
  // The getting-started guide: beside the executable unless a test has set
  // another path (empty gives that back).
  static std::string GuideFilePath();
  static void SetGuideFilePath(const std::string &path);

  // Starts the update check on the thread pool and returns at once. Does
  // nothing when no update site is configured ($QUENDREL_UPDATE_URL).
  void CheckForNewVersion();

  // Appends one line to the log pane (GUI thread). The pane follows the
  // newest line unless the operator has scrolled away from it.
  void WriteLogLine(const std::string &line);

signals:
  // After SetLanguage: the grid's model takes its column headers from here.
  void LanguageChanged(int languageId);
  // Before the grid's pop-up menu opens: the editing commands show and hide
  // its items for the current selection.
  void MessageGridPopup();

public slots:
  // Runs on the GUI thread when the check found a newer version.
  void WMNewVersion(quint32 major, quint32 minor, quint32 release, quint32 build);

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void BuildMenus();
  void SetIcons();
  void CreateCommands();
  void FormShow();
  void StartupQuery();
  void btnGuideClick();
  void btnQuestroSettingsClick();
  void ppmiClearLogClick();
  void ppmiSaveLogToFileClick();
  void WriteLogLines(const std::vector<std::string> &lines);

  std::unique_ptr<Ui::TfmMain> FUi;
  TSysLogMessageCollection FMessages;
  TMessageGrid *FGrid = nullptr;
  TMessageFileCommands *FFileCommands = nullptr;
  TEndpointCommands *FEndpointCommands = nullptr;
  TRibbonCaptions *FRibbonCaptions = nullptr;
  QMenu *FppmMessageGrid = nullptr;
  QMenu *FSendToMenu = nullptr;
  QMenu *FExportMenu = nullptr;
  QMenu *FNewMenu = nullptr;
  QMenu *FCloneAsMenu = nullptr;
  QMenu *FppmLogMemo = nullptr;
  QLabel *FStatusPanel = nullptr;
  // The endpoint the status bar names, once it names one.
  std::optional<std::string> FStatusEndpoint;
  QTimer *FtmStartup = nullptr;
  int FLanguageID = 1;
  bool FUnsaved = false;
  TFollowEnd *FLogFollow = nullptr; // the log pane's, owned by it
  bool FShown = false;
  bool FCloseWithoutAsking = false;
  // Last member: stopped first when the window goes, before any widget.
  TLogReceptionThread FLogReceptionThread;
};
