/*
 * Loads, appends and saves the grid's messages as files and tells the operator what a file could
 * not give or hold. Each command runs inside Run, asks for a file first, then reads or writes
 * under a wait cursor and shows its report once the cursor is gone. Reading goes through
 * ReadMessageFile, which returns a separate list that the grid's model takes over only after
 * success. Both save commands share Save, whose verdicts per message SavedText turns into the
 * box's text. The unsaved mark is changed through a callback, and only after the file work has
 * succeeded.
 */
#include "manager/app/MessageFileCommands.h"
#include "foundation/AsciiText.h"
#include "manager/services/FileFilter.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "manager/app/MessageGrid.h"
#include "manager/services/AnswerService.h"
#include "manager/services/QtText.h"
#include "manager/services/StringTable.h"
#include "manager/services/WaitCursor.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace {

// The open and the save folder are kept under separate keys, so choosing a file to load does not
// move the place where the save chooser starts.
constexpr const char *FormSection = "Main";
constexpr const char *LastOpenFileDir = "LastOpenFileDir";
constexpr const char *LastSaveFileDir = "LastSaveFileDir";

// A stored value of nothing but blanks counts as no folder, so callers need to test only for an
// empty string.
std::string StoredFolder(const char *AValueName) {
  const std::string folder = TUtilities::GetFormKey(FormSection, AValueName);
  return IsBlank(folder) ? std::string() : folder;
}

void StoreFolderOf(const char *AValueName, const std::string &AFileName) {
  TUtilities::SetFormKey(FormSection, AValueName, std::filesystem::path(AFileName).parent_path().string());
}

// The open or the save chooser of message files, its filter in language
// ALanguageID; nothing when cancelled.
std::optional<std::string> Choose(QWidget *AWindow, bool AOpen, const std::string &AInitialDir,
                                  int ALanguageID) {
  TAnswerService &answers = TAnswerService::Current();
  if (AOpen)
    return answers.ChooseOpenFile(AWindow, {"", AInitialDir, TMessageFileCommands::DefaultExt,
                                            FileFilter(ALanguageID, MessageOpenFilter), ""});
  return answers.ChooseSaveFile(AWindow, {"", AInitialDir, TMessageFileCommands::DefaultExt,
                                          FileFilter(ALanguageID, MessageSaveFilter), ""});
}

// Lower case makes the comparison independent of how the name is typed: "Log.BSD" gives ".bsd",
// and a name without an extension gives an empty string.
std::string LowerExtension(const std::string &AFileName) {
  return LowerAscii(std::filesystem::path(AFileName).extension().string());
}

// The lines a load report names, in the words of the language's rows: the
// count of lines left out and the first few with their reasons, then the count
// of lines read with a change and the first few with their fields, each part
// after ABreak.
std::string LinesText(int ALanguageID, const TLoadReport &AReport, std::string_view ABreak) {
  using TRow = TMessageFileCommands::TLoadRow;
  auto row = [ALanguageID](TRow ARow) { return TStringTable::Row(ALanguageID, ARow); };
  constexpr size_t Shown = 5;
  std::string text;
  // Puts the break before each part except the first, so the text neither starts nor ends with
  // one.
  auto part = [&](const std::string &APart) {
    if (!text.empty())
      text.append(ABreak);
    text += APart;
  };
  // One list: its count, then its first lines, each with what is said of it.
  auto list = [&](int ALines, TRow AOne, TRow AMany, const auto &AItems, auto ASaid) {
    // An empty list adds nothing, not even its count, so a report with changed lines alone starts
    // directly with their count.
    if (AItems.empty())
      return;
    part(ALines == 1 ? row(AOne) : FormatRow(row(AMany).c_str(), ALines));
    for (size_t i = 0; i < AItems.size() && i < Shown; ++i) {
      const auto &item = AItems[i];
      part(item.Lines > 1
               ? FormatRow(row(TRow::LinesRow).c_str(), item.Line, item.Line + item.Lines - 1, ASaid(item))
               : FormatRow(row(TRow::LineRow).c_str(), item.Line, ASaid(item)));
    }
    if (AItems.size() > Shown) {
      const int more = static_cast<int>(AItems.size() - Shown);
      part(FormatRow(TStringTable::CountRow(ALanguageID, more, TRow::MoreOneRow, TRow::MoreRow).c_str(),
                     more));
    }
  };
  list(SkippedLineCount(AReport.Skipped), TRow::LeftOutOneRow, TRow::LeftOutManyRow, AReport.Skipped,
       [](const TSkippedLine &ALine) { return ALine.Reason; });
  list(ChangedLineCount(AReport.Changed), TRow::ChangedOneRow, TRow::ChangedManyRow, AReport.Changed,
       [](const TChangedLine &ALine) { return ALine.Field; });
  return text;
}

} // namespace

