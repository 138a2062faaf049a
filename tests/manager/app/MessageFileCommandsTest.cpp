// The message file commands of the main window: every file form saved and
// loaded back through the grid, the ".json" forms, the newline question,
// failed reads that keep the grid and say why, the unsaved-changes mark and
// the folders remembered for the choosers.
#include "manager/app/MessageFileCommands.h"

#include "GuiTest.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "manager/app/MessageGrid.h"
#include "manager/services/AnswerService.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <QWidget>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

using TModel = TMessageGridModel;
using TKind = TRecordingAnswerService::TKind;
using TRow = std::vector<std::string>;

const std::string FixtureDir = QUENDREL_FIXTURES;
const std::string None = "<None>";

std::unique_ptr<TBaseSysLogMessage> Bsd(const std::string &AWire, const std::string &ACategory) {
  auto message = std::make_unique<TBSDSysLogMessage>();
  message->SetEncodedMessage(AWire);
  message->SetCategory(ACategory);
  return message;
}

std::unique_ptr<TBaseSysLogMessage> Ietf(const std::string &AWire, const std::string &ACategory) {
  auto message = std::make_unique<TIETFSysLogMessage>();
  message->SetEncodedMessage(AWire);
  message->SetCategory(ACategory);
  return message;
}

std::unique_ptr<TBaseSysLogMessage> TextOnly(const std::string &AText, const std::string &ACategory = "") {
  auto message = std::make_unique<TBSDSysLogMessage>();
  message->SetMessageContent(AText);
  message->SetSendMessageOnly(true);
  message->SetCategory(ACategory);
  return message;
}

// The three kinds of message, as the round trips start from them.
void AddSamples(TSysLogMessageCollection &AInto) {
  AInto.Add(Bsd("<38>Mar  4 05:06:07 10.0.0.10 sshd[42]: first", "Auth"));
  AInto.Add(Ietf("<165>1 2025-03-04T05:06:07.123+01:00 web01 nginx 4711 ID47 [a@1 x=\"1\"] second", "Web"));
  AInto.Add(TextOnly("just text", "Raw"));
}

TRow TextRow(const std::string &AText) { return {"", "TXT", None, None, None, None, None, "", AText}; }

class FileCommandsTest : public TGuiTest {
protected:
  void SetUp() override {
    TUtilities::SetFormKey("Main", "LastOpenFileDir", "");
    TUtilities::SetFormKey("Main", "LastSaveFileDir", "");
    TLogCapture::Instance().Clear();
  }

  std::string Path(const std::string &AName) const { return (FDir.path() / AName).string(); }

  // The grid's rows as shown, top to bottom; an empty cell is "".
  std::vector<TRow> Rows() {
    std::vector<TRow> rows;
    QAbstractItemModel *model = FView->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      TRow cells;
      for (int column = 0; column < TModel::ColumnCount; ++column)
        cells.push_back(model->index(row, column).data().toString().toStdString());
      rows.push_back(cells);
    }
    return rows;
  }

  void Load(const std::string &AFile) {
    Answers->FileAnswers.push_back(AFile);
    FCommands.LoadFromFile();
  }
  void Append(const std::string &AFile) {
    Answers->FileAnswers.push_back(AFile);
    FCommands.AppendFromFile();
  }
  void Save(const std::string &AFile) {
    Answers->FileAnswers.push_back(AFile);
    FCommands.SaveToFile();
  }
  void Fill() {
    TSysLogMessageCollection samples;
    AddSamples(samples);
    FGrid.Model().ReplaceMessages(std::move(samples));
  }

  testsupport::ScopedEnv FTZ{"TZ", std::string("Europe/Berlin")};
  testsupport::TempDir FDir;
  TSysLogMessageCollection FMessages;
  QWidget FWindow;
  QTableView *FView = new QTableView(&FWindow);
  TMessageGrid FGrid{FView, &FMessages};
  std::vector<bool> FMarks; // every change of the unsaved-changes mark
  TMessageFileCommands FCommands{&FWindow, FGrid, [this](bool AUnsaved) { FMarks.push_back(AUnsaved); }};
};

