#pragma once
// The main window's message file commands: Load From File, Append From File,
// Save To File and Save Selected To File. Reading always goes into a new list
// that takes the grid's place only when the file was read (a line file without
// the lines it left out, which one error box names), so a file that fails
// leaves the grid and its unsaved-changes mark as they were. Every form is
// read by the list's reader for its extension (TSysLogMessageCollection::
// LoadFromFile). Saving writes what the file's form holds
// (TSysLogMessageCollection::FitIn) and says in a box which messages it
// left out or wrote changed.
#include "model/SysLogMessageCollection.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;
class TMessageGrid;

class TMessageFileCommands : public QObject {
  Q_OBJECT

public:
  static constexpr const char *DefaultExt = "xml";
  // The row asked before a line file (".bsd", ".ietf") is loaded.
  static constexpr int PreserveNewLinesRow = 463;

  // AWindow parents the boxes and choosers; ASetUnsaved sets the window's
  // unsaved-changes mark.
  TMessageFileCommands(QWidget *AWindow, TMessageGrid &AGrid, std::function<void(bool)> ASetUnsaved,
                       QObject *parent = nullptr);

  // A message file as the commands read it: by the list's reader for its
  // extension. A failure is logged and raises with a text that names the file
  // and, where known, the message or line, and the reason. The line files
  // (".bsd", ".ietf", text files) read every message they can: the lines they
  // left out and those read with a change go to AReport, when given; a line
  // file none of whose lines read fails.
  static TSysLogMessageCollection ReadMessageFile(const std::string &AFileName, bool APreserveNewLines,
                                                  TLoadReport *AReport = nullptr);

  // Asked before Load From File replaces the list (whether unsaved changes may
  // go); false ends the command. Without it the list is replaced at once.
  void SetMayReplaceList(std::function<bool()> AMayReplaceList);
  // The window's language for the boxes' texts (English without it).
  void SetLanguageID(std::function<int()> ALanguageID);

  // The string-table rows of the boxes after a save: the records written; one
  // row for each way a message can fare in a file that does not hold it as it
  // is (TFileFit), each followed by the first few such messages, named by
  // MessageRow (with what changed or why it was left out, where the way says
  // neither) and the count of the rest.
  // A row that counts has a second row for one ("...OneRow").
  enum TSavedRow {
    SavedRecordsRow = 480,
    OtherKindRow = 481,
    TextOnlyRow = 482,
    LineStartRow = 483,
    TextAloneRow = 484,
    SplitRow = 485,
    StaysUnsavedRow = 486,
    ChangedRow = 540,
    RefusedRow = 541,
    MessageRow = 542,
    MessageChangedRow = 543,
    MessageRefusedRow = 544,
    MoreMessagesRow = 545,
    SavedRecordOneRow = 600,
    OtherKindOneRow = 601,
    TextOnlyOneRow = 602,
    LineStartOneRow = 603,
    TextAloneOneRow = 604,
    SplitOneRow = 605,
    ChangedOneMessageRow = 606,
    RefusedOneRow = 607,
    MoreMessagesOneRow = 609,
  };
  // The messages a box names for each way, before the count of the rest.
  static constexpr size_t NamedMessages = 3;
  // The characters of a Message cell a box shows to name its row.
  static constexpr int NamedTextLength = 30;

  // How a box names a message: its row in the grid as the grid shows it (from
  // 1; ungrouped, in the grid's order) and the start of its Message cell, so
  // the operator can find it.
  struct TRowName {
    int Row = 0;
    std::string Text;
  };
  static TRowName RowName(TMessageGrid &AGrid, int AListIndex);
  // The string-table rows of the box after a load: the file, the lines left
  // out and those read with a change, each line named with its reason or field.
  enum TLoadRow {
    LoadedFileRow = 530,
    LeftOutOneRow = 531,
    LeftOutManyRow = 532,
    LineRow = 533,
    LinesRow = 534,
    MoreRow = 535,
    ChangedOneRow = 536,
    ChangedManyRow = 537,
    MoreOneRow = 608,
  };

  // What a load of AFileName reports, in the language's words: how many lines
  // were left out and how many read with a change, each followed by the first
  // few lines with their reasons or fields, all after "File NAME: ", parts
  // joined by ABreak (a line break for a box, "; " for a log line). Empty when
  // the report is.
  static std::string LoadReportText(int ALanguageID, const std::string &AFileName, const TLoadReport &AReport,
                                    std::string_view ABreak = "\n");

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
  // messages were left out or changed and why, each way with the first few
  // messages it took (ARowName names the message at an index of the saved
  // list), in the language's words.
  static std::string SavedText(int ALanguageID, const std::string &AFileName, const TSavedMessages &ASaved,
                               const std::function<TRowName(int)> &ARowName);
  // Runs one command; a failure shows its text in an error box.
  void Run(const std::function<void()> &ACommand);
  // What a line file's load reports: said once in a box in the window's
  // language (an error box when lines were left out) and in the log.
  void TellLoadReport(const std::string &AFileName, const TLoadReport &AReport);
  // Writes AMessages to a chosen file and says in a box how many records it
  // wrote and what it left out or changed, naming those messages by their rows
  // (AListIndexes: each message's index in the grid's list). For the whole list (Save To File)
  // the box comes only when the file does not hold all of it, and the folder
  // is remembered once the file is written; Save Selected always tells and
  // remembers nothing. Nothing when the chooser was cancelled; a file that
  // cannot be written raises, and the save folder stays as it was.
  std::optional<TSavedMessages> Save(const TSysLogMessageCollection &AMessages,
                                     const std::vector<int> &AListIndexes, bool AWholeList);
  int LanguageID() const;

  QWidget *FWindow;
  TMessageGrid &FGrid;
  std::function<void(bool)> FSetUnsaved;
  std::function<bool()> FMayReplaceList;
  std::function<int()> FLanguageID;
};
