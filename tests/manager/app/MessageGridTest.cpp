// The message grid: cell texts and hints from the messages, captions, the Host
// ordering, selected rows in display order and the model's notices.
#include "manager/app/MessageGrid.h"

#include "TestSupport.h"
#include "manager/services/QtText.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

#include <ctime>

namespace {

using TModel = TMessageGridModel;

// The message type itself parses the wire string, so a test starts from the same state as a
// received message. The result is handed back as the base type, which lets one case table hold
// both kinds.
template <class TMessage> std::unique_ptr<TBaseSysLogMessage> FromWire(const std::string &AWire) {
  auto message = std::make_unique<TMessage>();
  message->SetEncodedMessage(AWire);
  return message;
}
// These are plain function pointers to the two instantiations, so the case tables can name the
// wire format without template arguments.
const auto Bsd = FromWire<TBSDSysLogMessage>;
const auto Ietf = FromWire<TIETFSysLogMessage>;

// A text-only message is a BSD message with the send-message-only flag set. The flag is what makes
// the grid show TXT as the type and <None> in the header cells; the class is the same as for a
// full BSD message.
std::unique_ptr<TBaseSysLogMessage> TextOnly(const std::string &AText) {
  auto message = std::make_unique<TBSDSysLogMessage>();
  message->SetMessageContent(AText);
  message->SetSendMessageOnly(true);
  return message;
}

// Only the host is given; every other field keeps its default, so tests that use this should look
// at the Host column or set what else they need.
std::unique_ptr<TBaseSysLogMessage> WithHost(const std::string &AHost) {
  auto message = std::make_unique<TBSDSysLogMessage>();
  message->SetHost(AHost);
  return message;
}

// Every cell of a message as text; an empty (null) cell is "(null)".
std::vector<std::string> Cells(const TBaseSysLogMessage &AMessage) {
  // The cells are pushed in column order, so a column constant such as colCategory also works as
  // an index into the result.
  std::vector<std::string> cells;
  for (int column = 0; column < TModel::ColumnCount; ++column) {
    const QVariant value = TModel::CellValue(AMessage, column);
    cells.push_back(value.isValid() ? S(value.toString()) : "(null)");
  }
  return cells;
}

// The zone is fixed for every test here, so that results with time stamps don't depend on the
// machine's setting. Being a member, it is set before SetUp and the test body and lasts as long as
// the fixture.
class MessageGridTest : public ::testing::Test {
protected:
  testsupport::ScopedEnv FTZ{"TZ", std::string("Europe/Berlin")};
};

TEST_F(MessageGridTest, CellsOfEachKind) {
  struct TCase {
    const char *Name;
    std::unique_ptr<TBaseSysLogMessage> Message;
    std::vector<std::string> Expected;
  };
  // The number in angle brackets is facility times 8 plus severity: 38 is 4 * 8 + 6, shown as
  // SecurityOne and Informational, and 165 is 20 * 8 + 5, shown as LocalUseFour and Notice. For
  // IETF messages the message id and structured data have no column of their own and stand before
  // the text in the Message cell.
  TCase cases[] = {
      {"BSD",
       Bsd("<38>Mar  4 05:06:07 10.0.0.10 sshd[42]: first"),
       {"", "BSD", "10.0.0.10", "Informational", "SecurityOne", "Mar  4 05:06:07", "sshd", "42", "first"}},
      {"BSD without process id",
       Bsd("<38>Mar  4 05:06:07 host sshd: x"),
       {"", "BSD", "host", "Informational", "SecurityOne", "Mar  4 05:06:07", "sshd", "(null)", "x"}},
      {"text only",
       TextOnly("just text"),
       {"", "TXT", "<None>", "<None>", "<None>", "<None>", "<None>", "(null)", "just text"}},
      {"IETF",
       Ietf("<165>1 2025-03-04T05:06:07.123Z web01 nginx 4711 ID47 [a@1 x=\"1\"] second"),
       {"", "IETF", "web01", "Notice", "LocalUseFour", "2025-03-04T05:06:07.123Z", "nginx", "4711",
        "ID47 [a@1 x=\"1\"] second"}},
      {"IETF with nil values",
       Ietf("<165>1 2025-03-04T05:06:07.123+02:00 - - - - - bare"),
       {"", "IETF", "-", "Notice", "LocalUseFour", "2025-03-04T05:06:07.123+02:00", "-", "-", "- - bare"}},
  };
  // The loop takes each case by non-const reference because the case owns its message and both the
  // message and the expected cells are changed below.
  for (TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The wire has no category, so it is set after parsing. The empty first entry of each expected
    // list is only a placeholder that the next line overwrites.
    c.Message->SetCategory("Cat");
    c.Expected[TModel::colCategory] = "Cat";
    EXPECT_EQ(Cells(*c.Message), c.Expected);
  }
}

// The Process ID cell shows what the wire carries: a BSD header "[0]" for 0
// and nothing below it; an IETF header its process id text, a number as a
// number ("-" for none).
TEST_F(MessageGridTest, ProcessIdAndTimeStampRules) {
  struct TCase {
    bool Ietf;
    int32_t ProcessID;
    const char *IetfText; // an IETF process id set as text, when given
    QVariant Expected;
  };
  // For IETF, the number 0 means no process id and shows "-", while the text "0" is a real id and
  // shows the number 0. "007" stays text because as a number it would read 7 and no longer match
  // the wire.
  const TCase cases[] = {
      {false, 1, nullptr, 1},
      {false, 0, nullptr, 0},
      {false, -1, nullptr, QVariant()},
      {true, 77, nullptr, 77},
      {true, 0, nullptr, QString("-")},
      {true, 0, "0", 0},
      {true, 0, "worker-7", QString("worker-7")},
      {true, 0, "007", QString("007")},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Ietf ? "IETF " : "BSD ") << c.ProcessID << " "
                                    << (c.IetfText ? c.IetfText : ""));
    // Both branches are converted to the base pointer by hand, since the conditional operator
    // finds no common type for two unrelated unique_ptr types.
    std::unique_ptr<TBaseSysLogMessage> message =
        c.Ietf ? std::unique_ptr<TBaseSysLogMessage>(std::make_unique<TIETFSysLogMessage>())
               : std::unique_ptr<TBaseSysLogMessage>(std::make_unique<TBSDSysLogMessage>());
    // The number is set first so that a text, when the case has one, replaces it. The cast below
    // holds only because each case with a text also has Ietf set; a BSD case with a text would
    // make it undefined behaviour.
    message->SetProcessID(c.ProcessID);
    if (c.IetfText)
      static_cast<TIETFSysLogMessage &>(*message).Header().SetProcessID(c.IetfText);
    const QVariant value = TModel::CellValue(*message, TModel::colProcessID);
    EXPECT_EQ(value.isValid(), c.Expected.isValid());
    if (c.Expected.isValid()) {
      // QVariant compares numbers of different types by value, so the type is checked separately:
      // a numeric cell must hold an int, as the expected value does.
      EXPECT_EQ(value.typeId(), c.Expected.typeId());
      EXPECT_EQ(value, c.Expected);
      // The wire carries the cell's text.
      const std::string shown = S(value.toString());
      const std::string wire = message->EncodedMessage();
      // The delimiters are part of the search so that a whole field has to match: "[1]" is not
      // found in "[10]", and " 77 " is not found in " 4771 ".
      EXPECT_NE(wire.find(c.Ietf ? " " + shown + " " : "[" + shown + "]"), std::string::npos) << wire;
    }
  }

  // The editors store -2 for "the time of sending"; 0 is no time either.
  for (TDateTime stamp : {-2.0, 0.0}) {
    TBSDSysLogMessage bsd;
    bsd.SetTimeStamp(stamp);
    EXPECT_EQ(TModel::CellValue(bsd, TModel::colTimeStamp).toString(), "Now");
    TIETFSysLogMessage ietf;
    ietf.SetTimeStamp(stamp);
    EXPECT_EQ(TModel::CellValue(ietf, TModel::colTimeStamp).toString(), "Now");
  }
}

