// The manager settings dialog: first run, the protocol's credentials, the
// confirmation, odd stored values and its captions in every language.
#include "GuiTest.h"
#include "LogCapture.h"

#include "manager/dialogs/settings/ConfigEdit.h"
#include "manager/services/EndPointClient.h"

#include "TestSupport.h"
#include "foundation/Format.h"
#include "manager/services/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>

namespace {

// Drives the settings dialog through its widgets and checks what reaches the settings file. The
// dialog loads the file while it is constructed, so a test first writes the file it wants with
// WriteSettings, or leaves it absent for a first run, and only then builds the dialog. Edits go to
// widgets found by object name, and Save confirms them with Enter. Results are read back through
// Saved, or as raw bytes where the exact text matters. SettingsFile and Answers are shared by all
// passes of a test, so loops that count boxes or look for the file reset them first.
class ConfigEditTest : public TGuiTest {
protected:
  // Answers the confirmation and presses Enter.
  void Save(TfmConfigEdit &dialog, bool yes = true) {
    // The answer has to be queued before the key press, because the confirmation is asked while
    // the press is being handled. Tests that expect a refusal before the confirmation call Press
    // themselves, so no answer is left waiting.
    Answers->ConfirmAnswers.push_back(yes);
    Press(dialog, Qt::Key_Return);
  }
  // Loads into a fresh record, so the password is decrypted with the key in effect at that moment.
  // Tests that swap the key compare the raw attribute instead.
  static TQuestroConfig Saved() {
    TQuestroConfig config;
    config.LoadConfig();
    return config;
  }
  // The values differ from the first-run ones, such as port 7443 against 7200 and log level 2
  // against 4, so a field the dialog failed to load shows up. The lower-case protocol lets the
  // load test check that the combo box still finds its entry.
  static TQuestroConfig Https() {
    TQuestroConfig config;
    config.IP = "engine.local";
    config.Port = 7443;
    config.Protocol = "https";
    config.UserName = "operator";
    config.Password = "secret";
    config.LogLevel = 2;
    config.QueryServiceOnStartup = true;
    return config;
  }
};

TEST_F(ConfigEditTest, FirstRunShowsTheWarningAndTheSettingsDefaults) {
  TfmConfigEdit dialog(nullptr, 0);
  Show(dialog);
  EXPECT_EQ(S(Find<QLineEdit>(dialog, "ebConfigFile")->text()), SettingsFile);
  auto *warning = Find<QLabel>(dialog, "lbFileWarning");
  EXPECT_TRUE(warning->isVisible());
  // Language 0 is compared with literal English texts; languages 1 to 5 are compared with their
  // caption rows in the captions test.
  EXPECT_EQ(warning->text(), "Config File Does Not Exist");
  // What the settings record starts with, not blanks and port 0.
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebEndPointIP")->text(), "127.0.0.1");
  EXPECT_EQ(Find<QSpinBox>(dialog, "neEndPointPort")->value(), 7200);
  EXPECT_EQ(Find<QComboBox>(dialog, "cbProtocol")->currentText(), "HTTP");
  EXPECT_EQ(Find<QComboBox>(dialog, "cbLogLevel")->currentIndex(), 4);
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbQuerySvcOnStartup")->isChecked());
  EXPECT_FALSE(Find<QLineEdit>(dialog, "ebUserName")->isEnabled());

  Save(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(warning->isVisible());
  // The attributes are looked for in the raw text. Read back through the record, which starts with
  // the same values, an attribute missing from the file could go unnoticed.
  const std::string xml = testsupport::ReadFileBytes(SettingsFile);
  for (const char *attribute : {"IP=\"127.0.0.1\"", "Port=\"7200\"", "Protocol=\"HTTP\"", "UserName=\"\"",
                                "Password=\"\"", "LogLevel=\"4\"", "QueryOnStartUp=\"0\""})
    EXPECT_NE(xml.find(attribute), std::string::npos) << attribute << " in " << xml;
}

TEST_F(ConfigEditTest, TheDialogOpensInTheFirstFieldTheOperatorCanTypeIn) {
  // The settings path above it only shows where the file is.
  for (bool firstRun : {true, false}) {
    SCOPED_TRACE(firstRun);
    // The order of the passes matters: the first needs the file to be absent, and the second
    // creates it.
    if (!firstRun)
      WriteSettings(Https());
    TfmConfigEdit dialog(nullptr, 1);
    dialog.show();
    QApplication::processEvents();
    // The application has a focus widget only while one of its windows is active, so the dialog is
    // activated and the events are run before the focus is asked for.
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Find<QComboBox>(dialog, "cbLogLevel"));
    dialog.close();
  }
}

TEST_F(ConfigEditTest, NoToTheConfirmationKeepsTheDialogAndTheFile) {
  {
    // This block covers a first run, where No must not create the file. The dialog is gone before
    // the second half writes one.
    TfmConfigEdit dialog(nullptr, 0);
    Show(dialog);
    Save(dialog, false);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(std::filesystem::exists(SettingsFile));
  }
  WriteSettings(Https());
  // The whole file is compared, so a change to any attribute is caught and not just one to the
  // edited address.
  const std::string before = testsupport::ReadFileBytes(SettingsFile);
  TfmConfigEdit dialog(nullptr, 0);
  Show(dialog);
  Find<QLineEdit>(dialog, "ebEndPointIP")->setText("changed");
  Save(dialog, false);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(testsupport::ReadFileBytes(SettingsFile), before);
}

TEST_F(ConfigEditTest, LoadsTheFileAndEnablesTheCredentialsForHttpsOnly) {
  WriteSettings(Https());
  TfmConfigEdit dialog(nullptr, 0);
  Show(dialog);
  EXPECT_FALSE(Find<QLabel>(dialog, "lbFileWarning")->isVisible());
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebEndPointIP")->text(), "engine.local");
  EXPECT_EQ(Find<QSpinBox>(dialog, "neEndPointPort")->value(), 7443);
  EXPECT_EQ(Find<QComboBox>(dialog, "cbProtocol")->currentText(), "HTTPS"); // stored lower-case
  EXPECT_EQ(Find<QComboBox>(dialog, "cbLogLevel")->currentIndex(), 2);
  EXPECT_TRUE(Find<QCheckBox>(dialog, "ckbQuerySvcOnStartup")->isChecked());
  for (const char *name : {"lbUserName", "ebUserName", "lbPassword", "ebPassword"})
    EXPECT_TRUE(Find<QWidget>(dialog, name)->isEnabled()) << name;
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebUserName")->text(), "operator");
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebPassword")->text(), "secret");
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebPassword")->echoMode(), QLineEdit::Password);

  // Leaving HTTPS disables the labels as well as the edits, and the save below then writes empty
  // credentials in place of "operator" and "secret".
  Find<QComboBox>(dialog, "cbProtocol")->setCurrentText("HTTP");
  for (const char *name : {"lbUserName", "ebUserName", "lbPassword", "ebPassword"})
    EXPECT_FALSE(Find<QWidget>(dialog, name)->isEnabled()) << name;
  Save(dialog);
  const TQuestroConfig saved = Saved();
  EXPECT_EQ(saved.Protocol, "HTTP");
  EXPECT_EQ(saved.UserName, "");
  EXPECT_EQ(saved.Password, "");
}

TEST_F(ConfigEditTest, HttpOpensWithoutTheStoredCredentialsAndSwitchingToHttpsSavesThemAsTyped) {
  TQuestroConfig stored = Https();
  // The file now holds a user name and password next to a protocol that does not use them; the
  // dialog must open with both fields empty.
  stored.Protocol = "HTTP";
  WriteSettings(stored);
  TfmConfigEdit dialog(nullptr, 0);
  Show(dialog);
  auto *user = Find<QLineEdit>(dialog, "ebUserName");
  auto *password = Find<QLineEdit>(dialog, "ebPassword");
  EXPECT_FALSE(user->isEnabled());
  EXPECT_EQ(user->text(), "");
  EXPECT_EQ(password->text(), "");

  auto *protocol = Find<QComboBox>(dialog, "cbProtocol");
  protocol->setFocus();
  QTest::keyClick(protocol, Qt::Key_Down); // HTTP -> HTTPS
  EXPECT_EQ(protocol->currentText(), "HTTPS");
  EXPECT_TRUE(user->isEnabled());
  EXPECT_TRUE(password->isEnabled());
  // Spaces around and inside the credentials belong to them and must survive the save. Only the
  // address is trimmed.
  QTest::keyClicks(user, " op ");
  QTest::keyClicks(password, " p w ");
  auto *host = Find<QLineEdit>(dialog, "ebEndPointIP");
  host->setText("  https://engine.local  ");
  host->setFocus();
  Save(dialog);
  const TQuestroConfig saved = Saved();
  EXPECT_EQ(saved.IP, "https://engine.local"); // the address trimmed
  EXPECT_EQ(saved.Protocol, "HTTPS");
  EXPECT_EQ(saved.UserName, " op ");
  EXPECT_EQ(saved.Password, " p w ");
}

// The stored "Password" attribute as the file holds it.
std::string StoredPassword() {
  const std::string text = testsupport::ReadFileBytes(ConfigFilePath());
  const size_t start = text.find("Password=\"");
  if (start == std::string::npos)
    return "<none>";
  return text.substr(start + 10, text.find('"', start + 10) - start - 10);
}

TEST_F(ConfigEditTest, AStoredPasswordTheKeyCannotReadIsKeptAndSaidInABox) {
  // Each case opens the dialog with a key that does not fit the stored password and checks the box
  // on opening, then either the refusal of a newly typed password or what an ordinary save leaves
  // in the file.
  struct TCase {
    const char *what;
    bool https, stored; // the protocol, and whether a password is stored
    const char *typed;  // nullptr: the password field left as it opens
    bool keyMissing;    // else other key material
    const char *box;    // the start of the box on opening; nullptr: none
    bool kept;          // the stored cipher text is written back as it was
  } cases[] = {
      {"no key, OK without a change", true, true, nullptr, true,
       "The stored password cannot be read: the key material cannot be read (Cannot open file", true},
      {"other key material, OK without a change", true, true, nullptr, false,
       "The stored password cannot be read: it does not decrypt with the key material in", true},
      {"no key, a new password typed", true, true, "new secret", true, "The stored password cannot be read",
       false},
      // An operator who uses no password hears nothing of the key.
      {"HTTP", false, true, nullptr, true, nullptr, false},
      {"HTTPS without a password", true, false, nullptr, true, nullptr, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The boxes are counted per case, so those of the case before must go.
    Answers->Asked.clear();
    TQuestroConfig stored = Https();
    if (!c.https)
      stored.Protocol = "HTTP";
    if (!c.stored)
      stored.Password.clear();
    WriteSettings(stored);
    // Taken while the usual key is still in effect. The settings have to be written before the key
    // is swapped below, or there would be no cipher text to compare with.
    const std::string cipher = StoredPassword();
    ASSERT_EQ(cipher.empty(), !c.stored);
    const std::string before = testsupport::ReadFileBytes(SettingsFile);

    // One path names a file that does not exist; the other names a readable file with different
    // contents. The two lead to different messages, and both must name the path.
    const std::filesystem::path key = SettingsDir.path() / (c.keyMissing ? "no-such-key" : "other-key");
    if (!c.keyMissing)
      testsupport::WriteFileBytes(key, std::string(38, 'x'));
    // Stays in force for the rest of this pass, through opening and saving. The next pass needs
    // the usual key again to store its password.
    testsupport::ScopedEnv keyFile("QUENDREL_KEY_FILE", key.string());
    TfmConfigEdit dialog(nullptr, 1);
    // The box comes up while the dialog is constructed, so it is checked before Show. An rfind at
    // position 0 that returns 0 means the text starts with the expected words.
    if (c.box) {
      ASSERT_EQ(Errors().size(), 1u);
      EXPECT_EQ(Errors()[0].rfind(c.box, 0), 0u) << Errors()[0];
      EXPECT_NE(Errors()[0].find(key.string()), std::string::npos) << Errors()[0];
    } else {
      EXPECT_TRUE(Errors().empty()) << Errors().front();
    }
    Show(dialog);
    auto *password = Find<QLineEdit>(dialog, "ebPassword");
    // The field is empty whether the password is unreadable, absent or unused under HTTP, so the
    // box is the operator's only hint that one is stored.
    EXPECT_EQ(password->text(), "");
    if (c.typed) {
      // Typed without the key: refused with a box, the file as it was.
      password->setFocus();
      QTest::keyClicks(password, c.typed);
      // Drops the box shown on opening, so that the single error expected next is the refusal.
      Answers->Asked.clear();
      Press(dialog, Qt::Key_Return);
      ASSERT_EQ(Errors().size(), 1u);
      EXPECT_EQ(
          Errors()[0].rfind("The password you typed cannot be encrypted: the key material cannot be read "
                            "(Cannot open file \"" +
                                key.string() + "\". No such file or directory). Nothing was saved",
                            0),
          0u)
          << Errors()[0];
      // The refusal comes before the question, so the operator is not asked to confirm a save that
      // cannot happen.
      EXPECT_TRUE(Answers->Texts(TRecordingAnswerService::TKind::Confirmation).empty());
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(testsupport::ReadFileBytes(SettingsFile), before);
      continue;
    }
    // The new address proves that the file was really rewritten while the cipher text was carried
    // over.
    Find<QLineEdit>(dialog, "ebEndPointIP")->setText("engine2.local");
    Save(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Under HTTP the stored password is dropped even though it could not be read. Under HTTPS an
    // untouched field keeps the exact cipher text.
    EXPECT_EQ(StoredPassword(), c.kept ? cipher : "");
    EXPECT_NE(testsupport::ReadFileBytes(SettingsFile).find("engine2.local"), std::string::npos);
  }
}

TEST_F(ConfigEditTest, AKeyThatCannotBeReadIsLoggedOnceNamingTheFile) {
  WriteSettings(Https());
  const std::string key = (SettingsDir.path() / "missing-key").string();
  testsupport::ScopedEnv keyFile("QUENDREL_KEY_FILE", key);
  TLogCapture::Instance().Clear();
  // Three dialogs and three plain loads all meet the missing key, yet the log may hold only one
  // line about it.
  for (int i = 0; i < 3; ++i) {
    TfmConfigEdit dialog(nullptr, 1);
    TQuestroConfig().LoadConfig();
  }
  EXPECT_EQ(TLogCapture::Instance()
                .Matching("Passwords can be neither stored nor read: Cannot open file \"" + key +
                          "\". No such file or directory")
                .size(),
            1u);
  // Each opening says so in its box all the same, in the dialog's language.
  EXPECT_EQ(Errors().size(), 3u);
  TfmConfigEdit german(nullptr, 2);
  EXPECT_EQ(Errors().back().rfind("Das gespeicherte Kennwort kann nicht gelesen werden", 0), 0u)
      << Errors().back();
}

TEST_F(ConfigEditTest, AnUnknownLogLevelOrProtocolOpensUnselectedAndSavesAsNone) {
  TQuestroConfig stored = Https();
  // The levels run from 0 to 5, so 9 has no entry to select, and neither does FTP among the
  // protocols.
  stored.LogLevel = 9;
  stored.Protocol = "FTP";
  WriteSettings(stored);
  TfmConfigEdit dialog(nullptr, 0);
  Show(dialog);
  EXPECT_EQ(Find<QComboBox>(dialog, "cbLogLevel")->currentIndex(), -1);
  EXPECT_EQ(Find<QComboBox>(dialog, "cbProtocol")->currentIndex(), -1);
  EXPECT_FALSE(Find<QLineEdit>(dialog, "ebUserName")->isEnabled());
  Save(dialog);
  const TQuestroConfig saved = Saved();
  // The combo box's index for no selection is saved as it stands, so the stored 9 is replaced even
  // though the operator changed nothing.
  EXPECT_EQ(saved.LogLevel, -1);
  EXPECT_EQ(saved.Protocol, "");
}

TEST_F(ConfigEditTest, ThePortTypedJustBeforeEnterIsSaved) {
  TfmConfigEdit dialog(nullptr, 0);
  Show(dialog);
  auto *port = Find<QSpinBox>(dialog, "neEndPointPort");
  port->setFocus();
  // Selecting everything makes the digits replace the port shown instead of being added to it. The
  // focus then stays in the field, so Enter itself has to take over the typed text.
  port->selectAll();
  QTest::keyClicks(port, "8125");
  Save(dialog);
  EXPECT_EQ(Saved().Port, 8125);
}

// The endpoint port is 1 to 65535: 0, a port past 16 bits or a negative one is
// refused naming it before the confirmation, and nothing is saved.
TEST_F(ConfigEditTest, AnEndpointPortOutsideOneTo65535IsRefusedAsTyped) {
  // 72736 is 65536 + 7200: cut to 16 bits it would pass for the usual port.
  for (const char *typed : {"0", "65536", "72736", "-1"}) {
    SCOPED_TRACE(typed);
    Answers->Asked.clear();
    TfmConfigEdit dialog(nullptr, 1);
    Show(dialog);
    auto *port = Find<QSpinBox>(dialog, "neEndPointPort");
    port->setFocus();
    port->selectAll();
    QTest::keyClicks(port, typed);
    Press(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // Exactly one box, quoting the text as typed and not a value clamped into range.
    EXPECT_EQ(Errors(), std::vector<std::string>{FormatRow(RowText(1, 570).c_str(), typed)});
    EXPECT_FALSE(std::filesystem::exists(SettingsFile));
  }
}

// The engine's host is the address it shows: one the look-up would read as
// another address is refused naming it before the confirmation, with or
// without a scheme; names and plain addresses are saved.
TEST_F(ConfigEditTest, AnEngineHostThatReadsAsAnotherAddressIsRefused) {
  const struct {
    const char *typed;
    bool saved;
  } cases[] = {{"127.0.0.010", false},
               {"http://127.1", false},
               {"https://0x7f.0.0.1/", false},
               {"127.0.0.10", true},
               {"https://engine.local", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    Answers->Asked.clear();
    // An earlier case may have saved a file, which would spoil the check that a refusal leaves
    // none.
    std::filesystem::remove(SettingsFile);
    TfmConfigEdit dialog(nullptr, 2);
    Show(dialog);
    Find<QLineEdit>(dialog, "ebEndPointIP")->setText(c.typed);
    if (c.saved) {
      Save(dialog);
      EXPECT_EQ(Saved().IP, c.typed);
      continue;
    }
    Press(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // The message names the host alone, as HostOf takes it from the typed text.
    EXPECT_EQ(Errors(),
              std::vector<std::string>{FormatRow(RowText(2, 581).c_str(), TEndpointClient::HostOf(c.typed))});
    EXPECT_FALSE(std::filesystem::exists(SettingsFile));
  }
}

TEST_F(ConfigEditTest, AFileThatIsNotXmlKeepsTheDialogFromOpening) {
  // The text breaks off inside an attribute, so it cannot be parsed. The constructor throws, and
  // there is no dialog that could overwrite the file.
  testsupport::WriteFileBytes(SettingsFile, "<QuestroConfig><Quendrel IP=");
  EXPECT_THROW(TfmConfigEdit(nullptr, 1), std::runtime_error);
}

TEST_F(ConfigEditTest, CaptionsInEveryLanguageAndEachEditNamedByItsLabel) {
  // Pairs a control with the row that holds its label's text; an edit's accessible name must be
  // that same text.
  struct Control {
    const char *name;
    int row;
  } labelled[] = {{"ebConfigFile", 237}, {"cbLogLevel", 130}, {"ebEndPointIP", 206}, {"neEndPointPort", 128},
                  {"cbProtocol", 131},   {"ebUserName", 132}, {"ebPassword", 133}};
  for (int language = 1; language <= 5; ++language) {
    SCOPED_TRACE(language);
    TfmConfigEdit dialog(nullptr, language);
    Show(dialog);
    EXPECT_EQ(CaptionOf(&dialog), RowText(language, 221));
    EXPECT_EQ(CaptionOf(dialog.gbModal()), RowText(language, 155));
    EXPECT_EQ(CaptionOf(dialog.btnCancel()), RowText(language, 3));
    EXPECT_EQ(CaptionOf(Find<QLabel>(dialog, "lbFileWarning")), RowText(language, 263));
    EXPECT_EQ(CaptionOf(Find<QCheckBox>(dialog, "ckbQuerySvcOnStartup")), RowText(language, 264));
    for (const auto &control : labelled)
      if (std::string(control.name) != "cbLogLevel" && std::string(control.name) != "cbProtocol") {
        EXPECT_EQ(AccessibleName(Find<QWidget>(dialog, control.name)), RowText(language, control.row))
            << control.name;
      }
    auto *levels = Find<QComboBox>(dialog, "cbLogLevel");
    // The level names sit in consecutive rows from 15, so level 2 is row 17.
    for (int level = 0; level < 6; ++level)
      EXPECT_EQ(S(levels->itemText(level)), RowText(language, 15 + level));
    // An empty row would make the comparison of the confirmation text below meaningless.
    EXPECT_NE(RowText(language, 175), "");
    // Answering No leaves no file behind, so every language opens as a first run with the warning.
    Save(dialog, false);
    EXPECT_EQ(Answers->Texts(TRecordingAnswerService::TKind::Confirmation).back(), RowText(language, 175));
  }
  TfmConfigEdit english(nullptr, 0);
  EXPECT_EQ(CaptionOf(&english), "Questro Config Edit");
  EXPECT_EQ(CaptionOf(english.gbModal()), "Config Detail");
  EXPECT_EQ(CaptionOf(Find<QLabel>(english, "lbEndPointPort")), "Rest Port");
}

TEST_F(ConfigEditTest, TabGoesThroughTheControlsInReadingOrderThenOkAndCancel) {
  // HTTPS keeps the user name and password enabled; Tab skips disabled controls, and the order
  // below would not hold.
  WriteSettings(Https());
  TfmConfigEdit dialog(nullptr, 0);
  Show(dialog);
  const char *order[] = {"ebConfigFile", "cbLogLevel", "ebEndPointIP",         "neEndPointPort", "cbProtocol",
                         "ebUserName",   "ebPassword", "ckbQuerySvcOnStartup", "btnOK",          "btnCancel"};
  Find<QWidget>(dialog, order[0])->setFocus();
  // Starts at 1 because the focus is already on entry 0; each Tab must land on the next entry.
  for (size_t i = 1; i < std::size(order); ++i) {
    Press(dialog, Qt::Key_Tab);
    ASSERT_NE(dialog.focusWidget(), nullptr);
    EXPECT_EQ(S(dialog.focusWidget()->objectName()), order[i]);
  }
}

} // namespace
