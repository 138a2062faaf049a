// One language per window: with the main window switched to German, the boxes
// of its commands (a reversed address range, a text the wire cannot carry, the
// question before a line file is read, a save that cannot be written), its
// status bar and Qt's own dialogs (the file chooser, the boxes' buttons) speak
// German, and none of them shows a text of an English row.
#include "manager/app/MainWindow.h"

#include "EditScripts.h"
#include "GuiTest.h"
#include "RunningService.h"
#include "TestSupport.h"
#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "foundation/platform/FormKeyStore.h"
#include "manager/app/MessageGrid.h"
#include "manager/services/QtText.h"
#include "manager/services/QtTranslations.h"
#include "manager/services/StringTable.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

using namespace editscripts;

// A phrase of an English row (a run between its printf specifiers, of two
// words at least) that the row's German text does not hold as well.
std::vector<std::string> EnglishPhrases() {
  static const std::regex specifier(R"(%[-+ #0]*[0-9*]*(\.[0-9*]+)?[diouxXeEfgGcsp])");
  std::vector<std::string> phrases;
  for (const auto &[id, text] : TStringTable::Rows()) {
    if (id / 10000 != 1)
      continue;
    const std::string german = TStringTable::Row(2, id % 10000);
    for (auto it = std::sregex_token_iterator(text.begin(), text.end(), specifier, -1);
         it != std::sregex_token_iterator(); ++it) {
      const std::string phrase = TrimBlanks(it->str());
      if (phrase.size() >= 8 && phrase.find(' ') != std::string::npos &&
          german.find(phrase) == std::string::npos)
        phrases.push_back(phrase);
    }
  }
  return phrases;
}

class LanguageBoxesTest : public TGuiTest {
protected:
  void SetUp() override {
    std::filesystem::remove(TFormKeyStore().FileName());
    W = std::make_unique<TfmMain>();
    auto message = std::make_unique<TBSDSysLogMessage>();
    message->SetHost("h");
    message->SetProcess("app");
    message->SetMessageContent("text");
    W->Messages().Add(std::move(message));
    W->Grid().Model().MessagesChanged();
    W->Grid().SelectAll();
  }
  void TearDown() override {
    W.reset();
    // The next tests meet Qt in English.
    UseQtTranslations(1);
  }

  // Every box of each kind the scenario showed, with the window in a language.
  std::vector<std::string> Shown(int language, const std::function<void()> &scenario) {
    W->SetLanguage(language);
    Answers->Asked.clear();
    scenario();
    std::vector<std::string> texts;
    for (const auto &asked : Answers->Asked)
      if (asked.Kind == TRecordingAnswerService::TKind::Error ||
          asked.Kind == TRecordingAnswerService::TKind::Confirmation ||
          asked.Kind == TRecordingAnswerService::TKind::Information)
        texts.push_back(asked.Text);
    return texts;
  }

  // The scenario shows the same boxes in English and in German, and no German
  // one holds a phrase of an English row.
  void ExpectGerman(const char *name, const std::function<void()> &scenario) {
    SCOPED_TRACE(name);
    const std::vector<std::string> english = Shown(1, scenario);
    const std::vector<std::string> german = Shown(2, scenario);
    ASSERT_FALSE(english.empty());
    ASSERT_EQ(german.size(), english.size());
    for (size_t i = 0; i < german.size(); ++i) {
      EXPECT_NE(german[i], english[i]);
      for (const std::string &phrase : EnglishPhrases())
        EXPECT_EQ(german[i].find(phrase), std::string::npos) << german[i] << " holds \"" << phrase << "\"";
    }
  }

  testsupport::TempDir FDir;
  testsupport::ScopedEnv FZone{"TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3")};
  TScopedRunningService FRunningService;
  std::unique_ptr<TfmMain> W;
};

