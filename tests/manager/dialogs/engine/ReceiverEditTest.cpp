// The receiver editor's transport-dependent controls, its checks and its
// forwarding address list, and the IPv4 entry dialog.
#include "manager/dialogs/engine/ReceiverEdit.h"
#include "manager/dialogs/engine/IPEntry.h"
#include "manager/services/AnswerService.h"

#include "GuiTest.h"

#include "foundation/Format.h"
#include "manager/services/QtText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using TKind = TRecordingAnswerService::TKind;

// The editor's controls by name.
struct TReceiverEditControls {
  // Finds the controls by object name, so the tests work on the same widgets a person does, and a
  // renamed control shows up as a null pointer here. The dialog owns what is found: use this
  // object only while its dialog lives.
  explicit TReceiverEditControls(QDialog &d)
      : Name(d.findChild<QLineEdit *>("ebName")), Host(d.findChild<QLineEdit *>("ebServerHost")),
        Port(d.findChild<QSpinBox *>("nePort")), Transport(d.findChild<QComboBox *>("cbTransport")),
        Delimiter(d.findChild<QComboBox *>("cbTCPDelimiter")),
        Persistent(d.findChild<QCheckBox *>("ckbPersistentConnections")),
        NoDelim(d.findChild<QCheckBox *>("ckbNoDelimOnLast")),
        Forwarding(d.findChild<QComboBox *>("cbForwarding")),
        IPs(d.findChild<QListWidget *>("lbXForwardForList")), New(d.findChild<QAction *>("ppmiNew")),
        Edit(d.findChild<QAction *>("ppmiEdit")), Delete(d.findChild<QAction *>("ppmiDelete")),
        Clear(d.findChild<QAction *>("ppmiClear")) {
    // An ASSERT macro cannot be used in a constructor, because it returns from the function. A
    // missing control is therefore recorded as a failure and the test runs on.
    for (QObject *o : std::initializer_list<QObject *>{Name, Host, Port, Transport, Delimiter, Persistent,
                                                       NoDelim, Forwarding, IPs, New, Edit, Delete, Clear})
      EXPECT_NE(o, nullptr);
  }
  // A person picking an item: the list's own handler runs.
  static void Choose(QComboBox *list, int index) {
    // setCurrentIndex emits currentIndexChanged but not activated, which Qt keeps for a choice
    // made by the user. The index is set first, so a handler that reads the list already finds the
    // new item.
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  QLineEdit *Name, *Host;
  QSpinBox *Port;
  QComboBox *Transport, *Delimiter;
  QCheckBox *Persistent, *NoDelim;
  QComboBox *Forwarding;
  QListWidget *IPs;
  QAction *New, *Edit, *Delete, *Clear;
};

// The values differ from those a new receiver opens with (UDP, port 514, no delimiter), so a test
// can tell a kept value from a default. The carriage return is item 4 of the delimiter list.
TSyslogReceiver TcpReceiver() {
  TSyslogReceiver r;
  r.SetName("collector");
  r.SetHost("10.0.0.5");
  r.SetPort(6514);
  r.SetTransport(sltTCP);
  r.SetTCPDelimiter(sdlCarriageReturn);
  return r;
}

// Adds no members to TGuiTest; the class gives these tests a suite name of their own.
class ReceiverEditTest : public TGuiTest {};

// A null receiver pointer opens the editor for a new receiver. The dialog is not shown here, so
// the values and the enabled states must already be set when the constructor returns.
TEST_F(ReceiverEditTest, ANewReceiverIsUdpWithItsStreamOptionsOff) {
  TfmReceiverEdit dialog(nullptr, nullptr, 1);
  TReceiverEditControls c(dialog);
  EXPECT_EQ(c.Name->text(), "");
  EXPECT_EQ(c.Host->text(), "");
  EXPECT_EQ(c.Port->value(), 514);
  EXPECT_EQ(c.Transport->currentIndex(), 0);
  EXPECT_EQ(c.Delimiter->currentText(), "None (Transparent Framing)");
  EXPECT_FALSE(c.Delimiter->isEnabled());
  EXPECT_FALSE(c.Persistent->isEnabled());
  EXPECT_FALSE(c.NoDelim->isEnabled());
  EXPECT_EQ(c.Forwarding->currentIndex(), 0);
  EXPECT_FALSE(c.IPs->isEnabled());
}

// The steps run on one dialog, each starting from the state the step before left, so their order
// matters. Persistent on disables the no-delimiter box; choosing TLS 1.2 enables it again while
// the persistent box stays checked.
TEST_F(ReceiverEditTest, TransportDecidesWhichStreamOptionsCanBeChanged) {
  // Delimiter index 4 is the carriage return from TcpReceiver. UDP sets it to 0, and the last step
  // shows that going back to TCP does not bring the 4 back.
  struct Step {
    const char *what;
    int transport;  // -1: leave
    int persistent; // -1: leave, 0/1: click to that state
    bool delimiterEnabled, persistentEnabled, noDelimEnabled, persistentChecked;
    int delimiterIndex;
  } steps[] = {
      {"opened on TCP", -1, -1, true, true, true, false, 4},
      {"persistent on", -1, 1, true, true, false, true, 4},
      {"TLS 1.2 enables no-delimiter again", 4, -1, true, true, true, true, 4},
      {"UDP clears and disables all three", 0, -1, false, false, false, false, 0},
      {"back to TCP keeps None", 1, -1, true, true, true, false, 0},
  };
  TSyslogReceiver receiver = TcpReceiver();
  TfmReceiverEdit dialog(nullptr, &receiver, 1);
  TReceiverEditControls c(dialog);
  for (const auto &s : steps) {
    SCOPED_TRACE(s.what);
    if (s.transport >= 0)
      TReceiverEditControls::Choose(c.Transport, s.transport);
    // setChecked emits toggled but not clicked, so the step that turns persistent on passes only
    // if the no-delimiter box follows the change of state.
    if (s.persistent >= 0)
      c.Persistent->setChecked(s.persistent == 1);
    EXPECT_EQ(c.Delimiter->isEnabled(), s.delimiterEnabled);
    EXPECT_EQ(c.Persistent->isEnabled(), s.persistentEnabled);
    EXPECT_EQ(c.NoDelim->isEnabled(), s.noDelimEnabled);
    EXPECT_EQ(c.Persistent->isChecked(), s.persistentChecked);
    EXPECT_EQ(c.Delimiter->currentIndex(), s.delimiterIndex);
  }
}

// Fixes how list positions map to stored values. The positions are not the enum values to rely on:
// the delimiter list runs None, new line, null, line feed, carriage return, and the transport list
// runs UDP, TCP and then the three TLS versions.
TEST_F(ReceiverEditTest, AcceptedValuesFollowTheListsMappings) {
  // transport and delimiter are list positions, the stored fields what Receiver() must give after
  // OK. In the UDP row the wanted 3, true and true are not applied, since those controls are
  // disabled, and the carriage return the receiver came with must be gone too.
  struct Case {
    const char *what;
    int transport, delimiter;
    bool persistent, noDelim;
    TSysLogTransport storedTransport;
    TSyslogDelimiter storedDelimiter;
    bool storedPersistent, storedNoDelim;
  } cases[] = {
      {"UDP stores no stream options", 0, 3, true, true, sltUDP, sdlNone, false, false},
      {"line feed is the fourth item", 1, 3, false, true, sltTCP, sdlLineFeed, false, true},
      {"carriage return is the fifth", 2, 4, true, false, sltTLSv1, sdlCarriageReturn, true, false},
      {"null", 3, 2, false, false, sltTLSv1_1, sdlNull, false, false},
      {"new line", 4, 1, false, false, sltTLSv1_2, sdlNewLine, false, false},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    TSyslogReceiver receiver = TcpReceiver();
    TfmReceiverEdit dialog(nullptr, &receiver, 1);
    TReceiverEditControls c(dialog);
    Show(dialog);
    TReceiverEditControls::Choose(c.Transport, k.transport);
    // A person cannot change a disabled control, while setCurrentIndex and setChecked would do so.
    // The checks on isEnabled keep the test to what can be done by hand.
    if (c.Delimiter->isEnabled())
      c.Delimiter->setCurrentIndex(k.delimiter);
    if (c.Persistent->isEnabled())
      c.Persistent->setChecked(k.persistent);
    // Comes after the persistent box because checking that one disables this one. With persistent
    // on, as in the TLSv1 row, the no-delimiter box is left as it is and false is stored.
    if (c.NoDelim->isEnabled())
      c.NoDelim->setChecked(k.noDelim);
    dialog.btnOK()->click();
    // An ASSERT, because the stored values below mean something only after acceptance. A failure
    // ends the whole test, so the later rows are not run.
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Receiver().Transport(), k.storedTransport);
    EXPECT_EQ(dialog.Receiver().TCPDelimiter(), k.storedDelimiter);
    EXPECT_EQ(dialog.Receiver().PersistentConnection(), k.storedPersistent);
    EXPECT_EQ(dialog.Receiver().NoDelimOnLast(), k.storedNoDelim);
  }
}