TEST_F(FileCommandsTest, EveryFileFormLoadsBackWhatItCarries) {
  const TRow bsd = {"Auth", "BSD", "10.0.0.10", "Informational", "SecurityOne", "Mar  4 05:06:07",
                    "sshd", "42",  "first"};
  const TRow ietf = {"Web",    "IETF",         "web01",
                     "Notice", "LocalUseFour", "2025-03-04T05:06:07.123+01:00",
                     "nginx",  "4711",         "ID47 [a@1 x=\"1\"] second"};
  const TRow text = {"Raw", "TXT", None, None, None, None, None, "", "just text"};
  auto withoutCategory = [](TRow ARow) {
    ARow[TModel::colCategory] = "";
    return ARow;
  };
  struct TCase {
    std::string Name;
    bool AsksAboutNewLines;
    std::vector<TRow> Expected;
  };
  const TCase cases[] = {
      // Everything but the year of a BSD time stamp.
      {"all.xml", false, {bsd, ietf, text}},
      // One file-form object per line, with the category and the IETF offset.
      {"all.json", false, {bsd, ietf, text}},
      {"all.JSON", false, {bsd, ietf, text}},
      // Wire texts of one kind; a text-only message is no BSD message.
      {"all.bsd", true, {withoutCategory(bsd)}},
      {"all.ietf", true, {withoutCategory(ietf)}},
      // The texts of BSD messages, each read back as a text-only message.
      {"all.txt", false, {TextRow("first"), TextRow("just text")}},
      {"no extension", false, {TextRow("first"), TextRow("just text")}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Fill();
    Answers->Asked.clear();
    Save(Path(c.Name));
    FGrid.Model().ReplaceMessages(TSysLogMessageCollection());
    Answers->ConfirmAnswers.push_back(true);
    Load(Path(c.Name));
    EXPECT_TRUE(Answers->Texts(TKind::Error).empty());
    const std::vector<std::string> questions = Answers->Texts(TKind::Confirmation);
    EXPECT_EQ(questions.size(), c.AsksAboutNewLines ? 1u : 0u);
    if (c.AsksAboutNewLines) {
      EXPECT_EQ(questions[0], "Preserve newline characters?");
    }
    Answers->ConfirmAnswers.clear();
    EXPECT_EQ(Rows(), c.Expected);
  }
}

TEST_F(FileCommandsTest, SavedListsOfEveryKindAndEmptyListsLoadBack) {
  // The list's own ".json" files: a single message, and no message at all.
  FGrid.Model().ReplaceMessages(TSysLogMessageCollection());
  Save(Path("empty.json"));
  EXPECT_EQ(testsupport::ReadFileBytes(FDir / "empty.json"), "");
  FMessages.Add(TextOnly("stays"));
  FGrid.Model().MessagesChanged();
  Load(Path("empty.json"));
  EXPECT_TRUE(Rows().empty());

  FMessages.Add(TextOnly("single"));
  FGrid.Model().MessagesChanged();
  Save(Path("single.json"));
  FGrid.Model().ReplaceMessages(TSysLogMessageCollection());
  Load(Path("single.json"));
  EXPECT_EQ(Rows(), (std::vector<TRow>{TextRow("single")}));
  EXPECT_TRUE(Answers->Texts(TKind::Error).empty());
  EXPECT_TRUE(TLogCapture::Instance().Matching("Exception loading").empty());
}

TEST_F(FileCommandsTest, MessageSetDocumentsLoadWireFormMessages) {
  Load(FixtureDir + "/MessageSet.json");
  EXPECT_EQ(Rows(), (std::vector<TRow>{
                        {"", "BSD", "10.0.0.99", "Notice", "SecurityOne", "Mar  4 05:06:07", "sshd", "1234",
                         "Accepted password for root"},
                        {"", "IETF", "host1", "Error", "LocalUseFour", "2023-01-10T12:00:00.000-05:00",
                         "app1", "4711", "ID47 [origin ip=\"10.0.0.1\"] An application event"},
                        TextRow("Just the text"),
                    }));
  EXPECT_TRUE(Answers->Texts(TKind::Confirmation).empty());
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("Loaded 3 messages"));
}

// The extension picks the form in any letter case, as a save picks it.
TEST_F(FileCommandsTest, JsonInCapitalsIsJson) {
  const std::string file = Path("set.JSON");
  std::filesystem::copy_file(FixtureDir + "/MessageSet.json", file);
  Load(file);
  ASSERT_EQ(Rows().size(), 3u);
  EXPECT_EQ(Rows()[0][TModel::colHost], "10.0.0.99");
  EXPECT_EQ(Rows()[1][TModel::colMsgType], "IETF");
  EXPECT_TRUE(Answers->Texts(TKind::Error).empty());
}