TEST_F(MessageGridTest, LongTextsShowTheMarkerAndTheHintShowsAll) {
  const std::string marker = TModel::TooLongText;
  struct TCase {
    std::string Text;
    // True when the Message cell is to show the marker in place of the text.
    bool Cut;
  };
  // Characters count, not bytes: 32,000 two-byte letters still fit.
  const TCase cases[] = {
      {std::string(32000, 'a'), false},
      {std::string(32001, 'a'), true},
      {[] {
         // The two bytes are one letter in UTF-8, so this string has 64,000 bytes but 32,000
         // characters and must not be cut.
         std::string s;
         for (int i = 0; i < 32000; ++i)
           s += "\xC3\xA9";
         return s;
       }(),
       false},
  };
  for (const TCase &c : cases) {
    // The trace names the size only, as the texts themselves would flood the output.
    SCOPED_TRACE(c.Text.size());
    // A short message is parsed first and its content replaced afterwards, so the header is known
    // exactly and the hint can be compared in full.
    auto bsd = Bsd("<38>Mar  4 05:06:07 host sshd: x");
    bsd->SetMessageContent(c.Text);
    // A text over the limit is not shortened: the marker takes the place of the whole content. The
    // hint checked next ignores the limit and gives the complete message with its header.
    EXPECT_EQ(S(TModel::CellValue(*bsd, TModel::colMessage).toString()), c.Cut ? marker : c.Text);
    EXPECT_EQ(S(TModel::MessageHint(*bsd)), "<38>Mar  4 05:06:07 host sshd: " + c.Text);

    auto text = TextOnly(c.Text);
    EXPECT_EQ(S(TModel::CellValue(*text, TModel::colMessage).toString()), c.Cut ? marker : c.Text);
    EXPECT_EQ(S(TModel::MessageHint(*text)), c.Text);

    auto ietf = Ietf("<165>1 2025-03-04T05:06:07.123Z h a 1 ID1 - x");
    ietf->SetMessageContent(c.Text);
    // The limit applies to the content alone. With 32,000 letters the cell is 32,006 characters
    // long, counting "ID1 - ", and is still shown whole; with one more letter the prefix stays and
    // only the content gives way to the marker.
    EXPECT_EQ(S(TModel::CellValue(*ietf, TModel::colMessage).toString()),
              "ID1 - " + (c.Cut ? marker : c.Text));
    EXPECT_EQ(S(TModel::MessageHint(*ietf)), "<165>1 2025-03-04T05:06:07.123Z h a 1 ID1 - " + c.Text);
  }
}