// Each case has one wrong entry and expects exactly one message, so a check that lets the dialog
// go on to a second message fails as well.
TEST_F(ReceiverEditTest, EachCheckRefusesWithItsRowAndLeavesTheCopyAlone) {
  // The host rows show which message a form gets: a colon, as in host:514, gives row 451; a dotted
  // quad with a number past 255 gives 452; a leading zero, a wrong count of parts or a hexadecimal
  // part gives 581. The blanks around fe80::1 are missing from its message, so the host is trimmed
  // before it is checked.
  struct Case {
    const char *name, *host;
    int port;
    int forwarding;
    std::string error;
  } cases[] = {
      {"   ", "h", 514, 0, "You must enter a name."},
      {"n", " ", 514, 0, "You must enter a host."},
      {"n", "h", 0, 0, "You must enter a port."},
      {"n", "h", 514, 1, "You must enter at least one forwarding IP address."},
      {"n", "h", 514, 2, "You must enter at least one forwarding IP address."},
      // Hosts the engine cannot address as host:port.
      {"n", "::1", 514, 0, FormatRow(RowText(1, 451).c_str(), "::1")},
      {"n", " fe80::1 ", 514, 0, FormatRow(RowText(1, 451).c_str(), "fe80::1")},
      {"n", "host:514", 514, 0, FormatRow(RowText(1, 451).c_str(), "host:514")},
      {"n", "10.0.0.256", 514, 0, FormatRow(RowText(1, 452).c_str(), "10.0.0.256")},
      // Hosts the look-up would read as another address than they show.
      {"n", "127.0.0.010", 514, 0, FormatRow(RowText(1, 581).c_str(), "127.0.0.010")},
      {"n", "10.1.2", 514, 0, FormatRow(RowText(1, 581).c_str(), "10.1.2")},
      {"n", "1.2.3.4.5", 514, 0, FormatRow(RowText(1, 581).c_str(), "1.2.3.4.5")},
      {"n", "0x7f.0.0.1", 514, 0, FormatRow(RowText(1, 581).c_str(), "0x7f.0.0.1")},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.error);
    // Drops what earlier cases recorded, so that the errors compared below are this case's alone.
    Answers->Asked.clear();
    TSyslogReceiver receiver = TcpReceiver();
    TfmReceiverEdit dialog(nullptr, &receiver, 1);
    TReceiverEditControls c(dialog);
    Show(dialog);
    c.Name->setText(k.name);
    c.Host->setText(k.host);
    // A QSpinBox limits setValue to its range, so the case with port 0 reaches its check only
    // while the control's minimum is 0 or lower.
    c.Port->setValue(k.port);
    // TcpReceiver has no forwarding addresses, so choosing item 1 or 2 asks for at least one, and
    // item 0 (None) asks for nothing.
    TReceiverEditControls::Choose(c.Forwarding, k.forwarding);
    // Return in the name field takes the keyboard's way to the checks; other tests click the OK
    // button instead.
    QTest::keyClick(c.Name, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Errors(), std::vector<std::string>{k.error});
    // The field holds blanks by now, but Receiver() must still give the name the dialog was opened
    // with: a refused entry is not written to it.
    if (k.error == "You must enter a name.") {
      EXPECT_EQ(dialog.Receiver().Name(), "collector");
    }
  }
}