// A file that does not read whole changes nothing, Load and Append alike, and
// the error box names the file, the message or line where known, and why.
TEST_F(FileCommandsTest, FailedLoadKeepsTheGridAndTheMarkAndSaysWhy) {
  TBSDSysLogMessage good;
  good.SetEncodedMessage("<38>Mar  4 05:06:07 10.0.0.10 sshd[42]: first");
  const std::string goodLine = good.AsJSONFileString();
  struct TCase {
    std::string File;
    std::string Content; // written when not empty
    std::string Where, Reason;
  };
  const TCase cases[] = {
      {FixtureDir + "/Broken.xml", "", "", "XML parse error at line 4"},
      {Path("timestamp.xml"),
       "<Messages>\n  <Message MsgType=\"BSD\">a</Message>\n  <Message MsgType=\"IETF\" "
       "TimeStamp=\"garbage\"/>\n"
       "</Messages>\n",
       "message 2 (line 3)", "TimeStamp \"garbage\" is not an ISO 8601 time stamp"},
      {Path("other.xml"), "<Config/>", "", "The document \"Config\" holds no messages"},
      {Path("notarray.json"), R"({"messageSet":"notarray"})", "", "\"messageSet\" is not an array"},
      {FixtureDir + "/MessageSetBrokenSecond.json", "", "message 2 of \"messageSet\"",
       "The message has no \"type\""},
      {Path("notobject.json"), R"({"messageSet":[{"type":"BSD"},7]})", "message 2 of \"messageSet\"",
       "The message is not a JSON object"},
      {Path("wrongkind.json"), R"({"messageSet":[{"type":"IETF","host":"h","sendTo":7}]})",
       "message 1 of \"messageSet\"", "\"sendTo\" is not an array of destination objects"},
      {Path("name.json"), R"({"messageSet":[{"type":"BSD"},{"type":"BSD","facility":"LocalUse0"}]})",
       "message 2 of \"messageSet\"", "facility \"LocalUse0\" is no facility name"},
      {Path("namelines.json"),
       goodLine + "\r\n" + R"({"type":"IETF","facility":"Kernel","severity":"Warn"})" + "\r\n",
       "message 2 (line 2)", "severity \"Warn\" is no severity name"},
      {Path("lines.json"), goodLine + "\r\n\r\n" + goodLine.substr(0, 20) + "\r\n", "message 2 (line 3)",
       "The line is no JSON object"},
      // A value that does not read as its field, and a header no POST would take.
      {Path("pid.json"), goodLine + "\r\n" + R"({"type":"BSD","processId":"abc"})" + "\r\n",
       "message 2 (line 2)", "processId \"abc\" is not a whole number"},
      {Path("header.json"), R"({"type":"BSD","host":"a b"})", "message 1 (line 1)",
       "host \"a b\" holds a blank or a control character"},
      {Path("version.json"), R"({"messageSet":[{"type":"IETF","version":0}]})", "message 1 of \"messageSet\"",
       "version \"0\" is not a number from 1 to 999"},
      {FixtureDir + "/NotMessages.json", "", "",
       "The file holds neither a message set nor one message per line"},
      {Path("text.bsd"), "just some text\r\nthat is no syslog\r\n", "",
       "2 lines of the file were left out; lines 1-2: The text is no BSD syslog message: Invlaid Priority"},
      {Path("missing.xml"), "", "", "Cannot open"},
      {Path("missing.json"), "", "", "Cannot open"},
      {Path("missing.txt"), "", "", "Cannot open"},
      {FDir.str(), "", "", ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.File);
    if (!c.Content.empty())
      testsupport::WriteFileBytes(c.File, c.Content);
    for (bool append : {false, true}) {
      SCOPED_TRACE(append ? "append" : "load");
      Fill();
      FMarks.clear();
      Answers->Asked.clear();
      TLogCapture::Instance().Clear();
      const std::vector<TRow> before = Rows();
      Answers->ConfirmAnswers.push_back(false);
      if (append)
        Append(c.File);
      else
        Load(c.File);
      EXPECT_EQ(Rows(), before);
      EXPECT_TRUE(FMarks.empty());
      const std::vector<std::string> errors = Errors();
      ASSERT_EQ(errors.size(), 1u);
      std::string expected = "Error loading file " + c.File + ": ";
      if (!c.Where.empty())
        expected += c.Where + ": ";
      EXPECT_EQ(errors[0].rfind(expected + c.Reason, 0), 0u) << errors[0];
      EXPECT_TRUE(
          TLogCapture::Instance().WaitFor("Exception loading Message Collection from File " + c.File));
    }
  }
}

// A line file loads the messages that read; the lines left out are named once
// in an error box and in the log.
TEST_F(FileCommandsTest, LineFilesLoadWhatReadsAndNameTheLinesLeftOut) {
  const std::string bsd = Path("mixed.bsd");
  testsupport::WriteFileBytes(bsd, "# saved by hand\r\n"
                                   "<38>Mar  4 05:06:07 10.0.0.10 sshd[42]: first\r\n"
                                   "<38>Mar 34 05:06:07 10.0.0.10 sshd[42]: bad day\r\n"
                                   "<38>Mar  4 05:06:08 10.0.0.10 sshd[42]: second\r\n");
  const std::string ietf = Path("mixed.ietf");
  testsupport::WriteFileBytes(ietf, "<165>1 2025-03-04T05:06:07.123Z web01 nginx 4711 ID47 - fine\r\n"
                                    "<165>1 garbage\r\n"
                                    "<999>1 2025-03-04T05:06:07.123Z web01 nginx 4711 ID47 - no PRI\r\n"
                                    "<html>its second line</html>\r\n");
  const struct {
    std::string File;
    std::vector<std::string> Texts;
    std::string Box;
  } cases[] = {
      {bsd,
       {"first", "second"},
       "File " + bsd +
           ": 2 lines of the file were left out\nline 1: The text is no BSD syslog message: Invlaid "
           "Priority"},
      // A line that begins with a PRI begins a message; one that does not read
      // is left out with its continuation lines, each counted.
      {ietf, {"fine"}, "File " + ietf + ": 3 lines of the file were left out\nline 2: The text is no IETF"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.File);
    for (bool append : {false, true}) {
      SCOPED_TRACE(append ? "append" : "load");
      FGrid.Model().ReplaceMessages(TSysLogMessageCollection());
      Answers->Asked.clear();
      TLogCapture::Instance().Clear();
      Answers->ConfirmAnswers.push_back(false);
      if (append)
        Append(c.File);
      else
        Load(c.File);
      std::vector<std::string> texts;
      for (int i = 0; i < FMessages.Count(); ++i)
        texts.push_back(FMessages[i].MessageContent());
      EXPECT_EQ(texts, c.Texts);
      const std::vector<std::string> errors = Errors();
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(c.Box, 0), 0u) << errors[0];
      std::string logged = errors[0];
      for (size_t at = logged.find('\n'); at != std::string::npos; at = logged.find('\n', at))
        logged.replace(at, 1, "; ");
      EXPECT_TRUE(TLogCapture::Instance().WaitFor(logged)) << logged;
    }
  }
  // Both bad lines of the BSD file are named, each with its reason.
  Answers->ConfirmAnswers.push_back(false);
  Load(bsd);
  const std::vector<std::string> errors = Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("\nline 3: The text is no BSD syslog message: "), std::string::npos)
      << errors.back();
  Answers->ConfirmAnswers.push_back(false);
  Load(ietf);
  EXPECT_NE(Errors().back().find("\nlines 3-4: The text is no IETF syslog message: "), std::string::npos)
      << Errors().back();
}

