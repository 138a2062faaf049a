// The editing commands in the main window, on a list of mixed messages that the
// grid shows sorted by host (or grouped): bulk commands change the selected rows top to
// bottom as displayed, a refused range changes nothing, the grid's menu follows
// the selection, copies keep their instant, and the unsaved mark follows every
// change and no Cancel.
#include "manager/app/MainWindow.h"

#include "EditScripts.h"
#include "GuiTest.h"
#include "RunningService.h"
#include "TestSupport.h"
#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/FormKeyStore.h"
#include "manager/app/MessageGrid.h"
#include "manager/dialogs/BaseModalForm.h"
#include "manager/dialogs/generators/SetHost.h"
#include "manager/dialogs/messages/IETFMessageEdit.h"
#include "manager/dialogs/messages/MessageEdit.h"
#include "manager/services/QtText.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using namespace editscripts;

std::unique_ptr<TBaseSysLogMessage> Message(TSysLogMessageKind kind, const std::string &host,
                                            const std::string &text, bool textOnly = false) {
  std::unique_ptr<TBaseSysLogMessage> message;
  if (kind == TSysLogMessageKind::BSD)
    message = std::make_unique<TBSDSysLogMessage>();
  else
    message = std::make_unique<TIETFSysLogMessage>();
  message->SetHost(host);
  message->SetProcess("app");
  message->SetMessageContent(text);
  message->SetSendMessageOnly(textOnly);
  // BSD: 12:00 local time; IETF: 12:00 UTC.
  message->SetTimeStamp(EncodeDateTime(2020, 6, 1, 12, 0, 0, 0));
  return message;
}

std::string StampText(TDateTime value) { return TUtilities::ConvertDateTimeToString(value); }

const TIETFSysLogMessage &Ietf(const TBaseSysLogMessage &message) {
  return static_cast<const TIETFSysLogMessage &>(message);
}

class EditCommandsTest : public TGuiTest {
protected:
  // List order c, a, e, b, d; shown sorted by host: b, a, c, d, e (a text-only
  // message shows no host, and empty cells come first). d and e are IETF
  // messages.
  static constexpr int A = 1, B = 3, C = 0, D = 4, E = 2;

  void SetUp() override {
    std::filesystem::remove(TFormKeyStore().FileName());
    W = std::make_unique<TfmMain>();
    Messages().Add(Message(TSysLogMessageKind::BSD, "c", "text c"));
    Messages().Add(Message(TSysLogMessageKind::BSD, "a", "text a"));
    Messages().Add(Message(TSysLogMessageKind::IETF, "e", "text e"));
    Messages().Add(Message(TSysLogMessageKind::BSD, "b", "text b", true));
    Messages().Add(Message(TSysLogMessageKind::IETF, "d", "text d"));
    W->Grid().Model().MessagesChanged();
    View()->sortByColumn(TMessageGridModel::colHost, Qt::AscendingOrder);
    ASSERT_EQ(ShownHosts(), (std::vector<std::string>{"b", "a", "c", "d", "e"}));
    ASSERT_FALSE(W->Unsaved());
  }
  void TearDown() override { W.reset(); }

  TSysLogMessageCollection &Messages() { return W->Messages(); }
  QTableView *View() { return W->tvMessages(); }
  void Click(const char *name) { W->RibbonButton(name)->click(); }
  void Trigger(const char *name) { Find<QAction>(*W, name)->trigger(); }
  QAction *Item(const char *name) { return Find<QAction>(*W, name); }
  void Popup() { emit W->MessageGridPopup(); }

  // Selects the rows shown at these places; the first becomes the current row.
  void SelectShown(std::initializer_list<int> rows) {
    QItemSelectionModel *selection = View()->selectionModel();
    selection->clear();
    for (int row : rows)
      selection->select(View()->model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (rows.size() > 0)
      selection->setCurrentIndex(View()->model()->index(*rows.begin(), 0), QItemSelectionModel::NoUpdate);
  }
  std::vector<std::string> ShownHosts() {
    std::vector<std::string> hosts;
    for (int row = 0; row < View()->model()->rowCount(); ++row)
      hosts.push_back(Messages()[W->Grid().ListIndexOfRow(row)].Host());
    return hosts;
  }

  static TScript Stamps(QTime start, int increment, std::optional<QTime> end, bool utc) {
    return editscripts::Stamps(QDate(2023, 7, 1), start, increment, end, utc);
  }

  static TScript Translator(const std::string &line) {
    return [=](QDialog &dialog) {
      Find<QLineEdit>(dialog, "ebMsg")->setText(Q(line));
      Ok(dialog);
    };
  }

  // Destroyed last: the zone is read again once TZ is restored.
  testsupport::ScopedEnv FZone{"TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3")};
  TScopedRunningService FRunningService;
  std::unique_ptr<TfmMain> W;
};