TEST_F(ReceiverEditTest, HostNamesAndIpv4AddressesAreAccepted) {
  for (const char *host : {"10.0.0.255", "0.0.0.0", "127.0.0.10", "siem.example", "collector-1"}) {
    SCOPED_TRACE(host);
    Answers->Asked.clear();
    TSyslogReceiver receiver = TcpReceiver();
    TfmReceiverEdit dialog(nullptr, &receiver, 1);
    TReceiverEditControls c(dialog);
    Show(dialog);
    // The name and port come from TcpReceiver and are valid, so the host alone decides the
    // outcome.
    c.Host->setText(host);
    dialog.btnOK()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(dialog.Receiver().Host(), host);
  }
}

// The expected text is built from the same row the dialog should use, so this checks the choice of
// row and language and the host put into it, not the wording.
TEST_F(ReceiverEditTest, TheHostRefusalIsInTheDialogsLanguage) {
  for (int language = 1; language <= 5; ++language) {
    SCOPED_TRACE(language);
    Answers->Asked.clear();
    TSyslogReceiver receiver = TcpReceiver();
    TfmReceiverEdit dialog(nullptr, &receiver, language);
    TReceiverEditControls c(dialog);
    Show(dialog);
    c.Host->setText("::1");
    dialog.btnOK()->click();
    // An open dialog still has the result Rejected, so this says that OK did not accept it, not
    // that the dialog was closed.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Errors(), std::vector<std::string>{FormatRow(RowText(language, 451).c_str(), "::1")});
  }
}

