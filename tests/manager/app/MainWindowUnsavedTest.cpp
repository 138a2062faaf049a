// Unsaved changes in the main window's list are never dropped without asking:
// closing the window and Load From File ask Save / Discard / Cancel, Save runs
// Save To File and counts only when the file holds the whole list, and a stop
// by a signal closes without asking.
#include "manager/app/MainWindow.h"

#include "GuiTest.h"
#include "RunningService.h"
#include "TestSupport.h"
#include "foundation/Utilities.h"

#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

using TKind = TRecordingAnswerService::TKind;

const std::string FixtureDir = QUENDREL_FIXTURES;

enum TAnswer { Save, Discard, Cancel };

// How each answer ends: for Save, the file the save chooser gives (none:
// cancelled), which may lie in a folder that does not exist.
struct TCase {
  const char *What;
  TAnswer Answer;
  std::optional<std::string> SaveAs;
  bool ListMayGo; // the window closes, or the load goes ahead
  bool SaveFails;
  int LeftOut = 0; // messages the file's form cannot hold, which a box counts
};

const TCase Cases[] = {
    {"save", Save, "saved.xml", true, false},
    {"save cancelled", Save, std::nullopt, false, false},
    {"save failed", Save, "no-such-folder/saved.xml", false, true},
    // A BSD file holds neither the IETF nor the text-only message: the list
    // stays, unsaved, for a save in another form.
    {"save leaves messages out", Save, "saved.bsd", false, false, 2},
    {"discard", Discard, std::nullopt, true, false},
    {"cancel", Cancel, std::nullopt, false, false},
};

class MainWindowUnsavedTest : public TGuiTest {
protected:
  void SetUp() override {
    for (const char *value :
         {"Maximized", "FormWidth", "FormHeight", "GridPct", "LastOpenFileDir", "LastSaveFileDir"})
      TUtilities::SetFormKey("Main", value, "");
    TUtilities::SetFormKey("MainForm", "LanguageID", "");
  }

  // A window whose list holds the three messages of the fixture (a copy, so
  // that no save can reach the source tree), not saved.
  void OpenWithUnsavedList(TfmMain &window) {
    Show(window);
    const std::string set = Path("MessageSet.json");
    if (!std::filesystem::exists(set))
      std::filesystem::copy_file(FixtureDir + "/MessageSet.json", set);
    Answers->FileAnswers = {set};
    Find<QToolButton>(window, "btnAppendFromFile")->click();
    ASSERT_EQ(window.Messages().Count(), 3);
    ASSERT_TRUE(window.Unsaved());
    Answers->Asked.clear();
    Answers->FileAnswers.clear();
  }

  // The case's answer to the question, and for Save the save chooser's.
  void AnswerAs(const TCase &c) {
    Answers->AskAnswers.push_back(c.Answer);
    if (c.Answer == Save)
      Answers->FileAnswers.push_back(c.SaveAs ? std::optional(Path(*c.SaveAs)) : std::nullopt);
  }