TEST_F(MessageGridTest, ModelServesTheListItPointsAtWithCaptionsInTheLanguage) {
  TSysLogMessageCollection messages;
  messages.Add(TextOnly("one"));
  // The model works on the caller's collection and not on a copy, as the address comparison below
  // shows, so the collection has to outlive the model.
  TModel model(&messages);
  EXPECT_EQ(&model.Messages(), &messages);
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.columnCount(), 9);
  EXPECT_EQ(model.data(model.index(0, TModel::colMessage)).toString(), "one");
  EXPECT_EQ(model.data(model.index(0, TModel::colMessage), Qt::ToolTipRole).toString(), "one");
  // Only the Message cell is shown to have a hint; the Host cell must return an invalid value, so
  // no tooltip appears there.
  EXPECT_FALSE(model.data(model.index(0, TModel::colHost), Qt::ToolTipRole).isValid());

  // The captions are read anew at each call, so the same helper serves before and after the change
  // of language.
  auto captions = [&model] {
    std::vector<std::string> texts;
    for (int column = 0; column < TModel::ColumnCount; ++column)
      texts.push_back(S(model.headerData(column, Qt::Horizontal).toString()));
    return texts;
  };
  EXPECT_EQ(captions(), (std::vector<std::string>{"Category", "Type", "Host", "Severity", "Facility",
                                                  "Timestamp", "Process Name", "Process ID", "Message"}));
  QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
  model.SetLanguage(2);
  // One signal is expected for the whole header, not one for each of the nine columns.
  EXPECT_EQ(headers.count(), 1);
  EXPECT_EQ(captions()[TModel::colCategory], "Kategorie");
  EXPECT_EQ(captions()[TModel::colMessage], "Nachricht");
}