// The ID, the tab setting and the syslog version are set on the receiver and not touched in the
// dialog. They come back only if the result starts from the given receiver instead of being built
// from the controls alone. Trimming takes the outer blanks and keeps the one inside "siem one".
TEST_F(ReceiverEditTest, NameAndHostAreStoredTrimmedAndOtherFieldsPassThrough) {
  TSyslogReceiver receiver = TcpReceiver();
  receiver.SetSyslogReceiverID(7);
  receiver.SetStripTab(true);
  receiver.SetSyslogVersion(1);
  TfmReceiverEdit dialog(nullptr, &receiver, 1);
  TReceiverEditControls c(dialog);
  Show(dialog);
  c.Name->setText("  siem one ");
  c.Host->setText(" siem.example ");
  c.Port->setValue(65535);
  dialog.btnOK()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Receiver().Name(), "siem one");
  EXPECT_EQ(dialog.Receiver().Host(), "siem.example");
  EXPECT_EQ(dialog.Receiver().Port(), 65535);
  EXPECT_EQ(dialog.Receiver().SyslogReceiverID(), 7);
  EXPECT_TRUE(dialog.Receiver().StripTab());
  EXPECT_EQ(dialog.Receiver().SyslogVersion(), 1);
}

// A port is taken as typed from 1 to 65535; one past 16 bits or below 1 is
// refused naming it, in the dialog's language, and the dialog stays open: its
// low 16 bits, or the nearest port, would send to another receiver.
TEST_F(ReceiverEditTest, APortOutsideOneTo65535IsRefusedAsTyped) {
  // Cut to 16 bits, 70000 would become port 4464 and 65536 would become 0. Two messages show
  // another text than was typed: "(5)" is read as -5, and 99999999999, which does not fit an int,
  // is shown as 2147483647, the largest int.
  const struct {
    const char *typed;
    int port; // 0: refused
    const char *shown;
  } cases[] = {{"514", 514, ""},      {"1", 1, ""},          {"65535", 65535, ""},
               {"70000", 0, "70000"}, {"65536", 0, "65536"}, {"108636", 0, "108636"},
               {"-1", 0, "-1"},       {"(5)", 0, "-5"},      {"99999999999", 0, "2147483647"}};
  for (int language : {1, 2}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.typed) + " in language " + std::to_string(language));
      Answers->Asked.clear();
      TSyslogReceiver receiver = TcpReceiver();
      TfmReceiverEdit dialog(nullptr, &receiver, language);
      TReceiverEditControls controls(dialog);
      Show(dialog);
      // With the whole text selected, the first key replaces the 6514 the dialog opened with.
      // Without this the typed digits would be added to it.
      controls.Port->setFocus();
      controls.Port->selectAll();
      // Typed key by key, so the text passes the control's own input checks. setValue would go
      // round them, and its int argument cannot hold 99999999999.
      QTest::keyClicks(controls.Port, c.typed);
      dialog.btnOK()->click();
      if (c.port != 0) {
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Receiver().Port(), c.port);
        continue;
      }
      EXPECT_NE(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(Errors(), std::vector<std::string>{FormatRow(RowText(language, 570).c_str(), c.shown)});
      // After a refusal Receiver() still has the port it came with, neither the typed one nor one
      // cut to fit.
      EXPECT_EQ(dialog.Receiver().Port(), 6514);
    }
  }
}