// What a load reports, worded once: how many lines, then the first few with
// their reasons or fields, the lines left out before those read with a change.
TEST(LoadReportText, NamesTheFirstFewLinesOfEachList) {
  using TCommands = TMessageFileCommands;
  EXPECT_EQ(TCommands::LoadReportText(1, "f.bsd", {}), "");
  EXPECT_EQ(TCommands::LoadReportText(1, "f.bsd", {{{3, "bad"}}, {}}),
            "File f.bsd: 1 line of the file was left out\nline 3: bad");
  // A text left out with its continuation lines counts every line.
  EXPECT_EQ(TCommands::LoadReportText(1, "f.bsd", {{{2, "bad", 3}, {7, "worse"}}, {}}, "; "),
            "File f.bsd: 4 lines of the file were left out; lines 2-4: bad; line 7: worse");
  TLoadReport many;
  for (int i = 1; i <= 7; ++i) {
    many.Skipped.push_back({i * 2, "reason " + std::to_string(i)});
    many.Changed.push_back({i * 2 + 1, "text"});
  }
  EXPECT_EQ(
      TCommands::LoadReportText(1, "f", many),
      "File f: 7 lines of the file were left out\nline 2: reason 1\nline 4: reason 2\n"
      "line 6: reason 3\nline 8: reason 4\nline 10: reason 5\n... and 2 more\n"
      "7 lines of the file were read with a change, each in the field named\nline 3: text\nline 5: text\n"
      "line 7: text\nline 9: text\nline 11: text\n... and 2 more");
  const TLoadReport changed{{}, {{1, "timeStamp"}, {4, "text", 2}}};
  EXPECT_EQ(TCommands::LoadReportText(1, "f.ietf", changed),
            "File f.ietf: 3 lines of the file were read with a change, each in the field named\n"
            "line 1: timeStamp\nlines 4-5: text");
  EXPECT_EQ(TCommands::LoadReportText(1, "f.ietf", {{}, {{1, "timeStamp"}}}),
            "File f.ietf: 1 line of the file was read with a change, in the field named\nline 1: timeStamp");
  EXPECT_EQ(TCommands::LoadReportText(2, "f.ietf", changed),
            "Datei f.ietf: 3 Zeilen der Datei wurden mit einer Änderung gelesen, jede im genannten Feld\n"
            "Zeile 1: timeStamp\nZeilen 4-5: text");
}

// The load box speaks the window's language, an error box when lines were
// left out and an information box when lines were only read with a change;
// the log line stays English. The reasons are the model's own texts and the
// fields their JSON keys.
TEST_F(FileCommandsTest, TheLoadBoxSpeaksTheWindowsLanguage) {
  using TRow = TMessageFileCommands::TLoadRow;
  FCommands.SetLanguageID([] { return 2; });
  const std::string changed = "<165>1 2025-03-04T05:06:07.123456Z web01 nginx 4711 ID47 - six digits\r\n";
  const std::string zero = "<165>0 2025-03-04T05:06:07.123Z web01 nginx 4711 ID47 - version zero\r\n";
  testsupport::WriteFileBytes(Path("both.ietf"), changed + zero);
  testsupport::WriteFileBytes(Path("changed.ietf"), changed);
  const std::string reason =
      "The text is no IETF syslog message: version \"0\" is not a number from 1 to 999";
  const struct {
    std::string File;
    TKind Box;
    std::string Text, Logged;
  } cases[] = {
      {Path("both.ietf"), TKind::Error,
       "Datei " + Path("both.ietf") + ": 1 Zeile der Datei wurde ausgelassen\nZeile 2: " + reason +
           "\n1 Zeile der Datei wurde mit einer Änderung gelesen, im genannten Feld\nZeile 1: timeStamp",
       "File " + Path("both.ietf") + ": 1 line of the file was left out; line 2: " + reason +
           "; 1 line of the file was read with a change, in the field named; line 1: timeStamp"},
      {Path("changed.ietf"), TKind::Information,
       "Datei " + Path("changed.ietf") +
           ": 1 Zeile der Datei wurde mit einer Änderung gelesen, im genannten Feld\nZeile 1: timeStamp",
       "File " + Path("changed.ietf") +
           ": 1 line of the file was read with a change, in the field named; line 1: timeStamp"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.File);
    for (bool append : {false, true}) {
      FGrid.Model().ReplaceMessages(TSysLogMessageCollection());
      Answers->Asked.clear();
      TLogCapture::Instance().Clear();
      Answers->ConfirmAnswers.push_back(false);
      if (append)
        Append(c.File);
      else
        Load(c.File);
      ASSERT_EQ(FMessages.Count(), 1);
      EXPECT_EQ(FMessages[0].TimeStampString(), "2025-03-04T05:06:07.123Z");
      const std::vector<std::string> boxes = Answers->Texts(c.Box);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], c.Text);
      EXPECT_TRUE(Answers->Texts(c.Box == TKind::Error ? TKind::Information : TKind::Error).empty());
      // No English text of the box's rows is left in it.
      for (int row = TRow::LoadedFileRow; row <= TRow::ChangedManyRow; ++row) {
        const std::string english = RowText(1, row);
        size_t from = 0;
        for (size_t at = english.find('%'); from < english.size(); at = english.find('%', from)) {
          const std::string piece = english.substr(from, at == std::string::npos ? at : at - from);
          if (piece.size() >= 4) {
            EXPECT_EQ(boxes[0].find(piece), std::string::npos) << row << ": " << piece;
          }
          if (at == std::string::npos)
            break;
          from = at + 2; // past "%d" or "%s"
        }
      }
      EXPECT_TRUE(TLogCapture::Instance().WaitFor(c.Logged)) << c.Logged;
    }
  }
}

