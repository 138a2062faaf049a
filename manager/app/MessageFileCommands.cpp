#include "manager/app/MessageFileCommands.h"
#include "foundation/AsciiText.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "manager/app/MessageGrid.h"
#include "manager/services/AnswerService.h"
#include "manager/services/StringTable.h"
#include "manager/services/WaitCursor.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace {

constexpr const char *FormSection = "Main";
constexpr const char *LastOpenFileDir = "LastOpenFileDir";
constexpr const char *LastSaveFileDir = "LastSaveFileDir";

std::string StoredFolder(const char *AValueName) {
  const std::string folder = TUtilities::GetFormKey(FormSection, AValueName);
  return IsBlank(folder) ? std::string() : folder;
}

void StoreFolderOf(const char *AValueName, const std::string &AFileName) {
  TUtilities::SetFormKey(FormSection, AValueName, std::filesystem::path(AFileName).parent_path().string());
}

// The open or the save chooser of message files; nothing when cancelled.
std::optional<std::string> Choose(QWidget *AWindow, bool AOpen, const std::string &AInitialDir) {
  TAnswerService &answers = TAnswerService::Current();
  if (AOpen)
    return answers.ChooseOpenFile(
        AWindow, {"", AInitialDir, TMessageFileCommands::DefaultExt, TMessageFileCommands::OpenFilter, ""});
  return answers.ChooseSaveFile(
      AWindow, {"", AInitialDir, TMessageFileCommands::DefaultExt, TMessageFileCommands::SaveFilter, ""});
}

std::string LowerExtension(const std::string &AFileName) {
  return LowerAscii(std::filesystem::path(AFileName).extension().string());
}

} // namespace

TMessageFileCommands::TMessageFileCommands(QWidget *AWindow, TMessageGrid &AGrid,
                                           std::function<void(bool)> ASetUnsaved, QObject *parent)
    : QObject(parent), FWindow(AWindow), FGrid(AGrid), FSetUnsaved(std::move(ASetUnsaved)) {}

void TMessageFileCommands::SetMayReplaceList(std::function<bool()> AMayReplaceList) {
  FMayReplaceList = std::move(AMayReplaceList);
}

void TMessageFileCommands::SetLanguageID(std::function<int()> ALanguageID) {
  FLanguageID = std::move(ALanguageID);
}

int TMessageFileCommands::LanguageID() const {
  const int id = FLanguageID ? FLanguageID() : 1;
  return TStringTable::IsLanguage(id) ? id : 1;
}

// ---- reading ---------------------------------------------------------------

TSysLogMessageCollection TMessageFileCommands::ReadMessageFile(const std::string &AFileName,
                                                               bool APreserveNewLines,
                                                               std::vector<TSkippedLine> *ASkipped) {
  TSysLogMessageCollection messages;
  try {
    if (std::vector<TSkippedLine> skipped = messages.LoadFromFile(AFileName, APreserveNewLines);
        !skipped.empty()) {
      // A file none of whose lines read is no file of that kind at all.
      if (messages.Count() == 0)
        throw EMessageFileError("", SkippedLinesText(skipped, "; "));
      if (ASkipped)
        *ASkipped = std::move(skipped);
    }
  } catch (const std::exception &e) {
    LogError("Exception loading Message Collection from File %s: %s", AFileName, std::string(e.what()));
    throw std::runtime_error(Format("Error loading file %s: %s", AFileName, std::string(e.what())));
  }
  return messages;
}

// ---- commands ------------------------------------------------------------------

void TMessageFileCommands::Run(const std::function<void()> &ACommand) {
  RunShowingFailure(FWindow, LanguageID(), ACommand);
}

void TMessageFileCommands::TellSkipped(const std::string &AFileName,
                                       const std::vector<TSkippedLine> &ASkipped) {
  if (ASkipped.empty())
    return;
  LogWarn("File %s: %s", AFileName, SkippedLinesText(ASkipped, "; "));
  TAnswerService::Current().ShowError(FWindow, Format("File %s: %s", AFileName, SkippedLinesText(ASkipped)));
}