TEST_F(LanguageBoxesTest, TheCommandsBoxesSpeakTheWindowsLanguage) {
  ExpectGerman("reversed address range", [&] {
    Answers->ModalScripts.push_back(Addresses("10.0.0.9", "10.0.0.1", false));
    W->RibbonButton("btnSetHosts")->click();
  });
  ExpectGerman("a process the wire cannot carry", [&] {
    Answers->ModalScripts.push_back([](QDialog &dialog) {
      Process("\u03a9", 1)(dialog);
      static_cast<TfmBaseModalForm &>(dialog).btnCancel()->click();
    });
    W->RibbonButton("btnSetProcess")->click();
  });
  ExpectGerman("an empty host", [&] {
    Answers->ModalScripts.push_back([](QDialog &dialog) {
      Find<QTabWidget>(dialog, "pcHost")->setCurrentIndex(1);
      Find<QLineEdit>(dialog, "ebHost")->setText("");
      Ok(dialog);
      static_cast<TfmBaseModalForm &>(dialog).btnCancel()->click();
    });
    W->RibbonButton("btnSetHosts")->click();
  });
  ExpectGerman("a pasted text the wire cannot carry", [&] {
    QGuiApplication::clipboard()->setText(QString::fromUtf8("bsd \u03a9 \u20ac"));
    Find<QAction>(*W, "ppmiPasteMessage")->trigger();
  });
  const std::string lines = (FDir.path() / "one.bsd").string();
  testsupport::WriteFileBytes(lines, "<13>Feb  5 17:32:18 host1 app[12]: text\n");
  ExpectGerman("loading a line file", [&] {
    Answers->FileAnswers.push_back(lines);
    Answers->ConfirmAnswers.push_back(false);
    W->RibbonButton("btnLoadFromFile")->click();
  });
  ExpectGerman("a save into a folder that is not there", [&] {
    Answers->FileAnswers.push_back((FDir.path() / "missing" / "list.xml").string());
    W->RibbonButton("btnSaveToFile")->setEnabled(true);
    W->RibbonButton("btnSaveToFile")->click();
  });
  ExpectGerman("a save onto a folder", [&] {
    Answers->FileAnswers.push_back(FDir.str());
    Find<QAction>(*W, "ppmiSaveToFile")->trigger();
  });
  ExpectGerman("the log pane saved into a folder that is not there", [&] {
    Answers->FileAnswers.push_back((FDir.path() / "missing" / "manager.log").string());
    Find<QAction>(*W, "ppmiSaveLogToFile")->trigger();
  });
}

// The status bar follows a switch of language at once; the file choosers'
// filters come from the string table; Qt's own texts (the file chooser's
// labels and buttons, the boxes' Yes and No) switch with the window.
TEST_F(LanguageBoxesTest, TheStatusBarTheChoosersAndQtsOwnTextsFollowTheWindow) {
  W->SetStatusEndpoint("https://collector.example:7443");
  W->SetLanguage(2);
  EXPECT_EQ(S(W->StatusText()),
            FormatRow(TStringTable::Row(2, 229).c_str(), std::string("https://collector.example:7443")));
  W->SetLanguage(3);
  EXPECT_EQ(S(W->StatusText()),
            FormatRow(TStringTable::Row(3, 229).c_str(), std::string("https://collector.example:7443")));

  W->SetLanguage(2);
  Answers->Asked.clear();
  W->RibbonButton("btnLoadFromFile")->click();
  ASSERT_EQ(Answers->Asked.size(), 1u);
  const std::string filter = Answers->Asked[0].Choice.Filter;
  EXPECT_NE(filter.find("XML-Dateien (*.xml)|*.xml"), std::string::npos) << filter;
  EXPECT_NE(filter.find("Alle Dateien (*.*)|*.*"), std::string::npos) << filter;
  EXPECT_EQ(filter.find("Files"), std::string::npos) << filter;

  // What Qt shows of its own in a chooser and a box, in a language.
  const auto qtTexts = [] {
    QFileDialog chooser(nullptr);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList texts;
    for (const char *label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      texts << chooser.findChild<QLabel *>(label)->text();
    for (QAbstractButton *button : chooser.findChild<QDialogButtonBox *>("buttonBox")->buttons())
      texts << button->text();
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    texts << box.button(QMessageBox::Yes)->text() << box.button(QMessageBox::No)->text();
    return texts;
  };
  W->SetLanguage(1);
  const QStringList english = qtTexts();
  EXPECT_TRUE(english.contains(QStringLiteral("Look in:"))) << S(english.join('|'));
  W->SetLanguage(2);
  const QStringList german = qtTexts();
  ASSERT_EQ(german.size(), english.size());
  for (qsizetype i = 0; i < german.size(); ++i)
    EXPECT_NE(german[i], english[i]) << S(german[i]);
  EXPECT_TRUE(german.contains(QStringLiteral("&Ja"))) << S(german.join('|'));
  W->SetLanguage(1);
  EXPECT_EQ(qtTexts(), english);
}

} // namespace
