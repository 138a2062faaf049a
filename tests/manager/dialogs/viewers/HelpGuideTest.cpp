// The guide window on the guide the build makes beside the executables.
#include "GuiTest.h"

#include "manager/app/MainWindow.h"
#include "manager/dialogs/viewers/HelpGuide.h"

#include <QApplication>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>

#include <filesystem>

namespace {

// Opens the built guide in real windows and checks how they look, close and free themselves. The
// guides are held in QPointers, which turn null when the window is deleted, so a test closes a
// guide, calls Settle and then looks at the pointer. All tests are skipped when the build made no
// guide.
class HelpGuideTest : public TGuiTest {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(TfmMain::GuideFilePath()))
      GTEST_SKIP() << "no " << TfmMain::GuideFilePath() << " (groff or ps2pdf missing at build time)";
  }
  // Lets windows that closed free themselves.
  static void Settle() {
    QApplication::processEvents();
    // Processing events does not by itself deliver deferred deletions, so they are sent
    // explicitly; without this the pointers would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST_F(HelpGuideTest, EachOpeningIsAWindowOfItsOwnAtPageWidthThatFreesItselfWhenClosed) {
  QPointer<TfmHelpGuide> first = TfmHelpGuide::Open(TfmMain::GuideFilePath(), nullptr);
  QPointer<TfmHelpGuide> second = TfmHelpGuide::Open(TfmMain::GuideFilePath(), nullptr);
  Settle();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.data(), second.data());
  for (TfmHelpGuide *guide : {first.data(), second.data()}) {
    EXPECT_TRUE(guide->isVisible());
    EXPECT_TRUE(guide->isWindow());
    EXPECT_EQ(guide->windowTitle(), "Getting Started Guide");
    auto *view = Find<QPdfView>(*guide, "pdfvHelpFile");
    ASSERT_NE(view->document(), nullptr);
    EXPECT_GT(view->document()->pageCount(), 0);
    EXPECT_EQ(view->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    // An open guide must not keep the application running once its other windows are closed.
    EXPECT_FALSE(guide->testAttribute(Qt::WA_QuitOnClose));
  }

  Find<QPushButton>(*first, "btnExit")->click();
  Settle();
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_TRUE(second->isVisible());

  second->close(); // the close box
  Settle();
  EXPECT_TRUE(second.isNull());
}

TEST_F(HelpGuideTest, EscapeClosesTheGuideWhereverTheFocusIs) {
  // The focus is tried in the PDF view as well, since a focused child sees the key before the
  // window does.
  for (const char *focused : {"pdfvHelpFile", "btnExit"}) {
    SCOPED_TRACE(focused);
    QPointer<TfmHelpGuide> guide = TfmHelpGuide::Open(TfmMain::GuideFilePath(), nullptr);
    Show(*guide);
    Find<QWidget>(*guide, focused)->setFocus();
    Press(*guide, Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(guide.isNull());
  }
}

TEST_F(HelpGuideTest, CloseAllClosesEveryGuide) {
  QPointer<TfmHelpGuide> first = TfmHelpGuide::Open(TfmMain::GuideFilePath(), nullptr);
  QPointer<TfmHelpGuide> second = TfmHelpGuide::Open(TfmMain::GuideFilePath(), nullptr);
  TfmHelpGuide::CloseAll();
  Settle();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
}

TEST_F(HelpGuideTest, AFileThatIsNotAPdfIsRefusedWithItsName) {
  const std::string notPdf = (SettingsDir.path() / "guide.pdf").string();
  testsupport::WriteFileBytes(notPdf, "not a pdf");
  // Covers a file with the wrong contents and one that does not exist; both errors must name the
  // file.
  for (const std::string &file : {notPdf, (SettingsDir.path() / "missing.pdf").string()}) {
    try {
      TfmHelpGuide::Open(file, nullptr);
      ADD_FAILURE() << "opened " << file;
    } catch (const std::runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
  Settle();
  // A refused opening must not leave a half-made window behind.
  for (QWidget *window : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TfmHelpGuide *>(window), nullptr);
}

} // namespace