TEST_F(MessageGridTest, ListChangesReachTheViewsWithOneNoticeEach) {
  TSysLogMessageCollection messages;
  messages.Add(TextOnly("a"));
  messages.Add(TextOnly("b"));
  TModel model(&messages);
  // The spies count from their construction and are never cleared, so the counts further down are
  // running totals.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);

  // A bulk edit in place: one notice for every cell.
  messages[0].SetMessageContent("A");
  messages[1].SetMessageContent("B");
  // The edits above went straight to the collection, which the model does not notice by itself;
  // whoever changes the list must make this call. With an unchanged count it emits dataChanged, so
  // views need not drop their selection as on a reset.
  model.MessagesChanged();
  // This has to be an ASSERT, because the next lines index into the first recorded signal.
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes[0][0].toModelIndex(), model.index(0, 0));
  EXPECT_EQ(changes[0][1].toModelIndex(), model.index(1, TModel::ColumnCount - 1));
  EXPECT_EQ(model.data(model.index(1, TModel::colMessage)).toString(), "B");

  // A change of count in place resets.
  messages.Add(TextOnly("c"));
  // The model knew two rows and now finds three. Since it cannot tell which rows are new, it
  // resets.
  model.MessagesChanged();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), 3);

  TSysLogMessageCollection more;
  more.Add(TextOnly("d"));
  more.Add(TextOnly("e"));
  model.AppendMessages(std::move(more));
  ASSERT_EQ(inserts.count(), 1);
  // Arguments 1 and 2 of rowsInserted are the first and last new row. Three rows were there and
  // two came, so they are 3 and 4.
  EXPECT_EQ(inserts[0][1].toInt(), 3);
  EXPECT_EQ(inserts[0][2].toInt(), 4);
  EXPECT_EQ(messages.Count(), 5);
  EXPECT_EQ(messages[4].MessageContent(), "e");

  TSysLogMessageCollection other;
  other.Add(TextOnly("z"));
  model.ReplaceMessages(std::move(other));
  // The total is two: one reset from the changed count above and one from this replacement. The
  // append in between added none.
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(messages.Count(), 1);
  EXPECT_EQ(model.rowCount(), 1);
  // The replacement changes the contents of the same collection, so the reference held by the test
  // sees the new message.
  EXPECT_EQ(messages[0].MessageContent(), "z");
}

// No collator is passed here, so these cases cover the ordering with the default argument.
TEST_F(MessageGridTest, CellOrdering) {
  using TProxy = TMessageSortProxy;
  struct TCase {
    int Column;
    QVariant Left;
    QVariant Right;
    bool Less;
  };
  const TCase cases[] = {
      // Two addresses by number, not by text.
      {TModel::colHost, "10.0.0.9", "10.0.0.10", true},
      {TModel::colHost, "10.0.0.10", "10.0.0.9", false},
      {TModel::colHost, "192.168.1.2", "10.0.0.10", false},
      {TModel::colHost, "10.0.0.10", "192.168.1.2", true},
      {TModel::colHost, "255.255.255.255", "1.0.0.0", false},
      {TModel::colHost, "1.0.0.0", "255.255.255.255", true},
      {TModel::colHost, "10.0.0.10", "10.0.0.10", false},
      // An address against a name, or an address with a part beyond 255, as texts.
      {TModel::colHost, "9.0.0.1", "10.host", false},
      {TModel::colHost, "10.0.0.256", "10.0.0.3", true},
      {TModel::colHost, "alpha", "beta", true},
      // Addresses by number in the Host column only.
      {TModel::colProcess, "10.0.0.9", "10.0.0.10", false},
      // Numbers as numbers, empty cells first.
      {TModel::colProcessID, 9, 10, true},
      {TModel::colProcessID, 10, 9, false},
      {TModel::colProcessID, QVariant(), 1, true},
      {TModel::colProcessID, 1, QVariant(), false},
      {TModel::colProcessID, QVariant(), QVariant(), false},
      {TModel::colSeverity, "Alert", "Debug", true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Column << " " << S(c.Left.toString()) << " < "
                                    << S(c.Right.toString()));
    EXPECT_EQ(TProxy::CellLessThan(c.Column, c.Left, c.Right), c.Less);
  }
}

