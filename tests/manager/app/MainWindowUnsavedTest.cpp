// Unsaved changes in the main window's list are never dropped without asking:
// closing the window and Load From File ask Save / Discard / Cancel, Save runs
// Save To File and counts only when the file is written, and a stop by a
// signal closes without asking.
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
};

const TCase Cases[] = {
    {"save", Save, "saved.xml", true, false},
    {"save cancelled", Save, std::nullopt, false, false},
    {"save failed", Save, "no-such-folder/saved.xml", false, true},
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
    const bool saved = c.Answer == Save && c.ListMayGo;
    EXPECT_EQ(window.Unsaved(), !saved);
    EXPECT_EQ(window.Messages().Count(), 3);
    if (saved) {
      TSysLogMessageCollection written;
      written.LoadFromFile(Path(*c.SaveAs), false);
      EXPECT_EQ(written.Count(), 3);
    }
    std::filesystem::remove(Path("saved.xml"));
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