void TMessageFileCommands::LoadFromFile() {
  Run([this] {
    if (FMayReplaceList && !FMayReplaceList())
      return;
    std::string folder = StoredFolder(LastOpenFileDir);
    if (folder.empty()) {
      const std::string bundled = TUtilities::ExecutableDir() + "/SysLogFiles";
      std::error_code ec;
      if (std::filesystem::is_directory(bundled, ec))
        folder = bundled;
    }
    const std::optional<std::string> file = Choose(FWindow, true, folder);
    if (!file)
      return;
    StoreFolderOf(LastOpenFileDir, *file);
    const std::string ext = LowerExtension(*file);
    bool preserveNewLines = false;
    if (ext == ".bsd" || ext == ".ietf")
      preserveNewLines = TAnswerService::Current().Confirm(FWindow, PreserveNewLinesQuestion);
    std::vector<TSkippedLine> skipped;
    {
      TWaitCursor hourglass;
      // The grid keeps its list until the new one is read.
      FGrid.Model().ReplaceMessages(ReadMessageFile(*file, preserveNewLines, &skipped));
      LogDebug("Loaded %d messages", FGrid.Messages().Count());
    }
    TellSkipped(*file, skipped);
    // The list is the file's: nothing in it is unsaved.
    FSetUnsaved(false);
  });
}

void TMessageFileCommands::AppendFromFile() {
  Run([this] {
    const std::optional<std::string> file = Choose(FWindow, true, StoredFolder(LastOpenFileDir));
    if (!file)
      return;
    StoreFolderOf(LastOpenFileDir, *file);
    std::vector<TSkippedLine> skipped;
    {
      TWaitCursor hourglass;
      FGrid.Model().AppendMessages(ReadMessageFile(*file, false, &skipped));
      FSetUnsaved(true);
    }
    TellSkipped(*file, skipped);
  });
}

std::string TMessageFileCommands::SavedText(int ALanguageID, const std::string &AFileName,
                                            const TSavedMessages &ASaved) {
  auto row = [ALanguageID](int ARow) { return TStringTable::Row(ALanguageID, ARow); };
  std::string text = FormatRow(row(SavedRecordsRow).c_str(), ASaved.Records, AFileName);
  const std::optional<TSysLogMessageKind> kind = TSysLogMessageCollection::KindSavedTo(AFileName);
  const std::string kindName =
      kind ? std::string(MessageTypeToString(*kind == TSysLogMessageKind::IETF ? smtIETF : smtBSD)) : "";
  const struct {
    TFileFit Fit;
    int Row;
  } reasons[] = {
      {TFileFit::OtherKind, OtherKindRow}, {TFileFit::TextOnly, TextOnlyRow},
      {TFileFit::LineStart, LineStartRow}, {TFileFit::TextAlone, TextAloneRow},
      {TFileFit::Split, SplitRow},
  };
  for (const auto &reason : reasons) {
    const int count = ASaved.Of(reason.Fit);
    if (count == 0)
      continue;
    text += '\n';
    text += reason.Fit == TFileFit::OtherKind ? FormatRow(row(reason.Row).c_str(), count, kindName)
                                              : FormatRow(row(reason.Row).c_str(), count);
  }
  return text;
}

std::optional<TSavedMessages> TMessageFileCommands::Save(const TSysLogMessageCollection &AMessages,
                                                         bool AWholeList) {
  const std::optional<std::string> file = Choose(FWindow, false, StoredFolder(LastSaveFileDir));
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
  if (!saved.HoldsAll())
    LogWarn("File %s: %d messages left out, %d written as the file's form holds them", *file, saved.LeftOut(),
            saved.Written() - saved.Of(TFileFit::Held));
  if (!AWholeList || !saved.HoldsAll()) {
    std::string text = SavedText(LanguageID(), *file, saved);
    if (AWholeList)
      text += "\n" + TStringTable::Row(LanguageID(), StaysUnsavedRow);
    TAnswerService::Current().ShowInformation(FWindow, text);
  }
  return saved;
}

bool TMessageFileCommands::SaveToFile() {
  bool holdsAll = false;
  Run([this, &holdsAll] {
    const std::optional<TSavedMessages> saved = Save(FGrid.Messages(), true);
    if (!saved)
      return;
    holdsAll = saved->HoldsAll();
    // Only a file that holds the whole list makes it saved.
    if (holdsAll)
      FSetUnsaved(false);
  });
  return holdsAll;
}

void TMessageFileCommands::SaveSelectedToFile() {
  Run([this] {
    TSysLogMessageCollection selected;
    for (int row : FGrid.SelectedRows())
      selected.Add(FGrid.Messages().GetMessage(row).Clone());
    Save(selected, false);
  });
}