// The grid is held by reference and must outlive this object. ASetUnsaved is called without a test
// and so must be a real function, while the two callbacks set below may stay unset.
TMessageFileCommands::TMessageFileCommands(QWidget *AWindow, TMessageGrid &AGrid,
                                           std::function<void(bool)> ASetUnsaved, QObject *parent)
    : QObject(parent), FWindow(AWindow), FGrid(AGrid), FSetUnsaved(std::move(ASetUnsaved)) {}

// Without this callback LoadFromFile replaces the list without asking; when it is set, a false
// answer ends the command before the chooser opens.
void TMessageFileCommands::SetMayReplaceList(std::function<bool()> AMayReplaceList) {
  FMayReplaceList = std::move(AMayReplaceList);
}

void TMessageFileCommands::SetLanguageID(std::function<int()> ALanguageID) {
  FLanguageID = std::move(ALanguageID);
}

// Falls back to language 1 when no callback is set or when the callback gives an id the string
// table does not have, so row lookups get a usable language.
int TMessageFileCommands::LanguageID() const {
  const int id = FLanguageID ? FLanguageID() : 1;
  return TStringTable::IsLanguage(id) ? id : 1;
}

// ---- reading ---------------------------------------------------------------

TSysLogMessageCollection TMessageFileCommands::ReadMessageFile(const std::string &AFileName,
                                                               bool APreserveNewLines, TLoadReport *AReport) {
  TSysLogMessageCollection messages;
  try {
    // An empty report is passed over even when no message was read, so an empty list can be a
    // valid result. No messages together with a report that names lines is a failure instead.
    // AReport may be null, in which case the details are dropped.
    if (TLoadReport report = messages.LoadFromFile(AFileName, APreserveNewLines); !report.Empty()) {
      // A file none of whose lines read is no file of that kind at all.
      if (messages.Count() == 0)
        throw EMessageFileError("", LinesText(1, report, "; "));
      if (AReport)
        *AReport = std::move(report);
    }
  } catch (const std::exception &e) {
    // The failure is logged here and raised again with the file name in its text, because the
    // reason alone would not tell the operator which file it concerns.
    LogError("Exception loading Message Collection from File %s: %s", AFileName, std::string(e.what()));
    throw std::runtime_error(Format("Error loading file %s: %s", AFileName, std::string(e.what())));
  }
  return messages;
}

// ---- commands ------------------------------------------------------------------

void TMessageFileCommands::Run(const std::function<void()> &ACommand) {
  // The language is looked up on each call, so a command started after a language switch already
  // uses the new one.
  RunShowingFailure(FWindow, LanguageID(), ACommand);
}

std::string TMessageFileCommands::LoadReportText(int ALanguageID, const std::string &AFileName,
                                                 const TLoadReport &AReport, std::string_view ABreak) {
  if (AReport.Empty())
    return {};
  return FormatRow(TStringTable::Row(ALanguageID, LoadedFileRow).c_str(), AFileName,
                   LinesText(ALanguageID, AReport, ABreak));
}

// The log gets the report in language 1 with "; " between the parts, whatever language the window
// shows; the box gets it in the current language. Lines left out mean lost content and bring the
// error box, while lines merely read with a change bring an information box.
void TMessageFileCommands::TellLoadReport(const std::string &AFileName, const TLoadReport &AReport) {
  if (AReport.Empty())
    return;
  LogWarn(LoadReportText(1, AFileName, AReport, "; "));
  const std::string text = LoadReportText(LanguageID(), AFileName, AReport);
  if (AReport.Skipped.empty())
    TAnswerService::Current().ShowInformation(FWindow, text);
  else
    TAnswerService::Current().ShowError(FWindow, text);
}

void TMessageFileCommands::LoadFromFile() {
  Run([this] {
    if (FMayReplaceList && !FMayReplaceList())
      return;
    std::string folder = StoredFolder(LastOpenFileDir);
    // The sample folder beside the executable is offered only until a folder has been remembered.
    // The error_code form of is_directory turns a failed lookup into false instead of an exception
    // that would end the command.
    if (folder.empty()) {
      const std::string bundled = TUtilities::ExecutableDir() + "/SysLogFiles";
      std::error_code ec;
      if (std::filesystem::is_directory(bundled, ec))
        folder = bundled;
    }
    const std::optional<std::string> file = Choose(FWindow, true, folder, LanguageID());
    if (!file)
      return;
    // Remembered before the file is read, so the next chooser opens in this folder even when the
    // load fails.
    StoreFolderOf(LastOpenFileDir, *file);
    const std::string ext = LowerExtension(*file);
    // The question is put only for the extensions .bsd and .ietf; other files are read with the
    // flag off. It comes before the wait cursor is set, since the operator has to answer it.
    bool preserveNewLines = false;
    if (ext == ".bsd" || ext == ".ietf")
      preserveNewLines = TAnswerService::Current().Confirm(
          FWindow, TStringTable::RowOr(LanguageID(), PreserveNewLinesRow, "Preserve newline characters?"));
    TLoadReport report;
    {
      TWaitCursor hourglass;
      // The grid keeps its list until the new one is read.
      FGrid.Model().ReplaceMessages(ReadMessageFile(*file, preserveNewLines, &report));
      LogDebug("Loaded %d messages", FGrid.Messages().Count());
    }
    // Stands after the block so that the wait cursor is already gone when a box opens. A failed
    // read never gets this far, which leaves the unsaved mark as it was.
    TellLoadReport(*file, report);
    // The list is the file's: nothing in it is unsaved.
    FSetUnsaved(false);
  });
}

