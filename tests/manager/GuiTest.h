#pragma once
// The fixture of the manager's window tests: the settings file in a fresh folder
// of its own (ConfigFilePath() names it for the test), every box and file chooser
// answered by the recording answer service, a key for the stored password, and, when a test asks, the real
// QuendrelSvc on a free loopback port with the settings file pointing at it.
//
//   class ConfigEditTest : public TGuiTest {};
//   TEST_F(ConfigEditTest, ...) {
//     TfmConfigEdit dialog(nullptr, 1);
//     Show(dialog);
//     Find<QLineEdit>(dialog, "ebEndPointIP")->setText("10.0.0.1");
//     Answers->ConfirmAnswers.push_back(true);
//     Press(dialog, Qt::Key_Return);
//     EXPECT_TRUE(Errors().empty());
//   }
#include "manager/services/AnswerService.h"
#include "manager/services/MyConfig.h"

#include "TestSupport.h"

#ifdef QUENDREL_SVC_PATH
#include "tests/support/EngineProcess.h"
#endif

#include <QObject>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace guitest {

// The child of that object name and class; the test fails when there is none.
template <typename T> T *Child(const QObject &parent, std::string_view name) {
  T *child = parent.findChild<T *>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  EXPECT_NE(child, nullptr) << "no " << name
                            << (parent.objectName().isEmpty() ? ""
                                                              : " in " + parent.objectName().toStdString());
  return child;
}

} // namespace guitest

class TGuiTest : public ::testing::Test {
protected:
  TGuiTest();
  ~TGuiTest() override;

  // Shows a window, makes it the active one and lets it settle.
  static void Show(QWidget &window);
  // Presses a key in the window's focused control (the window itself when none).
  static void Press(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The child of that object name and class; the test fails when there is none.
  template <typename T> static T *Find(const QObject &parent, const char *name) {
    return guitest::Child<T>(parent, name);
  }
  // The name assistive technologies read for a control (its buddy label's text).
  static std::string AccessibleName(QWidget *control);
  // Row n of a language, as the dialogs read it.
  static std::string RowText(int language, int n);

  // The error boxes shown so far.
  std::vector<std::string> Errors() { return Answers->Texts(TRecordingAnswerService::TKind::Error); }
  // Writes the settings file from a record.
  static void WriteSettings(const TQuestroConfig &config) { config.SaveConfig(); }

#ifdef QUENDREL_SVC_PATH
  // Starts the real engine (at debug log level) on a free port and writes the
  // settings file that reaches it over HTTP. Stopped when the test ends.
  // configure may add receivers to the engine's configuration before it starts.
  enginetest::TEngine &StartEngine(const std::function<void(TSysLogSvcConfig &)> &configure = {});
  std::unique_ptr<enginetest::TEngine> Engine;
#endif

  TScopedRecordingAnswers Answers;
  testsupport::TempDir SettingsDir;
  std::string SettingsFile; // the settings file of this test; missing at first

private:
  std::string FPreviousSettingsFile;
  testsupport::ScopedEnv FKeyFile; // the key that encrypts the stored password
};