TEST_F(EditCommandsTest, SetHostsHandsOutAddressesInDisplayOrderAndWraps) {
  SelectShown({0, 1, 2}); // b, a, c
  Answers->ModalScripts.push_back(Addresses("10.0.0.1", "10.0.0.2", false));
  Click("btnSetHosts");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_EQ(Messages()[B].Host(), "10.0.0.1");
  EXPECT_EQ(Messages()[A].Host(), "10.0.0.2");
  EXPECT_EQ(Messages()[C].Host(), "10.0.0.1");
  EXPECT_FALSE(Messages()[B].SendMessageOnly());
  EXPECT_EQ(Messages()[D].Host(), "d");
  EXPECT_EQ(Messages()[E].Host(), "e");
  EXPECT_TRUE(W->Unsaved());
  // The grid sorts the new hosts in.
  EXPECT_EQ(ShownHosts(), (std::vector<std::string>{"10.0.0.1", "10.0.0.1", "10.0.0.2", "d", "e"}));
}

TEST_F(EditCommandsTest, SetHostsNamesCountWithPaddingAndWrap) {
  SelectShown({0, 1, 2, 3, 4});
  Answers->ModalScripts.push_back([](QDialog &dialog) {
    Find<QTabWidget>(dialog, "pcHost")->setCurrentIndex(1);
    Find<QLineEdit>(dialog, "ebHost")->setText("web");
    Find<QCheckBox>(dialog, "ckbAppendID")->setChecked(true);
    Find<QSpinBox>(dialog, "neStartFrom")->setValue(8);
    Find<QSpinBox>(dialog, "neEndAt")->setValue(10);
    Find<QCheckBox>(dialog, "ckbPad")->setChecked(true);
    Ok(dialog);
  });
  Click("btnSetHosts");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_EQ(Messages()[B].Host(), "web08");
  EXPECT_EQ(Messages()[A].Host(), "web09");
  EXPECT_EQ(Messages()[C].Host(), "web10");
  EXPECT_EQ(Messages()[D].Host(), "web08");
  EXPECT_EQ(Messages()[E].Host(), "web09");
}