TEST_F(ReceiverEditTest, ForwardingHeaderAndItsAddresses) {
  // The first fields describe the stored receiver and the choice made, the last ones what must be
  // stored. Item 0 of the list (None) clears both header and addresses; item 1 replaces the Via:
  // header and keeps its address.
  struct Case {
    const char *what;
    const char *storedHeader;
    std::vector<std::string> storedIPs;
    const char *shown;    // the forwarding list's text on opening
    int chooseForwarding; // -1: leave
    std::string header;
    std::vector<std::string> ips;
    // The state on opening, before any choice is made, which is why the rows that switch to None
    // expect true as well.
    bool listEnabled;
  } cases[] = {
      {"X-Forwarded-For with two addresses",
       "X-Forwarded-For:",
       {"1.2.3.4", "5.6.7.8"},
       "X-Forwarded-For:",
       -1,
       "X-Forwarded-For:",
       {"1.2.3.4", "5.6.7.8"},
       true},
      {"back to None drops the addresses", "UPROXY", {"1.2.3.4"}, "UPROXY", 0, "", {}, true},
      // A header the list does not offer is shown and sent back as it was.
      {"a header the list does not offer is kept",
       "Via:",
       {"10.0.0.1", "10.0.0.2"},
       "Via:",
       -1,
       "Via:",
       {"10.0.0.1", "10.0.0.2"},
       true},
      {"such a header changed to X-Forwarded-For",
       "Via:",
       {"10.0.0.1"},
       "Via:",
       1,
       "X-Forwarded-For:",
       {"10.0.0.1"},
       true},
      {"such a header changed to None", "Via:", {"10.0.0.1"}, "Via:", 0, "", {}, true},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    TSyslogReceiver receiver = TcpReceiver();
    // Header and addresses have to be on the receiver before the dialog is built, because its
    // controls are checked straight after construction. ForwardIPList() gives a reference, so the
    // assignment changes the receiver itself.
    receiver.SetForwardHeader(k.storedHeader);
    receiver.ForwardIPList() = k.storedIPs;
    TfmReceiverEdit dialog(nullptr, &receiver, 1);
    TReceiverEditControls c(dialog);
    EXPECT_EQ(S(c.Forwarding->currentText()), k.shown);
    EXPECT_EQ(c.IPs->isEnabled(), k.listEnabled);
    if (k.chooseForwarding >= 0)
      TReceiverEditControls::Choose(c.Forwarding, k.chooseForwarding);
    Show(dialog);
    dialog.btnOK()->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Receiver().ForwardHeader(), k.header);
    EXPECT_EQ(dialog.Receiver().ForwardIPList(), k.ips);
  }
}

// One dialog goes through New, Edit, Delete and Clear, and each part starts from the list the part
// before left. The menu actions are triggered directly, without opening the menu.
TEST_F(ReceiverEditTest, AddressListCommands) {
  TSyslogReceiver receiver = TcpReceiver();
  receiver.SetForwardHeader("X-Forwarded-For:");
  receiver.ForwardIPList() = {"1.1.1.1", "2.2.2.2", "3.3.3.3"};
  TfmReceiverEdit dialog(nullptr, &receiver, 1);
  TReceiverEditControls c(dialog);
  Show(dialog);
  auto items = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < c.IPs->count(); ++i)
      out.push_back(S(c.IPs->item(i)->text()));
    return out;
  };
  // Queues what to do in the next modal dialog. It has to be called before the action is
  // triggered, since trigger() does not return until the entry dialog is done.
  auto enter = [&](const char *typed) {
    Answers->ModalScripts.push_back([typed](QDialog &entry) {
      entry.findChild<QLineEdit *>("ebIP")->setText(typed);
      entry.findChild<QPushButton *>("btnOK")->click();
    });
  };

  // Edit and Delete need a selected entry.
  c.IPs->clearSelection();
  // clearSelection leaves the current row as it was, so that is unset too. Edit and Delete then
  // find neither a selected nor a current entry.
  c.IPs->setCurrentRow(-1);
  c.Edit->trigger();
  c.Delete->trigger();
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"You must select an IP address.", "You must select an IP address."}));

  // The blanks are trimmed by the entry dialog, and the new address goes to the end of the list.
  enter(" 4.4.4.4 ");
  c.New->trigger();
  EXPECT_EQ(items(), (std::vector<std::string>{"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4"}));

  c.IPs->setCurrentRow(1);
  enter("9.9.9.9");
  c.Edit->trigger();
  EXPECT_EQ(items(), (std::vector<std::string>{"1.1.1.1", "9.9.9.9", "3.3.3.3", "4.4.4.4"}));

  c.IPs->setCurrentRow(0);
  Answers->ConfirmAnswers = {false, true};
  c.Delete->trigger();
  c.Delete->trigger();
  EXPECT_EQ(items(), (std::vector<std::string>{"9.9.9.9", "3.3.3.3", "4.4.4.4"}));
  EXPECT_EQ(Answers->Texts(TKind::Confirmation).back(),
            "Are you sure you wish to delete IP address 1.1.1.1?");

  // Clear asks even without a selection; No keeps the list.
  c.IPs->clearSelection();
  Answers->ConfirmAnswers = {false, true};
  c.Clear->trigger();
  EXPECT_EQ(items().size(), 3u);
  c.Clear->trigger();
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(Answers->Texts(TKind::Confirmation).back(), "Are you sure you wish to clear the list?");
  // An empty list is cleared without a question.
  const size_t asked = Answers->Texts(TKind::Confirmation).size();
  c.Clear->trigger();
  EXPECT_EQ(Answers->Texts(TKind::Confirmation).size(), asked);
}