  // A save that left messages out says how many in a box, and only then.
  void ExpectLeftOutBox(const TCase &c) {
    const std::vector<std::string> boxes = Answers->Texts(TKind::Information);
    if (c.LeftOut == 0) {
      EXPECT_TRUE(boxes.empty());
      return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    const int written = 3 - c.LeftOut;
    EXPECT_TRUE(boxes[0].starts_with("Saved " + std::to_string(written) +
                                     (written == 1 ? " record" : " records") + " to file " + Path(*c.SaveAs)))
        << boxes[0];
    EXPECT_NE(boxes[0].find("The list stays marked unsaved"), std::string::npos) << boxes[0];
    TSysLogMessageCollection file;
    file.LoadFromFile(Path(*c.SaveAs), false);
    EXPECT_EQ(file.Count(), written);
  }

  std::string Path(const std::string &name) const { return (FDir.path() / name).string(); }

  TScopedRunningService FRunningService;
  testsupport::TempDir FDir;
};

TEST_F(MainWindowUnsavedTest, ClosingWithUnsavedChangesAsks) {
  for (const TCase &c : Cases) {
    SCOPED_TRACE(c.What);
    TfmMain window;
    OpenWithUnsavedList(window);
    AnswerAs(c);

    EXPECT_EQ(window.close(), c.ListMayGo);
    EXPECT_EQ(window.isVisible(), !c.ListMayGo);
    ASSERT_EQ(Answers->Texts(TKind::Question),
              std::vector<std::string>{"The message list has unsaved changes. Do you want to save them?"});
    EXPECT_EQ(Answers->Asked.front().Buttons, (std::vector<std::string>{"Save", "Discard", "Cancel"}));
    EXPECT_EQ(Answers->Texts(TKind::SaveFile).size(), c.Answer == Save ? 1u : 0u);
    EXPECT_EQ(Errors().size(), c.SaveFails ? 1u : 0u);
    ExpectLeftOutBox(c);
    const bool saved = c.Answer == Save && c.ListMayGo;
    EXPECT_EQ(window.Unsaved(), !saved);
    EXPECT_EQ(window.Messages().Count(), 3);
    if (saved) {
      TSysLogMessageCollection written;
      written.LoadFromFile(Path(*c.SaveAs), false);
      EXPECT_EQ(written.Count(), 3);
    }
    std::filesystem::remove(Path("saved.xml"));
    std::filesystem::remove(Path("saved.bsd"));
  }
}

TEST_F(MainWindowUnsavedTest, LoadingOverUnsavedChangesAsksFirst) {
  const std::string other = Path("other.txt");
  testsupport::WriteFileBytes(other, "one line\r\n");
  for (const TCase &c : Cases) {
    SCOPED_TRACE(c.What);
    TfmMain window;
    OpenWithUnsavedList(window);
    AnswerAs(c);
    Answers->FileAnswers.push_back(other);

    Find<QToolButton>(window, "btnLoadFromFile")->click();
    EXPECT_EQ(Answers->Texts(TKind::Question).size(), 1u);
    // The file to load is chosen only once the list may go.
    EXPECT_EQ(Answers->Texts(TKind::OpenFile).size(), c.ListMayGo ? 1u : 0u);
    EXPECT_EQ(Errors().size(), c.SaveFails ? 1u : 0u);
    ExpectLeftOutBox(c);
    if (c.ListMayGo) {
      ASSERT_EQ(window.Messages().Count(), 1);
      EXPECT_EQ(window.Messages()[0].MessageContent(), "one line");
    } else {
      EXPECT_EQ(window.Messages().Count(), 3);
      EXPECT_EQ(window.Messages()[0].Host(), "10.0.0.99");
    }
    // A list replaced by a file is clean; one that stayed keeps its mark.
    EXPECT_EQ(window.Unsaved(), !c.ListMayGo);
    window.SetUnsaved(false);
    std::filesystem::remove(Path("saved.xml"));
    std::filesystem::remove(Path("saved.bsd"));
  }
}

TEST_F(MainWindowUnsavedTest, NothingIsAskedWithoutUnsavedChangesOrOnASignal) {
  {
    TfmMain window;
    Show(window);
    Answers->FileAnswers.push_back(FixtureDir + "/MessageSet.json");
    Find<QToolButton>(window, "btnLoadFromFile")->click();
    EXPECT_EQ(window.Messages().Count(), 3);
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(Answers->Texts(TKind::Question).empty());
  }
  // A stop by SIGTERM or SIGINT closes at once and keeps the window state.
  TfmMain window;
  OpenWithUnsavedList(window);
  window.resize(900, 500);
  window.CloseWithoutAsking();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(Answers->Asked.empty());
  EXPECT_EQ(TUtilities::GetFormKey("Main", "FormWidth"), "900");
}

TEST_F(MainWindowUnsavedTest, TheQuestionComesInTheWindowsLanguage) {
  TUtilities::SetFormKey("MainForm", "LanguageID", "2");
  TfmMain window;
  OpenWithUnsavedList(window);
  EXPECT_FALSE(window.close());
  ASSERT_EQ(Answers->Texts(TKind::Question).size(), 1u);
  EXPECT_EQ(Answers->Asked.front().Text, RowText(2, 380));
  EXPECT_EQ(Answers->Asked.front().Buttons,
            (std::vector<std::string>{"Speichern", "Verwerfen", "Abbrechen"}));
}

} // namespace
