// The message grid and the message file commands inside the main window: the
// grid bound to the window's list in the window's language with its kept column
// widths, and the ribbon and menu commands working on that list and the
// unsaved-changes mark.
#include "manager/app/MainWindow.h"

#include "GuiTest.h"
#include "RunningService.h"
#include "TestSupport.h"
#include "foundation/Utilities.h"
#include "manager/app/MessageGrid.h"
#include "manager/services/ServiceControlManager.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using TModel = TMessageGridModel;
using TKind = TRecordingAnswerService::TKind;

const std::string FixtureDir = QUENDREL_FIXTURES;

class MainWindowGridTest : public TGuiTest {
protected:
  void SetUp() override {
    for (const char *value : {"Maximized", "FormWidth", "FormHeight", "HostWidth", "MessageWidth", "GridPct",
                              "LastOpenFileDir", "LastSaveFileDir"})
      TUtilities::SetFormKey("Main", value, "");
    TUtilities::SetFormKey("MainForm", "LanguageID", "");
  }

  TScopedRunningService FRunningService;
  testsupport::TempDir FDir;
};

TEST_F(MainWindowGridTest, GridShowsTheWindowsListInItsLanguageWithKeptWidths) {
  TUtilities::SetFormKey("MainForm", "LanguageID", "2");
  TUtilities::SetFormKey("Main", "HostWidth", "222");
  TfmMain window;
  QTableView *view = window.tvMessages();
  ASSERT_NE(view->model(), nullptr);
  EXPECT_EQ(view->model()->columnCount(), TModel::ColumnCount);
  EXPECT_EQ(&window.Grid().Messages(), &window.Messages());
  EXPECT_EQ(view->model()->headerData(TModel::colCategory, Qt::Horizontal).toString(), "Kategorie");

  Show(window);
  EXPECT_EQ(view->horizontalHeader()->sectionSize(TModel::colHost), 222);
  EXPECT_EQ(view->horizontalHeader()->sectionSize(TModel::colMessage), 377);
  window.SetLanguage(1);
  EXPECT_EQ(view->model()->headerData(TModel::colCategory, Qt::Horizontal).toString(), "Category");
  window.close();
}

TEST_F(MainWindowGridTest, RibbonAndMenuCommandsWorkOnTheWindowsList) {
  TfmMain window;
  Show(window);
  auto *save = Find<QToolButton>(window, "btnSaveToFile");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isEnabled());

  Answers->FileAnswers.push_back(FixtureDir + "/MessageSet.json");
  Find<QToolButton>(window, "btnAppendFromFile")->click();
  EXPECT_EQ(window.Messages().Count(), 3);
  EXPECT_EQ(window.tvMessages()->model()->rowCount(), 3);
  EXPECT_TRUE(save->isEnabled());

  // A file that cannot be read leaves the list and the mark alone, even when
  // the operator let the unsaved list go.
  Answers->AskAnswers.push_back(1); // Discard
  Answers->FileAnswers.push_back(FixtureDir + "/Broken.xml");
  Find<QToolButton>(window, "btnLoadFromFile")->click();
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_EQ(window.Messages().Count(), 3);
  EXPECT_TRUE(save->isEnabled());

  const std::string saved = (FDir / "saved.xml").string();
  Answers->FileAnswers.push_back(saved);
  save->click();
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(window.Unsaved());

  window.tvMessages()->selectAll();
  const std::string selected = (FDir / "selected.bsd").string();
  Answers->FileAnswers.push_back(selected);
  Find<QAction>(window, "ppmiSaveToFile")->trigger();
  // The set holds one IETF and one text-only message, which a .bsd file cannot,
  // and a BSD message of 2025, whose year a .bsd line does not carry.
  EXPECT_EQ(Answers->Texts(TKind::Information),
            (std::vector<std::string>{
                "Saved 1 record to file " + selected +
                "\n1 message was left out: the file holds only BSD messages."
                "\n  Row 2, \"ID47 [origin ip=\"10.0.0.1\"] An\xE2\x80\xA6\""
                "\n1 text-only message was left out: a .bsd file holds no text-only message."
                "\n  Row 3, \"Just the text\""
                "\n1 message was written with a change: the file cannot hold every field of it as it is."
                "\n  Row 1, \"Accepted password for root\": changed: timeStamp"}));

  Answers->FileAnswers.push_back(saved);
  Find<QToolButton>(window, "btnLoadFromFile")->click();
  EXPECT_EQ(window.Messages().Count(), 3);
  EXPECT_EQ(window.Messages()[0].Host(), "10.0.0.99");
  window.close();
}

} // namespace