TEST_F(FileCommandsTest, NewLineQuestionFollowsTheExtensionInAnyCase) {
  const std::string bsd = Path("lines.BSD");
  std::filesystem::copy_file(FixtureDir + "/MultiLine.bsd", bsd);
  Answers->ConfirmAnswers = {true};
  Load(bsd);
  EXPECT_EQ(Answers->Texts(TKind::Confirmation), (std::vector<std::string>{"Preserve newline characters?"}));
  ASSERT_EQ(FMessages.Count(), 2);
  EXPECT_EQ(FMessages[0].MessageContent(), "line one\r\nline two\r\nline three");

  Answers->ConfirmAnswers = {false};
  Load(bsd);
  ASSERT_EQ(FMessages.Count(), 2);
  EXPECT_EQ(FMessages[0].MessageContent(), "line one line two line three");

  // Appending asks nothing and never keeps the breaks.
  Answers->Asked.clear();
  Append(bsd);
  EXPECT_TRUE(Answers->Texts(TKind::Confirmation).empty());
  ASSERT_EQ(FMessages.Count(), 4);
  EXPECT_EQ(FMessages[2].MessageContent(), "line one line two line three");
}

TEST_F(FileCommandsTest, AppendAddsAfterTheListAndMarksItUnsaved) {
  FMessages.Add(TextOnly("already here"));
  FGrid.Model().MessagesChanged();
  FView->sortByColumn(TModel::colHost, Qt::DescendingOrder);
  Append(FixtureDir + "/MessageSet.json");
  ASSERT_EQ(FMessages.Count(), 4);
  EXPECT_EQ(FMessages[0].MessageContent(), "already here");
  EXPECT_EQ(FMessages[1].Host(), "10.0.0.99");
  EXPECT_EQ(FMessages[3].MessageContent(), "Just the text");
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(FMarks, (std::vector<bool>{true}));

  // Loading replaces the list with the file's, which is clean.
  Load(FixtureDir + "/MessageSet.json");
  EXPECT_EQ(FMessages.Count(), 3);
  EXPECT_EQ(FMarks, (std::vector<bool>{true, false}));
}

TEST_F(FileCommandsTest, SaveClearsTheMarkOnlyWhenTheFileIsWritten) {
  Fill();
  // A failed write leaves the save folder as it was.
  const std::string before = FDir.path().string();
  TUtilities::SetFormKey("Main", "LastSaveFileDir", before);
  Save(Path("no-such-folder/out.xml"));
  ASSERT_EQ(Answers->Texts(TKind::Error).size(), 1u);
  EXPECT_NE(Answers->Texts(TKind::Error)[0].find("no-such-folder/out.xml"), std::string::npos);
  EXPECT_TRUE(FMarks.empty());
  EXPECT_EQ(TUtilities::GetFormKey("Main", "LastSaveFileDir"), before);

  std::filesystem::create_directory(FDir.path() / "taken");
  Save((FDir.path() / "taken" / "out.xml").string());
  EXPECT_EQ(TUtilities::GetFormKey("Main", "LastSaveFileDir"), (FDir.path() / "taken").string());
  Save(Path("out.xml"));
  EXPECT_EQ(FMarks, (std::vector<bool>{false, false}));
  EXPECT_TRUE(Answers->Texts(TKind::Information).empty());
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("Saved 3 messages"));
  TSysLogMessageCollection written;
  written.LoadFromFile(Path("out.xml"), false);
  EXPECT_EQ(written.Count(), 3);

  // Cancelling the chooser does nothing.
  FCommands.SaveToFile();
  FCommands.LoadFromFile();
  FCommands.AppendFromFile();
  FCommands.SaveSelectedToFile();
  EXPECT_EQ(FMarks, (std::vector<bool>{false, false}));
  EXPECT_EQ(FMessages.Count(), 3);
  EXPECT_EQ(Answers->Texts(TKind::Error).size(), 1u);
}

TEST_F(FileCommandsTest, AFailedSaveNamesTheReasonTheFolderGives) {
  Fill();
  struct TCase {
    std::string File;
    int Language;
    std::string Reason;
  } const cases[] = {
      {Path("no-such-folder/out.xml"), 1, "the folder does not exist"},
      {Path("no-such-folder/out.xml"), 2, "der Ordner existiert nicht"},
      // The folder is there and refuses the name: the system's own words.
      {"/proc/x.xml", 1, std::strerror(ENOENT)},
      {"/proc/x.xml", 3, std::strerror(ENOENT)},
      {FDir.path().string(), 1, "it is a folder"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.File + " in " + std::to_string(c.Language));
    Answers->Asked.clear();
    FCommands.SetLanguageID([&c] { return c.Language; });
    Save(c.File);
    EXPECT_EQ(Errors(),
              std::vector<std::string>{FormatRow(RowText(c.Language, 464).c_str(), c.File, c.Reason)});
    EXPECT_TRUE(FMarks.empty());
  }
  FCommands.SetLanguageID(nullptr);
}