// Appending drops nothing, so there is no question about unsaved changes here, and newlines are
// not preserved whatever the extension. The file is read completely before the model is touched,
// so a failed read leaves both the list and the unsaved mark alone.
void TMessageFileCommands::AppendFromFile() {
  Run([this] {
    const std::optional<std::string> file =
        Choose(FWindow, true, StoredFolder(LastOpenFileDir), LanguageID());
    if (!file)
      return;
    StoreFolderOf(LastOpenFileDir, *file);
    TLoadReport report;
    {
      TWaitCursor hourglass;
      FGrid.Model().AppendMessages(ReadMessageFile(*file, false, &report));
      FSetUnsaved(true);
    }
    TellLoadReport(*file, report);
  });
}

// Names a message by its place in the grid, counted from 1, because the list index does not follow
// the grid's sort order. The text is what the message column shows, shortened to fit one line. CR
// LF is replaced as a pair first; otherwise one line break would become two spaces.
TMessageFileCommands::TRowName TMessageFileCommands::RowName(TMessageGrid &AGrid, int AListIndex) {
  QString text =
      TMessageGridModel::CellValue(AGrid.Messages().GetMessage(AListIndex), TMessageGridModel::colMessage)
          .toString();
  // One line in the box, however the text breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  for (QChar &c : text)
    if (c == u'\r' || c == u'\n' || c == u'\t')
      c = u' ';
  if (text.size() > NamedTextLength) {
    // Never half of a character outside the BMP.
    const qsizetype cut = text[NamedTextLength - 1].isHighSurrogate() ? NamedTextLength - 1 : NamedTextLength;
    text = text.left(cut) + QChar(0x2026);
  }
  return {AGrid.RowOfListIndex(AListIndex) + 1, S(text)};
}

// Builds the headline with the number of records, then one block for each reason that occurs, in
// the order of the table below. The index given to ARowName is a position in the saved collection,
// not in the grid's list; the caller translates it.
std::string TMessageFileCommands::SavedText(int ALanguageID, const std::string &AFileName,
                                            const TSavedMessages &ASaved,
                                            const std::function<TRowName(int)> &ARowName) {
  auto row = [ALanguageID](int ARow) { return TStringTable::Row(ALanguageID, ARow); };
  auto countRow = [ALanguageID](int ACount, int AOne, int AMany) {
    return TStringTable::CountRow(ALanguageID, ACount, AOne, AMany);
  };
  std::string text = FormatRow(countRow(ASaved.Records, SavedRecordOneRow, SavedRecordsRow).c_str(),
                               ASaved.Records, AFileName);
  const std::optional<TSysLogMessageKind> kind = TSysLogMessageCollection::KindSavedTo(AFileName);
  // Only the OtherKind row uses this name; it stays empty when the file name does not settle a
  // kind.
  const std::string kindName =
      kind ? std::string(MessageTypeToString(*kind == TSysLogMessageKind::IETF ? smtIETF : smtBSD)) : "";
  const struct {
    TFileFit Fit;
    int One, Row;
  } reasons[] = {
      {TFileFit::OtherKind, OtherKindOneRow, OtherKindRow},
      {TFileFit::TextOnly, TextOnlyOneRow, TextOnlyRow},
      {TFileFit::LineStart, LineStartOneRow, LineStartRow},
      {TFileFit::Refused, RefusedOneRow, RefusedRow},
      {TFileFit::TextAlone, TextAloneOneRow, TextAloneRow},
      {TFileFit::Split, SplitOneRow, SplitRow},
      {TFileFit::Changed, ChangedOneMessageRow, ChangedRow},
  };
  for (const auto &reason : reasons) {
    const int count = ASaved.Of(reason.Fit);
    if (count == 0)
      continue;
    text += '\n';
    const std::string counted = countRow(count, reason.One, reason.Row);
    text += reason.Fit == TFileFit::OtherKind ? FormatRow(counted.c_str(), count, kindName)
                                              : FormatRow(counted.c_str(), count);
    // The first rows as the grid shows them.
    std::vector<std::pair<int, const TMessageVerdict *>> rows;
    // The verdicts come by position in the saved collection, so each is paired with its grid row
    // to be sorted by it. The pointers lead into ASaved, which stays unchanged during the call.
    for (const TMessageVerdict &message : ASaved.NotHeld)
      if (message.Verdict.Fit == reason.Fit)
        rows.emplace_back(ARowName(message.Index).Row, &message);
    const size_t named = std::min(rows.size(), NamedMessages);
    // Only the first few are named, so only those are put in order; the rest of a long list stays
    // unsorted.
    std::partial_sort(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(named), rows.end(),
                      [](const auto &ALeft, const auto &ARight) { return ALeft.first < ARight.first; });
    for (size_t i = 0; i < named; ++i) {
      const TMessageVerdict &message = *rows[i].second;
      const TRowName name = ARowName(message.Index);
      text += "\n  ";
      if (reason.Fit == TFileFit::Changed)
        text += FormatRow(row(MessageChangedRow).c_str(), name.Row, name.Text, message.Verdict.Detail);
      else if (reason.Fit == TFileFit::Refused)
        text += FormatRow(row(MessageRefusedRow).c_str(), name.Row, name.Text, message.Verdict.Detail);
      else
        text += FormatRow(row(MessageRow).c_str(), name.Row, name.Text);
    }
    if (static_cast<size_t>(count) > NamedMessages) {
      const int more = count - static_cast<int>(NamedMessages);
      text += "\n  " + FormatRow(countRow(more, MoreMessagesOneRow, MoreMessagesRow).c_str(), more);
    }
  }
  return text;
}