TEST_F(MessageGridTest, TextsAndHostNamesSortAsPeopleReadThemAddressesAndNumbersByValue) {
  using TProxy = TMessageSortProxy;
  struct TCase {
    int Language;
    int Column;
    QString Left;
    QString Right;
    bool Less;
  };
  // Each case names the language whose collator is used. "Web" against "web" is false both ways,
  // which makes them equal for the sort; a tie-break by case here would reorder rows that should
  // keep their list order.
  const TCase cases[] = {
      // Without regard to case: auth, db, Web (by code points: Web, auth, db).
      {1, TModel::colCategory, "auth", "Web", true},
      {1, TModel::colCategory, "Web", "db", false},
      {1, TModel::colCategory, "db", "Web", true},
      {1, TModel::colProcess, "Zebra", "apache", false},
      {1, TModel::colMessage, "alpha", "Beta", true},
      // Texts equal but for case are neither less: they keep the list order.
      {1, TModel::colCategory, "Web", "web", false},
      {1, TModel::colCategory, "web", "Web", false},
      // Letters with marks beside their base letter, not after z.
      {1, TModel::colCategory, "Äpfel", "Birnen", true},
      {2, TModel::colCategory, "Äpfel", "Birnen", true},
      {3, TModel::colMessage, "été", "hiver", true},
      {3, TModel::colMessage, "Zoé", "éclair", false},
      {4, TModel::colProcess, "Città", "Roma", true},
      {5, TModel::colProcess, "ëxtra", "Fiets", true},
      // Addresses by number in the Host column; host names as the other texts,
      // without regard to case.
      {1, TModel::colHost, "10.0.0.9", "10.0.0.10", true},
      {1, TModel::colHost, "Web01", "auth01", false},
      {1, TModel::colHost, "auth01", "Web01", true},
      {1, TModel::colHost, "MAILHOST", "gateway", false},
      {1, TModel::colHost, "Web01", "web01", false},
      {2, TModel::colHost, "Übergang", "Vorne", true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Language << " " << c.Column << " " << S(c.Left) << " < "
                                    << S(c.Right));
    // The collator is built from the case's language, so rows of different languages don't
    // influence each other.
    EXPECT_EQ(TProxy::CellLessThan(c.Column, c.Left, c.Right, TProxy::TextCollator(c.Language)), c.Less);
  }
  // Numbers stay numbers.
  EXPECT_TRUE(TProxy::CellLessThan(TModel::colProcessID, 9, 10, TProxy::TextCollator(2)));
}