TEST_F(FileCommandsTest, SaveSelectedWritesTheSelectedRowsInDisplayOrder) {
  Fill();
  FMessages.Add(TextOnly("unselected"));
  FGrid.Model().MessagesChanged();
  // On screen by host, descending as the language sorts texts (the "<None>" of a
  // text-only message before digits and letters): web01 (1), 10.0.0.10 (0),
  // <None> (2), <None> (3).
  FView->sortByColumn(TModel::colHost, Qt::DescendingOrder);
  auto select = [this](int AListIndex) {
    FView->selectionModel()->select(FView->model()->index(FGrid.RowOfListIndex(AListIndex), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  select(2);
  select(0);
  select(1);
  Answers->FileAnswers.push_back(Path("selected.xml"));
  FCommands.SaveSelectedToFile();

  EXPECT_EQ(Answers->Texts(TKind::Information),
            (std::vector<std::string>{"Saved 3 records to file " + Path("selected.xml")}));
  TSysLogMessageCollection written;
  written.LoadFromFile(Path("selected.xml"), false);
  ASSERT_EQ(written.Count(), 3);
  EXPECT_EQ(written[0].Host(), "web01");
  EXPECT_EQ(written[1].Host(), "10.0.0.10");
  EXPECT_EQ(written[2].MessageContent(), "just text");
  // Neither the mark nor the save folder changes.
  EXPECT_TRUE(FMarks.empty());
  EXPECT_EQ(TUtilities::GetFormKey("Main", "LastSaveFileDir"), "");
}

// The records a file holds, counted by reading it back: a line file's records
// as the list reads them (a text file one per line).
int RecordsIn(const std::string &AFile) {
  TSysLogMessageCollection back;
  back.LoadFromFile(AFile, true);
  return back.Count();
}

TEST_F(FileCommandsTest, SaveSelectedSaysHowManyWereWrittenAndHowManyLeftOut) {
  // A BSD message, an IETF message and a text-only message, each with a
  // category, in rows 1 to 3.
  Fill();
  FView->selectAll();
  const std::string bsdRow = "\n  Row 1, \"first\"";
  const std::string ietfRow = "\n  Row 2, \"ID47 [a@1 x=\"1\"] second\"";
  const std::string textRow = "\n  Row 3, \"just text\"";
  // One message is counted in the singular, in every part of the box.
  const std::string changedOne =
      "\n1 message was written with a change: the file cannot hold every field of it as it is.";
  struct TCase {
    std::string Name;
    std::string Box; // after the file's name
    int Records;     // what the file reads back as
  };
  const TCase cases[] = {
      {"selected.bsd",
       "\n1 message was left out: the file holds only BSD messages." + ietfRow +
           "\n1 text-only message was left out: a .bsd file holds no text-only message." + textRow +
           changedOne + bsdRow + ": changed: category",
       1},
      {"selected.ietf",
       "\n2 messages were left out: the file holds only IETF messages." + bsdRow + textRow + changedOne +
           ietfRow + ": changed: category",
       1},
      {"selected.txt",
       "\n1 message was left out: the file holds only BSD messages." + ietfRow +
           "\n1 BSD message was written as its text alone: a text file holds no header." + bsdRow +
           changedOne + textRow + ": changed: category",
       2},
      {"selected.log",
       "\n1 message was left out: the file holds only BSD messages." + ietfRow +
           "\n1 BSD message was written as its text alone: a text file holds no header." + bsdRow +
           changedOne + textRow + ": changed: category",
       2},
      {"selected.xml", "", 3},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Answers->Asked.clear();
    Answers->FileAnswers.push_back(Path(c.Name));
    FCommands.SaveSelectedToFile();
    const std::string saved = c.Records == 1 ? "Saved 1 record to file "
                                             : "Saved " + std::to_string(c.Records) + " records to file ";
    EXPECT_EQ(Answers->Texts(TKind::Information), std::vector<std::string>{saved + Path(c.Name) + c.Box});
    // The file holds as many as the box says.
    EXPECT_EQ(RecordsIn(Path(c.Name)), c.Records);
  }
  // A ".json" file holds every message; the box names any it changed.
  Answers->Asked.clear();
  Answers->FileAnswers.push_back(Path("selected.json"));
  FCommands.SaveSelectedToFile();
  ASSERT_EQ(Answers->Texts(TKind::Information).size(), 1u);
  EXPECT_EQ(
      Answers->Texts(TKind::Information)[0].rfind("Saved 3 records to file " + Path("selected.json"), 0), 0u);
  EXPECT_EQ(Answers->Texts(TKind::Information)[0].find("left out"), std::string::npos);
  EXPECT_EQ(RecordsIn(Path("selected.json")), 3);
  // Neither the mark nor the save folder changes.
  EXPECT_TRUE(FMarks.empty());
  EXPECT_EQ(TUtilities::GetFormKey("Main", "LastSaveFileDir"), "");
}

// Save To File of a list (6 BSD and 2 IETF messages with categories, a
// text-only message without one, one BSD text over two lines) into each line
// form: the box counts what the file holds, and for each reason the rest is not
// there as it was, names the first few rows with what changed, and the count
// of the others; the list stays unsaved.
TEST_F(FileCommandsTest, SaveToFileNamesTheRowsItLeftOutOrChangedAndKeepsTheListUnsaved) {
  TSysLogMessageCollection list;
  for (int i = 1; i <= 5; ++i)
    list.Add(Bsd("<38>Mar  4 05:06:07 10.0.0.10 sshd[42]: bsd " + std::to_string(i), "Auth"));
  auto twoLines = Bsd("<38>Mar  4 05:06:07 10.0.0.10 sshd[42]: x", "Auth");
  twoLines->SetMessageContent("first\r\nsecond");
  list.Add(std::move(twoLines));
  list.Add(TextOnly("just text"));
  list.Add(Ietf("<165>1 2025-03-04T05:06:07.123+01:00 web01 nginx 4711 ID47 - one", "Web"));
  list.Add(Ietf("<165>1 2025-03-04T05:06:07.123+01:00 web01 nginx 4711 ID47 - a\r\n<13>b", "Web"));
  using Row = TMessageFileCommands::TSavedRow;
  // Rows as the grid shows them and the start of their Message cells.
  const std::vector<std::pair<int, std::string>> names = {
      {1, "bsd 1"},        {2, "bsd 2"},     {3, "bsd 3"},      {4, "bsd 4"},          {5, "bsd 5"},
      {6, "first second"}, {7, "just text"}, {8, "ID47 - one"}, {9, "ID47 - a <13>b"},
  };
  struct TReason {
    int Row, One;           // the reason's rows for several messages and for one
    std::vector<int> Rows;  // the messages it names, from 1
    const char *Field = ""; // what changed
    int More = 0;           // the count of the others
  };
  struct TCase {
    std::string Name;
    int Language;
    std::vector<TReason> Reasons;
    int Records; // what the file reads back as, and the box says
  };
  const TCase cases[] = {
      {"list.bsd",
       1,
       {{Row::OtherKindRow, Row::OtherKindOneRow, {8, 9}},
        {Row::TextOnlyRow, Row::TextOnlyOneRow, {7}},
        {Row::ChangedRow, Row::ChangedOneMessageRow, {1, 2, 3}, "category", 3}},
       6},
      {"list.ietf",
       1,
       {{Row::OtherKindRow, Row::OtherKindOneRow, {1, 2, 3}, "", 4},
        {Row::LineStartRow, Row::LineStartOneRow, {9}},
        {Row::ChangedRow, Row::ChangedOneMessageRow, {8}, "category"}},
       1},
      // Seven messages written, one of them over two lines.
      {"list.txt",
       2,
       {{Row::OtherKindRow, Row::OtherKindOneRow, {8, 9}},
        {Row::TextAloneRow, Row::TextAloneOneRow, {1, 2, 3}, "", 2},
        {Row::SplitRow, Row::SplitOneRow, {6}}},
       8},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    FCommands.SetLanguageID([&c] { return c.Language; });
    FGrid.Model().ReplaceMessages(TSysLogMessageCollection(list));
    Answers->Asked.clear();
    FMarks.clear();
    Answers->FileAnswers.push_back(Path(c.Name));
    EXPECT_FALSE(FCommands.SaveToFile());
    std::string box =
        FormatRow(RowText(c.Language, c.Records == 1 ? Row::SavedRecordOneRow : Row::SavedRecordsRow).c_str(),
                  c.Records, Path(c.Name));
    for (const TReason &reason : c.Reasons) {
      const int count = static_cast<int>(reason.Rows.size()) + reason.More;
      const std::string text = RowText(c.Language, count == 1 ? reason.One : reason.Row);
      box += "\n" + (reason.Row == Row::OtherKindRow
                         ? FormatRow(text.c_str(), count, c.Name.ends_with(".ietf") ? "IETF" : "BSD")
                         : FormatRow(text.c_str(), count));
      for (int row : reason.Rows) {
        const std::string &name = names[static_cast<size_t>(row - 1)].second;
        box += "\n  " + (*reason.Field ? FormatRow(RowText(c.Language, Row::MessageChangedRow).c_str(), row,
                                                   name, std::string(reason.Field))
                                       : FormatRow(RowText(c.Language, Row::MessageRow).c_str(), row, name));
      }
      if (reason.More > 0)
        box += "\n  " + FormatRow(RowText(c.Language, Row::MoreMessagesRow).c_str(), reason.More);
    }
    box += "\n" + RowText(c.Language, Row::StaysUnsavedRow);
    EXPECT_EQ(Answers->Texts(TKind::Information), std::vector<std::string>{box});
    EXPECT_TRUE(Answers->Texts(TKind::Error).empty());
    EXPECT_TRUE(FMarks.empty());
    EXPECT_EQ(RecordsIn(Path(c.Name)), c.Records);
  }
  FCommands.SetLanguageID(nullptr);
  // In the chosen language only: the German box has no English sentence.
  EXPECT_EQ(Answers->Texts(TKind::Information)[0].find("Saved"), std::string::npos);
  EXPECT_EQ(Answers->Texts(TKind::Information)[0].find("Row"), std::string::npos);
  // A form that holds every message saves the list without a box.
  Answers->Asked.clear();
  Answers->FileAnswers.push_back(Path("list.xml"));
  EXPECT_TRUE(FCommands.SaveToFile());
  EXPECT_TRUE(Answers->Texts(TKind::Information).empty());
  EXPECT_EQ(FMarks, std::vector<bool>{false});
  EXPECT_EQ(RecordsIn(Path("list.xml")), list.Count());
}

// The box names rows as the grid shows them, sorted, in that order, each by
// the start of its Message cell: IETF messages that come back changed from a
// line form ("Now" written as the time of saving, an empty host as "-"), one
// with a long text cut short.
TEST_F(FileCommandsTest, TheSaveBoxNamesRowsAsTheSortedGridShowsThem) {
  TSysLogMessageCollection list;
  auto now = Ietf("<165>1 2025-03-04T05:06:07.123Z web01 nginx 4711 ID47 - a sent at once", "");
  now->SetTimeStamp(NotSetTimeStamp);
  list.Add(std::move(now));
  list.Add(Ietf("<165>1 2025-03-04T05:06:07.123Z web02 nginx 4711 ID47 - b held", ""));
  auto empty = Ietf("<165>1 2025-03-04T05:06:07.123Z - - - - - c " + std::string(40, 'x'), "");
  empty->SetHost("");
  list.Add(std::move(empty));
  FGrid.Model().ReplaceMessages(std::move(list));
  // By host, the empty one first: c, a, b.
  FView->sortByColumn(TModel::colHost, Qt::AscendingOrder);
  Answers->FileAnswers.push_back(Path("sorted.ietf"));
  EXPECT_FALSE(FCommands.SaveToFile());
  EXPECT_EQ(
      Answers->Texts(TKind::Information),
      std::vector<std::string>{
          "Saved 3 records to file " + Path("sorted.ietf") +
          "\n2 messages were written with a change: the file cannot hold every field of theirs as it is."
          "\n  Row 1, \"- - c xxxxxxxxxxxxxxxxxxxxxxxx\xE2\x80\xA6\": changed: host"
          "\n  Row 2, \"ID47 - a sent at once\": changed: timeStamp"
          "\nThe list stays marked unsaved: the file does not hold all of it. Save it in another form to "
          "keep every message."});
  EXPECT_TRUE(FMarks.empty());
}

TEST_F(FileCommandsTest, AnEmptyOrBlankXmlFileIsNoDocumentAndKeepsTheList) {
  Fill();
  const std::vector<TRow> before = Rows();
  for (const char *content : {"", "  \r\n\t\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(content));
    testsupport::WriteFileBytes(Path("empty.xml"), content);
    Answers->Asked.clear();
    Load(Path("empty.xml"));
    Append(Path("empty.xml"));
    const std::string error =
        "Error loading file " + Path("empty.xml") + ": The file is empty: it holds no XML document";
    EXPECT_EQ(Answers->Texts(TKind::Error), (std::vector<std::string>{error, error}));
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(FMarks.empty());
  }
  // An empty list saved as XML is a document: it loads as an empty list.
  testsupport::WriteFileBytes(Path("none.xml"),
                              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Messages/>\r\n");
  Answers->Asked.clear();
  Load(Path("none.xml"));
  EXPECT_TRUE(Answers->Texts(TKind::Error).empty());
  EXPECT_EQ(FMessages.Count(), 0);
}

TEST_F(FileCommandsTest, ChoosersGetTheFiltersAndTheRememberedFolders) {
  Fill();
  Save(Path("kept.xml"));
  Load(Path("kept.xml"));
  FCommands.AppendFromFile();
  FCommands.SaveSelectedToFile();

  const std::vector<TRecordingAnswerService::TAsked> &asked = Answers->Asked;
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].Kind, TKind::SaveFile);
  EXPECT_EQ(asked[0].Choice.Filter, "Xml Files (*.xml)|*.xml|BSD Syslog File (*.bsd)|*.bsd|IETF Files "
                                    "(*.ietf)|*.ietf|Json Files (*.json)|*.json|Text Files (*.txt)|*.txt|"
                                    "All Files (*.*)|*.*");
  EXPECT_EQ(asked[0].Choice.DefaultExt, "xml");
  EXPECT_EQ(asked[0].Choice.InitialDir, "");
  EXPECT_EQ(asked[1].Kind, TKind::OpenFile);
  EXPECT_EQ(asked[1].Choice.Filter, "Xml Files (*.xml)|*.xml|JSON Files (*.json)|*.json|BSD Syslog File "
                                    "(*.bsd)|*.bsd|IETF Files (*.ietf)|*.ietf|Text Files|*.txt|"
                                    "All Files (*.*)|*.*");
  EXPECT_EQ(asked[1].Choice.DefaultExt, "xml");
  EXPECT_EQ(asked[2].Kind, TKind::OpenFile);
  EXPECT_EQ(asked[2].Choice.InitialDir, FDir.str());
  EXPECT_EQ(asked[3].Kind, TKind::SaveFile);
  EXPECT_EQ(asked[3].Choice.InitialDir, FDir.str());
  EXPECT_EQ(TUtilities::GetFormKey("Main", "LastOpenFileDir"), FDir.str());
  EXPECT_EQ(TUtilities::GetFormKey("Main", "LastSaveFileDir"), FDir.str());
}

TEST_F(FileCommandsTest, LoadStartsInTheSampleFolderBesideTheProgramUntilAFolderIsKept) {
  const std::filesystem::path samples = TUtilities::ExecutableDir() + "/SysLogFiles";
  const bool made = std::filesystem::create_directory(samples);
  FCommands.LoadFromFile();
  FCommands.AppendFromFile();
  TUtilities::SetFormKey("Main", "LastOpenFileDir", "  ");
  FCommands.LoadFromFile();
  if (made)
    std::filesystem::remove(samples);
  ASSERT_EQ(Answers->Asked.size(), 3u);
  EXPECT_EQ(Answers->Asked[0].Choice.InitialDir, samples.string());
  // Appending has no such fallback; a blank kept folder counts as none.
  EXPECT_EQ(Answers->Asked[1].Choice.InitialDir, "");
  EXPECT_EQ(Answers->Asked[2].Choice.InitialDir, samples.string());
}

} // namespace
