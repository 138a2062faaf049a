/*
 * Sets up and takes down the surroundings of one window test, and supplies the helpers that drive
 * its widgets. The settings path is shared by the whole program, so the constructor saves it and
 * the destructor restores it.
 */
#include "GuiTest.h"

#include "manager/services/StringTable.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

// The old path is saved before the body replaces it. The key file is written into SettingsDir,
// which must therefore stay declared before FKeyFile.
TGuiTest::TGuiTest()
    : FPreviousSettingsFile(ConfigFilePath()),
      FKeyFile("QUENDREL_KEY_FILE", testsupport::WriteTestKeyMaterial(SettingsDir.path()).string()) {
  SettingsFile = (SettingsDir.path() / "QuestroConfig.xml").string();
  SetConfigFilePath(SettingsFile);
}

TGuiTest::~TGuiTest() {
#ifdef QUENDREL_SVC_PATH
  // Null unless the test called StartEngine.
  if (Engine)
    Engine->Stop();
#endif
  SetConfigFilePath(FPreviousSettingsFile);
}

void TGuiTest::Show(QWidget &window) {
  window.show();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
}

void TGuiTest::Press(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // Asks the window, not the application, for its focused child.
  QWidget *target = window.focusWidget();
  QTest::keyClick(target ? target : &window, key, modifiers);
}

std::string TGuiTest::AccessibleName(QWidget *control) {
  QAccessibleInterface *face = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
  return face ? face->text(QAccessible::Name).toStdString() : std::string();
}

std::string TGuiTest::RowText(int language, int n) { return TStringTable::Row(language, n); }

#ifdef QUENDREL_SVC_PATH
enginetest::TEngine &TGuiTest::StartEngine(const std::function<void(TSysLogSvcConfig &)> &configure) {
  Engine = std::make_unique<enginetest::TEngine>();
  TSysLogSvcConfig config = Engine->NewConfig();
  // Must run before WriteConfig, or the changes would miss the file the engine starts with.
  if (configure)
    configure(config);
  Engine->WriteConfig(config);
  Engine->Start();
  EXPECT_TRUE(Engine->WaitListening()) << "the engine did not start";
  TQuestroConfig settings;
  settings.IP = "127.0.0.1";
  settings.Port = static_cast<uint16_t>(Engine->Port);
  settings.Protocol = "HTTP";
  settings.LogLevel = 5;
  WriteSettings(settings);
  return *Engine;
}
#endif