// AListIndexes runs parallel to AMessages: entry i is the index in the grid's list of message i.
// With {7, 2}, a verdict on message 1 is named by the row of list index 2. A cancelled chooser
// gives nullopt. AWholeList decides whether the folder is remembered and whether a complete save
// passes without a box; a saved selection is reported in every case.
std::optional<TSavedMessages> TMessageFileCommands::Save(const TSysLogMessageCollection &AMessages,
                                                         const std::vector<int> &AListIndexes,
                                                         bool AWholeList) {
  const std::optional<std::string> file = Choose(FWindow, false, StoredFolder(LastSaveFileDir), LanguageID());
  if (!file)
    return std::nullopt;
  TSavedMessages saved;
  {
    TWaitCursor hourglass;
    saved = AMessages.SaveToFile(*file);
  }
  // Only a folder that took a file is remembered.
  if (AWholeList)
    StoreFolderOf(LastSaveFileDir, *file);
  LogDebug("Saved %d messages", saved.Written());
  // The second number counts messages written in altered form: with 8 written, 5 of them Held, it
  // is 3.
  if (!saved.HoldsAll())
    LogWarn("File %s: %d messages left out, %d written as the file's form holds them", *file, saved.LeftOut(),
            saved.Written() - saved.Of(TFileFit::Held));
  if (!AWholeList || !saved.HoldsAll()) {
    std::string text = SavedText(LanguageID(), *file, saved, [&](int AIndex) {
      return RowName(FGrid, AListIndexes[static_cast<size_t>(AIndex)]);
    });
    if (AWholeList)
      text += "\n" + TStringTable::Row(LanguageID(), StaysUnsavedRow);
    TAnswerService::Current().ShowInformation(FWindow, text);
  }
  return saved;
}

// True only when the file holds the whole list. A cancelled chooser, a failure caught by Run and
// an incomplete file all leave the result false, so a caller about to drop the list can rely on
// true alone.
bool TMessageFileCommands::SaveToFile() {
  bool holdsAll = false;
  Run([this, &holdsAll] {
    std::vector<int> all(static_cast<size_t>(FGrid.Messages().Count()));
    // The whole list is saved in its own order, so each position maps to itself: 0, 1, 2 and so
    // on.
    std::iota(all.begin(), all.end(), 0);
    const std::optional<TSavedMessages> saved = Save(FGrid.Messages(), all, true);
    if (!saved)
      return;
    holdsAll = saved->HoldsAll();
    // Only a file that holds the whole list makes it saved.
    if (holdsAll)
      FSetUnsaved(false);
  });
  return holdsAll;
}

// Copies go into a list of their own, so the grid's messages stay where they are. They are added
// in the order of rows, which keeps the two parallel as Save requires. The unsaved mark is left
// alone, since a selection does not stand for the whole list.
void TMessageFileCommands::SaveSelectedToFile() {
  Run([this] {
    TSysLogMessageCollection selected;
    const std::vector<int> rows = FGrid.SelectedRows();
    for (int row : rows)
      selected.Add(FGrid.Messages().GetMessage(row).Clone());
    Save(selected, rows, false);
  });
}