TEST_F(ReceiverEditTest, IpEntryAcceptsOnlyADottedQuadWithBlanksAroundIt) {
  struct Case {
    const char *typed;
    bool accepted;
    std::string address;
  } cases[] = {{"10.1.2.3", true, "10.1.2.3"}, {"  10.1.2.3\t", true, "10.1.2.3"},
               {"0.0.0.0", true, "0.0.0.0"},   {"255.255.255.255", true, "255.255.255.255"},
               {"10.1.2", false, ""},          {"10.1.2.256", false, ""},
               {"10.1.2.3.4", false, ""},      {"10.1..3", false, ""},
               {"a.b.c.d", false, ""},         {"", false, ""},
               {"10. 1.2.3", false, ""},       {"-1.2.3.4", false, ""},
               {"10.1.2.010", false, ""},      {"010.1.2.3", false, ""}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.typed);
    Answers->Asked.clear();
    TfmIPEntry dialog(nullptr, "192.168.0.1", 1);
    auto *edit = dialog.findChild<QLineEdit *>("ebIP");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "192.168.0.1");
    Show(dialog);
    edit->setText(k.typed);
    QTest::keyClick(edit, Qt::Key_Return);
    if (k.accepted) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.IPAddress(), k.address);
    } else {
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(Errors(), std::vector<std::string>{"You have entered an invalid IPv4 address!"});
      // The dialog was opened with this address, and a refused entry must leave it in place of the
      // text in the field.
      EXPECT_EQ(dialog.IPAddress(), "192.168.0.1");
    }
  }
}

// Language 1 takes most captions checked here from its texts, while language 0 shows those built
// into the dialog. The same label therefore reads "Protocol" in one and "Transport" in the other.
TEST_F(ReceiverEditTest, LocalisedCaptionsAndTheBuiltInOnes) {
  TfmReceiverEdit english(nullptr, nullptr, 1);
  EXPECT_EQ(CaptionOf(english.findChild<QObject *>("lbProtocol")), "Protocol");
  EXPECT_EQ(CaptionOf(english.findChild<QObject *>("ckbPersistentConnections")), "Persistent TCP Connection");
  EXPECT_EQ(english.windowTitle(), "Syslog Receiver"); // the caption keeps its built-in text
  TfmReceiverEdit builtIn(nullptr, nullptr, 0);
  EXPECT_EQ(CaptionOf(builtIn.findChild<QObject *>("lbProtocol")), "Transport");
  EXPECT_EQ(CaptionOf(builtIn.findChild<QObject *>("lbDelimiter")), "TCP/TLS Delimeter");
  TfmIPEntry entry(nullptr, "", 1);
  EXPECT_EQ(entry.windowTitle(), "IP Address");
  EXPECT_EQ(CaptionOf(entry.gbModal()), "Enter IPv4 Address");
}

} // namespace
