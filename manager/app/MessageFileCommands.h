#pragma once
// The main window's message file commands: Load From File, Append From File,
// Save To File and Save Selected To File. Reading always goes into a new list
// that takes the grid's place only when the file was read (a line file without
// the lines it left out, which one error box names), so a file that fails
// leaves the grid and its unsaved-changes mark as they were. Every form is
// read by the list's reader for its extension (TSysLogMessageCollection::
// LoadFromFile). Saving writes what the file's form holds
// (TSysLogMessageCollection::FitIn) and says in a box what it left out.
#include "model/SysLogMessageCollection.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class TMessageGrid;

class TMessageFileCommands : public QObject {
  Q_OBJECT

public:
  static constexpr const char *OpenFilter =
      "Xml Files (*.xml)|*.xml|JSON Files (*.json)|*.json|BSD Syslog File (*.bsd)|*.bsd|"
      "IETF Files (*.ietf)|*.ietf|Text Files|*.txt|All Files (*.*)|*.*";
  static constexpr const char *SaveFilter =
      "Xml Files (*.xml)|*.xml|BSD Syslog File (*.bsd)|*.bsd|IETF Files (*.ietf)|*.ietf|"
      "Json Files (*.json)|*.json|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
  static constexpr const char *DefaultExt = "xml";
  static constexpr const char *PreserveNewLinesQuestion = "Preserve newline characters?";

  // AWindow parents the boxes and choosers; ASetUnsaved sets the window's
  // unsaved-changes mark.
  TMessageFileCommands(QWidget *AWindow, TMessageGrid &AGrid, std::function<void(bool)> ASetUnsaved,
                       QObject *parent = nullptr);

  // A message file as the commands read it: by the list's reader for its
  // extension. A failure is logged and raises with a text that names the file
  // and, where known, the message or line, and the reason. The line files
  // (".bsd", ".ietf") read every message they can: the lines they left out go
  // to ASkipped, when given; a line file none of whose lines read fails.
  static TSysLogMessageCollection ReadMessageFile(const std::string &AFileName, bool APreserveNewLines,
                                                  std::vector<TSkippedLine> *ASkipped = nullptr);

  // Asked before Load From File replaces the list (whether unsaved changes may
  // go); false ends the command. Without it the list is replaced at once.
  void SetMayReplaceList(std::function<bool()> AMayReplaceList);
  // The window's language for the boxes' texts (English without it).
  void SetLanguageID(std::function<int()> ALanguageID);

  // The string-table rows of the boxes after a save: the records written, and
  // one row for each way a message can fare in a file that does not hold it as
  // it is (TFileFit).
  enum TSavedRow {
    SavedRecordsRow = 480,
    OtherKindRow = 481,
    TextOnlyRow = 482,
    LineStartRow = 483,
    TextAloneRow = 484,
    SplitRow = 485,
    StaysUnsavedRow = 486,
  };

public slots:
  void LoadFromFile();
  void AppendFromFile();
  // True when the file holds the whole list, which is then no longer unsaved.
  // False when the chooser was cancelled, the file could not be written (an
  // error box says why) or the file's form does not hold every message as it
  // is (a box says how many were left out or changed, and the list stays
  // unsaved).
  bool SaveToFile();
  void SaveSelectedToFile();

private:
  // The box after a save into AFileName: the records written, then how many
  // messages were left out or changed and why, in the language's words.
  static std::string SavedText(int ALanguageID, const std::string &AFileName, const TSavedMessages &ASaved);
  // Runs one command; a failure shows its text in an error box.
  void Run(const std::function<void()> &ACommand);
  // Lines a line file left out: said once in an error box and in the log.
  void TellSkipped(const std::string &AFileName, const std::vector<TSkippedLine> &ASkipped);
  // Writes AMessages to a chosen file and says in a box how many records it
  // wrote and what it left out or changed. For the whole list (Save To File)
  // the box comes only when the file does not hold all of it, and the folder
  // is remembered once the file is written; Save Selected always tells and
  // remembers nothing. Nothing when the chooser was cancelled; a file that
  // cannot be written raises, and the save folder stays as it was.
  std::optional<TSavedMessages> Save(const TSysLogMessageCollection &AMessages, bool AWholeList);
  int LanguageID() const;

  QWidget *FWindow;
  TMessageGrid &FGrid;
  std::function<void(bool)> FSetUnsaved;
  std::function<bool()> FMayReplaceList;
  std::function<int()> FLanguageID;
};