// The grid is tested here on a real table view. The four hosts are listed in an order that is
// neither ascending nor descending, so a sort that does nothing is noticed.
class BoundGridTest : public MessageGridTest {
protected:
  void SetUp() override {
    MessageGridTest::SetUp();
    for (const char *host : {"10.0.0.10", "192.168.1.2", "10.0.0.9", "mailhost"})
      FMessages.Add(WithHost(host));
    // The grid was built on an empty list before SetUp ran, and the hosts were added behind the
    // model's back. Without this call the view would still have no rows.
    FGrid.Model().MessagesChanged();
  }
  std::vector<std::string> HostsOnScreen() {
    std::vector<std::string> hosts;
    // The rows are read through the view's own model, which is the sorted one, so the result
    // follows the screen and not the list.
    for (int row = 0; row < FView.model()->rowCount(); ++row)
      hosts.push_back(S(FView.model()->index(row, TModel::colHost).data().toString()));
    return hosts;
  }
  void Select(int AViewRow) {
    // Without a Clear flag each call adds to the selection, so several calls leave several rows
    // selected. The row is a view row, not a list index.
    FView.selectionModel()->select(FView.model()->index(AViewRow, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  TSysLogMessageCollection FMessages;
  QTableView FView;
  // The grid holds pointers to the two members above. It is declared last so that it is built
  // after them and destroyed before them.
  TMessageGrid FGrid{&FView, &FMessages};
};

TEST_F(BoundGridTest, ViewStartsInListOrderAndSortsHostsByAddress) {
  // Section -1 means that no column is sorted, which is why the rows first appear in list order.
  EXPECT_EQ(FView.horizontalHeader()->sortIndicatorSection(), -1);
  EXPECT_EQ(HostsOnScreen(), (std::vector<std::string>{"10.0.0.10", "192.168.1.2", "10.0.0.9", "mailhost"}));
  EXPECT_EQ(FView.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(FView.selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(FView.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(FView.horizontalHeader()->sectionSize(TModel::colMessage), 377);
  EXPECT_EQ(FView.horizontalHeader()->sectionSize(TModel::colHost), 117);

  FView.sortByColumn(TModel::colHost, Qt::AscendingOrder);
  EXPECT_EQ(HostsOnScreen(), (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "192.168.1.2", "mailhost"}));
  FView.sortByColumn(TModel::colHost, Qt::DescendingOrder);
  EXPECT_EQ(HostsOnScreen(), (std::vector<std::string>{"mailhost", "192.168.1.2", "10.0.0.10", "10.0.0.9"}));
  // The list keeps its order.
  EXPECT_EQ(FMessages[0].Host(), "10.0.0.10");
}

TEST_F(BoundGridTest, TheTimeStampColumnFitsAnIetfTimeStamp) {
  // An offset such as +14:00 is five characters longer than Z, so these stamps are the wide ones
  // the column has to hold.
  FMessages.Add(Ietf("<13>1 2026-01-05T23:59:59.999+14:00 h app 1 - - widest"));
  FMessages.Add(Ietf("<13>1 2026-01-05T10:00:00.000-09:30 h app 1 - - offset"));
  FMessages.Add(Bsd("<13>Feb  5 17:32:18 h p[1]: bsd"));
  FGrid.Model().MessagesChanged();
  // QTableView makes sizeHintForColumn protected while its base class has it public, so the call
  // goes through a base reference.
  const QAbstractItemView &cells = FView;
  EXPECT_GE(FView.columnWidth(TModel::colTimeStamp), cells.sizeHintForColumn(TModel::colTimeStamp));
  EXPECT_GE(FView.columnWidth(TModel::colTimeStamp), 102);
}

TEST_F(BoundGridTest, SelectedRowsComeInDisplayOrderWhateverTheClickOrder) {
  FView.sortByColumn(TModel::colHost, Qt::AscendingOrder);
  // On screen: 10.0.0.9 (list 2), 10.0.0.10 (0), 192.168.1.2 (1), mailhost (3).
  Select(3);
  Select(0);
  Select(2);
  // View rows 0, 2 and 3 are selected, which are list indices 2, 1 and 3. The result follows the
  // screen from top to bottom, not the clicks and not the list.
  EXPECT_EQ(FGrid.SelectedRows(), (std::vector<int>{2, 1, 3}));

  FView.sortByColumn(TModel::colHost, Qt::DescendingOrder);
  // The selection stays with the messages when the sort is turned round: the screen now shows list
  // indices 3, 1, 0, 2, and 0 was not selected.
  EXPECT_EQ(FGrid.SelectedRows(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(FGrid.ListIndexOfRow(0), 3);
  EXPECT_EQ(FGrid.RowOfListIndex(3), 0);
  // The view has four rows, so row 9 does not exist and gives -1.
  EXPECT_EQ(FGrid.ListIndexOfRow(9), -1);
}

TEST_F(BoundGridTest, CurrentRowIsReportedAsAListIndex) {
  FView.sortByColumn(TModel::colHost, Qt::AscendingOrder);
  QSignalSpy current(&FGrid, &TMessageGrid::CurrentRowChanged);
  EXPECT_EQ(FGrid.CurrentRow(), -1);
  FView.selectionModel()->setCurrentIndex(FView.model()->index(0, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_EQ(current.count(), 1);
  EXPECT_EQ(current[0][0].toInt(), 2);
  EXPECT_EQ(FGrid.CurrentRow(), 2);
}

TEST_F(BoundGridTest, CategoriesSortWithoutRegardToCase) {
  TSysLogMessageCollection loaded;
  for (const char *category : {"Web", "auth", "db"}) {
    auto message = WithHost("h");
    message->SetCategory(category);
    loaded.Add(std::move(message));
  }
  // This replaces the four messages from SetUp, so only the three categories remain to be sorted.
  FGrid.Model().ReplaceMessages(std::move(loaded));
  FView.sortByColumn(TModel::colCategory, Qt::AscendingOrder);
  std::vector<std::string> shown;
  for (int row = 0; row < FView.model()->rowCount(); ++row)
    shown.push_back(S(FView.model()->index(row, TModel::colCategory).data().toString()));
  EXPECT_EQ(shown, (std::vector<std::string>{"auth", "db", "Web"}));
}

TEST_F(BoundGridTest, ReplacedListIsSortedAsTheViewIs) {
  FView.sortByColumn(TModel::colHost, Qt::AscendingOrder);
  TSysLogMessageCollection loaded;
  for (const char *host : {"10.0.0.200", "10.0.0.3", "10.0.0.20"})
    loaded.Add(WithHost(host));
  FGrid.Model().ReplaceMessages(std::move(loaded));
  EXPECT_EQ(HostsOnScreen(), (std::vector<std::string>{"10.0.0.3", "10.0.0.20", "10.0.0.200"}));
  EXPECT_TRUE(FGrid.SelectedRows().empty());
}

} // namespace