TEST_F(EditCommandsTest, RefusedRangeOrCancelChangesNothing) {
  struct TCase {
    const char *name;
    std::optional<TScript> script;
    std::vector<std::string> errors;
  } cases[] = {
      {"reversed range",
       Addresses("10.0.0.9", "10.0.0.1", false),
       {"Start address greater than end address"}},
      {"reversed random range",
       Addresses("10.0.1.0", "10.0.0.255", true),
       {"Start address greater than end address"}},
      {"cancel", std::nullopt, {}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    Answers->Asked.clear();
    SelectShown({0, 1});
    if (c.script)
      Answers->ModalScripts.push_back(*c.script);
    Click("btnSetHosts");
    EXPECT_EQ(Errors(), c.errors);
    EXPECT_EQ(ShownHosts(), (std::vector<std::string>{"b", "a", "c", "d", "e"}));
    EXPECT_TRUE(Messages()[B].SendMessageOnly());
    EXPECT_FALSE(W->Unsaved());
  }
}

// What the message editor of a kind says to a host or process typed into it
// (the other fields valid): its error boxes, and the value it stores when it
// takes the text.
struct TEditorVerdict {
  std::vector<std::string> Errors;
  std::string Stored;
  std::string Caption; // the field's caption, as the boxes name it
};

// A bulk command that writes a header field refuses exactly what the message
// editor of the selected messages' kind refuses (for a mixed selection, the
// IETF editor's stricter rule), with the same box, keeping its dialog open with
// the input and every row as it was; what the editor takes, the command writes
// into every selected row as the editor would store it. Nothing is cut.
TEST_F(EditCommandsTest, BulkCommandsRefuseExactlyWhatTheEditorsRefuse) {
  const std::string longName(300, 'n');
  const char *const inputs[] = {"",           "   ",    "tab\tbed",       "my app",      " lead", "h\u00e9",
                                "\u03a9mega", "\u00ff", longName.c_str(), "line\nbreak", "ok"};
  struct TField {
    const char *button; // the bulk command
    const char *edit;   // its dialog's edit
    const char *editorEdit, *editorLabel;
  } const fields[] = {
      {"btnSetProcess", "ebProcessName", "ebProcess", "lbProcess"},
      {"btnSetHosts", "ebHost", "ebHost", "lbHost"},
  };
  struct TSelection {
    const char *name;
    std::initializer_list<int> shown;
    TSysLogMessageKind kind; // whose editor decides
  } const selections[] = {
      {"BSD", {1, 2}, TSysLogMessageKind::BSD},
      {"text-only and BSD", {0, 1}, TSysLogMessageKind::BSD},
      {"IETF", {3, 4}, TSysLogMessageKind::IETF},
      {"mixed", {1, 3}, TSysLogMessageKind::IETF},
  };
  const auto editorVerdict = [this](TSysLogMessageKind kind, const TField &field, const std::string &typed) {
    Answers->Asked.clear();
    auto message = Message(kind, "host1", "text");
    std::unique_ptr<TfmBaseModalForm> editor;
    if (kind == TSysLogMessageKind::BSD)
      editor = std::make_unique<TfmMessageEdit>(nullptr, static_cast<TBSDSysLogMessage *>(message.get()), 1);
    else
      editor =
          std::make_unique<TfmIETFMessageEdit>(nullptr, static_cast<TIETFSysLogMessage *>(message.get()), 1);
    Find<QLineEdit>(*editor, field.editorEdit)->setText(QString::fromUtf8(typed));
    Ok(*editor);
    TEditorVerdict verdict{Errors(), {}, S(Find<QLabel>(*editor, field.editorLabel)->text())};
    if (editor->result() == QDialog::Accepted) {
      const TBaseSysLogMessage &stored = kind == TSysLogMessageKind::BSD
                                             ? static_cast<const TBaseSysLogMessage &>(
                                                   static_cast<TfmMessageEdit &>(*editor).SysLogMessage())
                                             : static_cast<TfmIETFMessageEdit &>(*editor).SysLogMessage();
      verdict.Stored = std::string(field.button) == "btnSetHosts" ? stored.Host() : stored.Process();
    }
    Answers->Asked.clear();
    return verdict;
  };

  int refused = 0, taken = 0;
  for (const TField &field : fields)
    for (const TSelection &selection : selections)
      for (const char *input : inputs) {
        SCOPED_TRACE(std::string(field.button) + " on " + selection.name + " <" + input + ">");
        const TEditorVerdict editor = editorVerdict(selection.kind, field, input);
        if (selection.kind == TSysLogMessageKind::IETF && editor.Errors.empty()) {
          // What the IETF editor takes, the BSD editor takes too.
          EXPECT_TRUE(editorVerdict(TSysLogMessageKind::BSD, field, input).Errors.empty());
        }
        SetUp();
        Answers->Asked.clear();
        SelectShown(selection.shown);
        // The rows' messages: the grid sorts new hosts in.
        std::vector<int> selected;
        for (int shown : selection.shown)
          selected.push_back(W->Grid().ListIndexOfRow(shown));
        std::string caption;
        bool keptOpen = false;
        Answers->ModalScripts.push_back([&](QDialog &dialog) {
          if (std::string(field.button) == "btnSetHosts") {
            auto *pages = Find<QTabWidget>(dialog, "pcHost");
            pages->setCurrentIndex(TfmSetHost::HostNamePage);
            caption = S(pages->tabText(TfmSetHost::HostNamePage));
          } else {
            caption = S(Find<QLabel>(dialog, "lbProcessName")->text());
          }
          auto *edit = Find<QLineEdit>(dialog, field.edit);
          edit->setText(QString::fromUtf8(input));
          Ok(dialog);
          keptOpen = dialog.result() != QDialog::Accepted && S(edit->text()) == input;
          if (keptOpen)
            static_cast<TfmBaseModalForm &>(dialog).btnCancel()->click();
        });
        Click(field.button);
        if (!editor.Errors.empty()) {
          ++refused;
          // The same box, naming the field by the command's own caption.
          std::vector<std::string> expected = editor.Errors;
          for (std::string &text : expected)
            text = ReplaceAll(text, "\"" + editor.Caption + "\"", "\"" + caption + "\"");
          EXPECT_EQ(Errors(), expected);
          EXPECT_TRUE(keptOpen);
          EXPECT_EQ(ShownHosts(), (std::vector<std::string>{"b", "a", "c", "d", "e"}));
          for (int i = 0; i < Messages().Count(); ++i)
            EXPECT_EQ(Messages()[i].Process(), "app");
          EXPECT_TRUE(Messages()[B].SendMessageOnly());
          EXPECT_FALSE(W->Unsaved());
        } else {
          ++taken;
          EXPECT_FALSE(keptOpen);
          EXPECT_TRUE(Errors().empty()) << Errors().front();
          for (int index : selected) {
            const TBaseSysLogMessage &m = Messages()[index];
            EXPECT_EQ(std::string(field.button) == "btnSetHosts" ? m.Host() : m.Process(), editor.Stored);
          }
          EXPECT_TRUE(W->Unsaved());
        }
      }
  // The table holds both outcomes for both commands.
  EXPECT_GT(refused, 20);
  EXPECT_GT(taken, 10);
}

// Set Hosts with an id appended: the host the first row gets (name and id as
// typed) is what the host editor is asked about; the other rows' hosts differ
// from it in their digits alone.
TEST_F(EditCommandsTest, SetHostsWithIdsTakesWhatTheHostEditorTakes) {
  struct TCase {
    const char *name;
    int first, last;
    std::vector<std::string> hosts; // the rows' hosts top to bottom, empty when refused
  } const cases[] = {
      {"", 1, 2, {"1", "2"}},
      {"  web", 8, 9, {"web8", "web9"}},
      {"web ", 8, 9, {"web8", "web9"}},
      {"my web", 1, 2, {}},
      {"\u03a9", 1, 2, {}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string("<") + c.name + ">");
    // The BSD editor's word on the first row's host: the name as the editor
    // takes a typed host (trimmed), then the id.
    auto message = Message(TSysLogMessageKind::BSD, "host1", "text");
    TfmMessageEdit editor(nullptr, static_cast<TBSDSysLogMessage *>(message.get()), 1);
    Find<QLineEdit>(editor, "ebHost")
        ->setText(QString::fromUtf8(TrimBlanks(c.name) + std::to_string(c.first)));
    Ok(editor);
    EXPECT_EQ(editor.result() == QDialog::Accepted, !c.hosts.empty());
    if (!c.hosts.empty()) {
      EXPECT_EQ(editor.SysLogMessage().Host(), c.hosts.front());
    }

    SetUp();
    Answers->Asked.clear();
    SelectShown({1, 2});
    Answers->ModalScripts.push_back([&](QDialog &dialog) {
      Find<QTabWidget>(dialog, "pcHost")->setCurrentIndex(TfmSetHost::HostNamePage);
      Find<QLineEdit>(dialog, "ebHost")->setText(QString::fromUtf8(c.name));
      Find<QCheckBox>(dialog, "ckbAppendID")->setChecked(true);
      Find<QSpinBox>(dialog, "neStartFrom")->setValue(c.first);
      Find<QSpinBox>(dialog, "neEndAt")->setValue(c.last);
      Ok(dialog);
      if (dialog.result() != QDialog::Accepted)
        static_cast<TfmBaseModalForm &>(dialog).btnCancel()->click();
    });
    Click("btnSetHosts");
    if (c.hosts.empty()) {
      EXPECT_EQ(Errors().size(), 1u);
      EXPECT_EQ(Messages()[A].Host(), "a");
    } else {
      EXPECT_TRUE(Errors().empty()) << Errors().front();
      EXPECT_EQ(Messages()[A].Host(), c.hosts[0]);
      EXPECT_EQ(Messages()[C].Host(), c.hosts[1]);
    }
  }
}

TEST_F(EditCommandsTest, SetTimestampStopsAtTheEndOfTheSeries) {
  // Ranged 00:00:00 to 00:01:00 by 60 s with Stop: the third row shown and
  // those after it keep what they had.
  SelectShown({0, 1, 2, 3, 4});
  Answers->ModalScripts.push_back(Stamps(QTime(0, 0, 0), 60, QTime(0, 1, 0), false));
  Click("btnSetTimestamp");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_EQ(StampText(Messages()[B].TimeStamp()), "2023-JUL-01 00:00:00");
  EXPECT_EQ(StampText(Messages()[A].TimeStamp()), "2023-JUL-01 00:01:00");
  EXPECT_FALSE(Messages()[B].SendMessageOnly());
  for (int untouched : {C, D, E})
    EXPECT_EQ(StampText(Messages()[untouched].TimeStamp()), "2020-JUN-01 12:00:00") << untouched;
  EXPECT_EQ(Ietf(Messages()[D]).TimeStampString(), "2020-06-01T12:00:00.000Z");
  EXPECT_TRUE(W->Unsaved());
}

TEST_F(EditCommandsTest, SetTimestampOnIetfRowsKeepsTheInstantEnteredAsLocalTime) {
  struct TCase {
    const char *name;
    QTime start;
    bool utc;
    const char *d, *e; // wire time stamps of d and e
  } cases[] = {
      {"local offset of each instant", QTime(12, 0, 0), false, "2023-07-01T12:00:00.000+02:00",
       "2023-07-01T12:00:30.000+02:00"},
      {"UTC", QTime(12, 0, 0), true, "2023-07-01T10:00:00.000Z", "2023-07-01T10:00:30.000Z"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    SelectShown({3, 4}); // d, e
    Answers->ModalScripts.push_back(Stamps(c.start, 30, std::nullopt, c.utc));
    Click("btnSetTimestamp");
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_EQ(Ietf(Messages()[D]).TimeStampString(), c.d);
    EXPECT_EQ(Ietf(Messages()[E]).TimeStampString(), c.e);
    // The stored stamp is the UTC instant either way.
    EXPECT_EQ(StampText(Messages()[D].TimeStamp()), "2023-JUL-01 10:00:00");
  }
}

TEST_F(EditCommandsTest, SetTimestampWithUseNowLeavesTheStampUnset) {
  SelectShown({1, 3}); // a (BSD), d (IETF)
  Answers->ModalScripts.push_back([](QDialog &dialog) {
    Find<QCheckBox>(dialog, "ckbUseNow")->setChecked(true);
    Ok(dialog);
  });
  Click("btnSetTimestamp");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_EQ(Messages()[A].TimeStamp(), NotSetTimeStamp);
  EXPECT_EQ(Messages()[D].TimeStamp(), NotSetTimeStamp);
  EXPECT_EQ(Ietf(Messages()[D]).UTCOffset().Ticks, LocalUtcOffset(Now()).Ticks);
  EXPECT_EQ(StampText(Messages()[E].TimeStamp()), "2020-JUN-01 12:00:00");
}

TEST_F(EditCommandsTest, TextOnlyRowsWithoutAHeaderStayTextOnlyAndOneBoxNamesThemAsShown) {
  // Text-only rows without a host (f, h) and without a process (g), after b,
  // which has both.
  const int F = 5, G = 6, H = 7;
  Messages().Add(Message(TSysLogMessageKind::BSD, "", "text f", true));
  Messages().Add(Message(TSysLogMessageKind::BSD, "g", "text g", true));
  Messages()[G].SetProcess("");
  Messages().Add(Message(TSysLogMessageKind::BSD, "", "text h", true));
  W->Grid().Model().MessagesChanged();
  QItemSelectionModel *selection = View()->selectionModel();
  selection->clear();
  for (int index : {B, C, F, G, H})
    selection->select(View()->model()->index(W->Grid().RowOfListIndex(index), 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Answers->ModalScripts.push_back([](QDialog &dialog) {
    Find<QCheckBox>(dialog, "ckbUseNow")->setChecked(true);
    Ok(dialog);
  });
  Click("btnSetTimestamp");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  // Every selected row took the value; only b, whose header the editor takes,
  // goes out with it.
  for (int index : {B, C, F, G, H})
    EXPECT_EQ(Messages()[index].TimeStamp(), NotSetTimeStamp) << index;
  EXPECT_FALSE(Messages()[B].SendMessageOnly());
  for (int index : {F, G, H})
    EXPECT_TRUE(Messages()[index].SendMessageOnly()) << index;
  auto shown = [this](int index) { return W->Grid().RowOfListIndex(index) + 1; };
  const int f = std::min(shown(F), shown(H)), h = std::max(shown(F), shown(H));
  const std::string rowsF = h == f + 1 ? Format("%d-%d", f, h) : Format("%d, %d", f, h);
  EXPECT_EQ(Answers->Texts(TRecordingAnswerService::TKind::Information),
            std::vector<std::string>{RowText(1, 610) + "\nRows " + rowsF + " lack a host.\nRow " +
                                     std::to_string(shown(G)) + " lacks a process."});
  EXPECT_TRUE(W->Unsaved());

  // Set Category writes no header: no box, and the rows stay as they are.
  Answers->Asked.clear();
  Answers->ModalScripts.push_back([](QDialog &dialog) {
    Find<QLineEdit>(dialog, "ebCategory")->setText("web");
    Ok(dialog);
  });
  Click("btnCategory");
  EXPECT_TRUE(Answers->Texts(TRecordingAnswerService::TKind::Information).empty());
  EXPECT_TRUE(Messages()[F].SendMessageOnly());
}

TEST_F(EditCommandsTest, PickersWriteEverySelectedRow) {
  struct TCase {
    const char *button;
    TScript script;
    std::function<bool(const TBaseSysLogMessage &)> changed;
    bool keepsTextOnly;
  } cases[] = {
      {"btnSetProcess", Process("agent", 42),
       [](const TBaseSysLogMessage &m) { return m.Process() == "agent" && m.ProcessID() == 42; }, false},
      {"btnSeverity",
       [](QDialog &dialog) {
         Find<QComboBox>(dialog, "cbSeverity")->setCurrentIndex(2);
         Ok(dialog);
       },
       [](const TBaseSysLogMessage &m) { return static_cast<int>(m.Severity()) == 2; }, false},
      {"btnFacility",
       [](QDialog &dialog) {
         Find<QComboBox>(dialog, "cbFacility")->setCurrentIndex(4);
         Ok(dialog);
       },
       [](const TBaseSysLogMessage &m) { return static_cast<int>(m.Facility()) == 4; }, false},
      {"btnCategory",
       [](QDialog &dialog) {
         Find<QLineEdit>(dialog, "ebCategory")->setText("web");
         Ok(dialog);
       },
       [](const TBaseSysLogMessage &m) { return m.Category() == "web"; }, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.button);
    SetUp();
    // Cancel first: nothing changes and the list stays saved.
    SelectShown({0, 3}); // b (text-only BSD), d (IETF)
    Click(c.button);
    EXPECT_FALSE(c.changed(Messages()[B]));
    EXPECT_FALSE(W->Unsaved());

    Answers->ModalScripts.push_back(c.script);
    Click(c.button);
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_TRUE(c.changed(Messages()[B]));
    EXPECT_TRUE(c.changed(Messages()[D]));
    EXPECT_FALSE(c.changed(Messages()[A]));
    EXPECT_EQ(Messages()[B].SendMessageOnly(), c.keepsTextOnly);
    EXPECT_TRUE(W->Unsaved());
  }
}

TEST_F(EditCommandsTest, SetAsTextOnlyChangesBsdRowsOnlyAndAlwaysMarks) {
  SelectShown({2, 3}); // c (BSD), d (IETF)
  Click("btnTextOnly");
  EXPECT_TRUE(Messages()[C].SendMessageOnly());
  EXPECT_FALSE(Messages()[D].SendMessageOnly());
  EXPECT_TRUE(W->Unsaved());
  W->SetUnsaved(false);
  SelectShown({4}); // e (IETF) alone: nothing changes, still marked
  Click("btnTextOnly");
  EXPECT_FALSE(Messages()[E].SendMessageOnly());
  EXPECT_TRUE(W->Unsaved());
}

TEST_F(EditCommandsTest, MenuFollowsTheSelection) {
  QAction *cloneAs = Item("ppmiCloneAs");
  SelectShown({0, 1});
  Popup();
  for (const char *name : {"ppmiEdit", "ppmiEditAs", "ppmiDelete", "ppmiCopyMessage", "ppmiPasteMessage"})
    EXPECT_FALSE(Item(name)->isVisible()) << name;
  EXPECT_FALSE(cloneAs->isVisible());
  EXPECT_TRUE(Item("ppmiSaveToFile")->isVisible());

  SelectShown({});
  Popup();
  EXPECT_FALSE(Item("ppmiSaveToFile")->isVisible());

  struct TCase {
    int shown;
    const char *clipboard;
    const char *editAs;
    bool bsd, ietf, text, paste;
  } cases[] = {
      {1, "", "Edit As IETF Message", false, true, true, false},  // a: BSD
      {0, "x", "Edit As IETF Message", false, true, false, true}, // b: text-only BSD
      {3, "x", "Edit As BSD Message", true, false, true, true},   // d: IETF
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.shown);
    SelectShown({c.shown});
    QGuiApplication::clipboard()->setText(c.clipboard);
    Popup();
    for (const char *name : {"ppmiEdit", "ppmiEditAs", "ppmiDelete", "ppmiCopyMessage", "ppmiPasteMessage"})
      EXPECT_TRUE(Item(name)->isVisible()) << name;
    EXPECT_TRUE(cloneAs->isVisible());
    EXPECT_EQ(S(Item("ppmiEditAs")->text()), c.editAs);
    EXPECT_EQ(Item("ppmiCloneAsBSD")->isVisible(), c.bsd);
    EXPECT_EQ(Item("ppmiCloneAsIETF")->isVisible(), c.ietf);
    EXPECT_EQ(Item("ppmiCloneAsText")->isVisible(), c.text);
    EXPECT_EQ(Item("ppmiPasteMessage")->isEnabled(), c.paste);
  }
}

TEST_F(EditCommandsTest, CopyAndPasteMoveOnlyTheTextThroughTheClipboard) {
  SelectShown({1}); // a
  Trigger("ppmiCopyMessage");
  EXPECT_EQ(S(QGuiApplication::clipboard()->text()), "text a");
  EXPECT_FALSE(W->Unsaved());
  SelectShown({3}); // d
  QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere: ü"));
  Trigger("ppmiPasteMessage");
  EXPECT_EQ(Messages()[D].MessageContent(), "from elsewhere: ü");
  EXPECT_EQ(Messages()[D].Host(), "d");
  EXPECT_EQ(Messages()[A].MessageContent(), "text a");
  EXPECT_TRUE(W->Unsaved());
  // The line under the grid shows the pasted message's wire text.
  EXPECT_EQ(S(W->ebMessage()->text()), Messages()[D].EncodedMessage());
}

TEST_F(EditCommandsTest, NewMessagesAppendAfterTheirDialog) {
  struct TCase {
    const char *item;
    std::vector<TScript> scripts;
    TSysLogMessageKind kind;
    bool textOnly;
    const char *host, *text;
  } cases[] = {
      {"ppmiBSDMessage", {Editor("new-bsd", "hello")}, TSysLogMessageKind::BSD, false, "new-bsd", "hello"},
      {"ppmiIETFMessage", {Editor("new-ietf", "hi")}, TSysLogMessageKind::IETF, false, "new-ietf", "hi"},
      // No editor follows the translator for a text-only message.
      {"ppmiTextOnlyMessage",
       {Translator("raw line as it stands")},
       TSysLogMessageKind::BSD,
       true,
       "",
       "raw line as it stands"},
      // A parsed line opens in its editor, which appends it on OK.
      {"ppmiTranslateText",
       {Translator("<13>1 2003-10-11T22:14:15.003Z parsed app - - - from text"), Ok},
       TSysLogMessageKind::IETF,
       false,
       "parsed",
       "from text"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.item);
    SetUp();
    for (const TScript &script : c.scripts)
      Answers->ModalScripts.push_back(script);
    Trigger(c.item);
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_TRUE(Answers->ModalScripts.empty());
    ASSERT_EQ(Messages().Count(), 6);
    const TBaseSysLogMessage &added = Messages()[5];
    EXPECT_EQ(added.Kind(), c.kind);
    EXPECT_EQ(added.SendMessageOnly(), c.textOnly);
    EXPECT_EQ(added.Host(), c.host);
    EXPECT_EQ(added.MessageContent(), c.text);
    EXPECT_EQ(View()->model()->rowCount(), 6);
    EXPECT_TRUE(W->Unsaved());
  }
  // Cancel in the editor after a translation appends nothing.
  SetUp();
  Answers->ModalScripts.push_back(Translator("<13>Oct 11 22:14:15 host app: text"));
  Trigger("ppmiTranslateText");
  EXPECT_EQ(Messages().Count(), 5);
  EXPECT_FALSE(W->Unsaved());
}

TEST_F(EditCommandsTest, EditChangesTheFocusedRowInPlace) {
  SelectShown({3}); // d
  Answers->ModalScripts.push_back(Editor("edited", "new text"));
  Trigger("ppmiEdit");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  ASSERT_EQ(Messages().Count(), 5);
  EXPECT_EQ(Messages()[D].Kind(), TSysLogMessageKind::IETF);
  EXPECT_EQ(Messages()[D].Host(), "edited");
  EXPECT_TRUE(W->Unsaved());
  EXPECT_EQ(S(W->ebMessage()->text()), Messages()[D].EncodedMessage());

  // A text-only message is edited in the translator and keeps all but its text.
  W->SetUnsaved(false);
  SelectShown({0}); // b
  Answers->ModalScripts.push_back(Translator("changed raw text"));
  Trigger("ppmiEdit");
  EXPECT_EQ(Messages()[B].MessageContent(), "changed raw text");
  EXPECT_EQ(Messages()[B].Host(), "b");
  EXPECT_TRUE(Messages()[B].SendMessageOnly());
  EXPECT_EQ(S(W->ebMessage()->text()), "changed raw text");
  EXPECT_TRUE(W->Unsaved());
}

TEST_F(EditCommandsTest, EditAsConvertsInPlaceKeepingTheInstantAndCancelKeepsTheRow) {
  SelectShown({1}); // a: BSD, 12:00 local (CEST)
  Trigger("ppmiEditAs");
  EXPECT_EQ(Messages()[A].Kind(), TSysLogMessageKind::BSD);
  EXPECT_FALSE(W->Unsaved());

  SelectShown({1});
  Answers->ModalScripts.push_back(Ok);
  Trigger("ppmiEditAs");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  ASSERT_EQ(Messages().Count(), 5);
  ASSERT_EQ(Messages()[A].Kind(), TSysLogMessageKind::IETF);
  EXPECT_EQ(Ietf(Messages()[A]).TimeStampString(), "2020-06-01T12:00:00.000+02:00");
  EXPECT_EQ(Messages()[A].MessageContent(), "text a");
  EXPECT_TRUE(W->Unsaved());
}

TEST_F(EditCommandsTest, CloneAsAppendsAConvertedCopyOfTheSelectedRow) {
  struct TCase {
    const char *item;
    int shown;
    bool editor;
    TSysLogMessageKind kind;
    bool textOnly;
    const char *stamp; // local time for BSD, UTC for IETF
  } cases[] = {
      // d: IETF at 12:00 UTC is 14:00 local (CEST).
      {"ppmiCloneAsText", 3, false, TSysLogMessageKind::BSD, true, "2020-JUN-01 14:00:00"},
      {"ppmiCloneAsBSD", 3, true, TSysLogMessageKind::BSD, false, "2020-JUN-01 14:00:00"},
      // a: BSD at 12:00 local is 10:00 UTC.
      {"ppmiCloneAsIETF", 1, true, TSysLogMessageKind::IETF, false, "2020-JUN-01 10:00:00"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.item);
    SetUp();
    Messages()[W->Grid().ListIndexOfRow(c.shown)].SetCategory("Firewall");
    const TBaseSysLogMessage &source = Messages()[W->Grid().ListIndexOfRow(c.shown)];
    SelectShown({c.shown});
    if (c.editor)
      Answers->ModalScripts.push_back(Ok);
    Trigger(c.item);
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_TRUE(Answers->ModalScripts.empty());
    ASSERT_EQ(Messages().Count(), 6);
    const TBaseSysLogMessage &copy = Messages()[5];
    EXPECT_EQ(copy.Kind(), c.kind);
    EXPECT_EQ(copy.SendMessageOnly(), c.textOnly);
    EXPECT_EQ(copy.Host(), source.Host());
    EXPECT_EQ(copy.Process(), source.Process());
    EXPECT_EQ(copy.MessageContent(), source.MessageContent());
    EXPECT_EQ(StampText(copy.TimeStamp()), c.stamp);
    EXPECT_EQ(copy.Category(), "Firewall");
    EXPECT_TRUE(W->Unsaved());
  }
}

TEST_F(EditCommandsTest, DeleteRemovesTheSelectedRowAsShown) {
  SelectShown({2}); // c, first in the list
  Trigger("ppmiDelete");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_EQ(ShownHosts(), (std::vector<std::string>{"b", "a", "d", "e"}));
  EXPECT_EQ(Messages().Count(), 4);
  EXPECT_TRUE(W->Unsaved());
}

TEST_F(EditCommandsTest, SelectAllAndTheMessageLine) {
  Trigger("ppmiSelectAll");
  EXPECT_EQ(W->Grid().SelectedRows().size(), 5u);
  // The first selected row as shown is b: a text-only message shows its text alone.
  EXPECT_EQ(S(W->ebMessage()->text()), "text b");
  SelectShown({1, 2}); // a, c
  EXPECT_EQ(S(W->ebMessage()->text()), Messages()[A].EncodedMessage());
  SelectShown({}); // no row: the line keeps its text
  EXPECT_EQ(S(W->ebMessage()->text()), Messages()[A].EncodedMessage());
}

TEST_F(EditCommandsTest, TheMessageLineFollowsTheListWhenItsRowGoesOrChanges) {
  // Its row changed in place: the line shows the message as it is now.
  SelectShown({1}); // a
  EXPECT_EQ(S(W->ebMessage()->text()), Messages()[A].EncodedMessage());
  QGuiApplication::clipboard()->setText("pasted");
  Trigger("ppmiPasteMessage");
  EXPECT_NE(S(W->ebMessage()->text()).find("pasted"), std::string::npos);
  // Its row deleted: nothing is selected, and the line is empty.
  Trigger("ppmiDelete");
  ASSERT_EQ(Messages().Count(), 4);
  EXPECT_TRUE(W->Grid().SelectedRows().empty());
  EXPECT_EQ(W->ebMessage()->text(), "");
  // The list replaced: the same.
  SelectShown({0});
  EXPECT_NE(W->ebMessage()->text(), "");
  Messages().Clear();
  W->Grid().Model().MessagesChanged();
  EXPECT_EQ(W->ebMessage()->text(), "");
}

TEST_F(EditCommandsTest, GroupedGridHandsOutAddressesAsTheGroupsShowTheRows) {
  // Grouped by type: BSD (a, c), IETF (d, e), TXT (b), each sorted by host.
  W->Grid().SetGroupColumns({TMessageGridModel::colMsgType});
  QTreeView *tree = Find<QTreeView>(*W, "tvGroupedMessages");
  tree->collapse(tree->model()->index(2, 0)); // TXT
  Trigger("ppmiSelectAll");
  EXPECT_EQ(W->Grid().SelectedRows(), (std::vector<int>{A, C, D, E, B}));
  EXPECT_EQ(S(W->ebMessage()->text()), Messages()[A].EncodedMessage());

  Answers->ModalScripts.push_back(Addresses("10.0.0.1", "10.0.0.2", false));
  Click("btnSetHosts");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_EQ(Messages()[A].Host(), "10.0.0.1");
  EXPECT_EQ(Messages()[C].Host(), "10.0.0.2");
  EXPECT_EQ(Messages()[D].Host(), "10.0.0.1");
  EXPECT_EQ(Messages()[E].Host(), "10.0.0.2");
  EXPECT_EQ(Messages()[B].Host(), "10.0.0.1");
  // b is no longer text-only and joins the BSD group; the selection stays,
  // sorted by the new hosts inside each group.
  EXPECT_EQ(W->Grid().SelectedRows(), (std::vector<int>{A, B, C, D, E}));

  // A group row as the current row is no message to edit.
  tree->selectionModel()->setCurrentIndex(tree->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
  EXPECT_TRUE(W->Grid().SelectedRows().empty());
  Trigger("ppmiEdit");
  EXPECT_EQ(Errors(), std::vector<std::string>{"You must select a message."});
}

TEST_F(EditCommandsTest, GroupedGridEditsTheOneSelectedMessageWhenAGroupRowIsCurrent) {
  // Grouped by type: BSD (a, c), IETF (d, e), TXT (b).
  W->Grid().SetGroupColumns({TMessageGridModel::colMsgType});
  QTreeView *tree = Find<QTreeView>(*W, "tvGroupedMessages");
  QItemSelectionModel *selection = tree->selectionModel();
  const QModelIndex bsdGroup = tree->model()->index(0, 0);
  const QModelIndex firstOfBsd = tree->model()->index(0, 0, bsdGroup);
  selection->setCurrentIndex(firstOfBsd, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_EQ(W->Grid().SelectedRows(), std::vector<int>{A});
  // The operator's focus moves onto the group row; the message stays selected.
  selection->setCurrentIndex(bsdGroup, QItemSelectionModel::NoUpdate);
  ASSERT_EQ(W->Grid().CurrentRow(), -1);
  ASSERT_EQ(W->Grid().SelectedRows(), std::vector<int>{A});

  // The menu offers Edit, and Edit acts on that message.
  Popup();
  EXPECT_TRUE(Item("ppmiEdit")->isVisible());
  Answers->ModalScripts.push_back(Editor("edited", "new text"));
  Trigger("ppmiEdit");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_EQ(Messages()[A].Host(), "edited");
  EXPECT_EQ(Messages()[A].MessageContent(), "new text");
  EXPECT_TRUE(W->Unsaved());
}

TEST_F(EditCommandsTest, EditWithoutAFocusedRowSaysSo) {
  View()->selectionModel()->clear();
  Trigger("ppmiEdit");
  Trigger("ppmiEditAs");
  EXPECT_EQ(Errors(), (std::vector<std::string>{"You must select a message.", "You must select a message."}));
  EXPECT_FALSE(W->Unsaved());
}

} // namespace
