// What a message header can carry on the wire: one word per field, printable
// US-ASCII in IETF, a version 1 to 999, an offset hour within 23, a time stamp
// no later than the year 9999, and a text for a text-only message.
#include "model/MessageHeaderRules.h"

#include "foundation/platform/DateTime.h"

#include <gtest/gtest.h>

namespace {

constexpr auto BSD = TSysLogMessageKind::BSD;
constexpr auto IETF = TSysLogMessageKind::IETF;

TEST(MessageHeaderRules, AFieldIsOneWordAndInIETFPrintableAscii) {
  const struct {
    const char *Text;
    THeaderTextFault Bsd, Ietf;
  } cases[] = {
      {"web01", THeaderTextFault::None, THeaderTextFault::None},
      {"", THeaderTextFault::None, THeaderTextFault::None},
      {"db_01.example:[x]", THeaderTextFault::None, THeaderTextFault::None},
      {"my host", THeaderTextFault::NotOneWord, THeaderTextFault::NotOneWord},
      {" lead", THeaderTextFault::NotOneWord, THeaderTextFault::NotOneWord},
      {"a\tb", THeaderTextFault::NotOneWord, THeaderTextFault::NotOneWord},
      {"a\nb", THeaderTextFault::NotOneWord, THeaderTextFault::NotOneWord},
      {"a\x7f", THeaderTextFault::NotOneWord, THeaderTextFault::NotOneWord},
      {"a\u0085b", THeaderTextFault::NotOneWord, THeaderTextFault::NotOneWord},
      {"a\u00a0b", THeaderTextFault::NotOneWord, THeaderTextFault::NotOneWord},
      {"a\u2028b", THeaderTextFault::NotOneWord, THeaderTextFault::NotOneWord},
      {"a\u3000b", THeaderTextFault::NotOneWord, THeaderTextFault::NotOneWord},
      {"h\u00e9", THeaderTextFault::None, THeaderTextFault::NotPrintableAscii},
      {"h\u00ff", THeaderTextFault::None, THeaderTextFault::NotPrintableAscii},
      {"\xE9t\xE9", THeaderTextFault::NotOnWire, THeaderTextFault::NotPrintableAscii},
      {"\xE2\x80", THeaderTextFault::NotOnWire, THeaderTextFault::NotPrintableAscii},
      {"h\u0100", THeaderTextFault::NotOnWire, THeaderTextFault::NotPrintableAscii},
      {"\u03a9", THeaderTextFault::NotOnWire, THeaderTextFault::NotPrintableAscii},
      {"\U0001F600", THeaderTextFault::NotOnWire, THeaderTextFault::NotPrintableAscii},
  };
  for (const auto &c : cases) {
    // The text is printed on failure because the table rows have no names of their own.
    EXPECT_EQ(HeaderTextFault(c.Text, BSD), c.Bsd) << c.Text;
    EXPECT_EQ(HeaderTextFault(c.Text, IETF), c.Ietf) << c.Text;
  }
  // A NUL inside a field is a control character.
  EXPECT_EQ(HeaderTextFault(std::string_view("a\0b", 3), BSD), THeaderTextFault::NotOneWord);
}

TEST(MessageHeaderRules, AMessageNamesTheFieldItCannotCarry) {
  // Makes a message that passes as it stands, which the first row confirms, so a reported fault
  // can come only from the change made by its row.
  auto ietf = [] {
    auto m = std::make_unique<TIETFSysLogMessage>();
    m->SetTimeStamp(EncodeDateTime(2024, 3, 5, 10, 11, 12, 0));
    m->SetMessageContent("t");
    return m;
  };
  using TChange = void (*)(TIETFSysLogMessage &);
  // The whole sentence is compared, with the field name and the quoted value in it, so rewording a
  // fault means editing this table. The offset limit is tested from both sides: -(23 * 60 + 59) is
  // -23:59 and passes, while 24 * 60 is +24:00 and fails. An e-acute is refused in the process but
  // allowed in the text, because the text is held only to one byte per character.
  const struct {
    TChange Change;
    const char *Fault;
  } cases[] = {
      {[](TIETFSysLogMessage &) {}, ""},
      {[](TIETFSysLogMessage &m) { m.Header().SetVersion("999"); }, ""},
      {[](TIETFSysLogMessage &m) { m.SetUTCOffset(TTimeSpan::FromMinutes(-(23 * 60 + 59))); }, ""},
      {[](TIETFSysLogMessage &m) { m.SetTimeStamp(NotSetTimeStamp); }, ""},
      {[](TIETFSysLogMessage &m) { m.SetHost(""); }, ""},
      {[](TIETFSysLogMessage &m) { m.Header().SetVersion("0"); },
       "version \"0\" is not a number from 1 to 999"},
      {[](TIETFSysLogMessage &m) { m.Header().SetVersion("1.0"); },
       "version \"1.0\" is not a number from 1 to 999"},
      {[](TIETFSysLogMessage &m) { m.SetHost("my host"); },
       "host \"my host\" holds a blank or a control character: a header field goes on the wire as one word"},
      {[](TIETFSysLogMessage &m) { m.SetProcess("h\u00e9"); },
       "process \"h\u00e9\" holds a character outside printable US-ASCII, which an IETF header cannot carry"},
      {[](TIETFSysLogMessage &m) { m.Header().SetProcessID("1 2"); },
       "processId \"1 2\" holds a blank or a control character: a header field goes on the wire as one word"},
      {[](TIETFSysLogMessage &m) { m.Header().SetMessageID("ID\t1"); },
       "messageId \"ID\t1\" holds a blank or a control character: a header field goes on the wire as one "
       "word"},
      {[](TIETFSysLogMessage &m) { m.SetMessageContent("caf\u00e9 \u00ff"); }, ""},
      {[](TIETFSysLogMessage &m) { m.SetMessageContent("\u20ac"); },
       "text \"\u20ac\" holds a character above U+00FF, which the wire's one byte per character cannot "
       "carry"},
      {[](TIETFSysLogMessage &m) { m.StructuredData().SetEncodedData("[x a=\"\u03a9\"]"); },
       "structuredData \"[x a=\"\u03a9\"]\" holds a character above U+00FF, which the wire's one byte per "
       "character cannot carry"},
      {[](TIETFSysLogMessage &m) { m.SetUTCOffset(TTimeSpan::FromMinutes(24 * 60)); },
       "offset +24:00 has an hour outside -23 to 23"},
      {[](TIETFSysLogMessage &m) {
         // The stored time is still in 9999. Adding the 14 hours of offset to 23:00 gives 13:00 on
         // 1 January 10000, so the year has to be checked on the local time that would be written,
         // not on the stored one.
         m.SetTimeStamp(EncodeDateTime(9999, 12, 31, 23, 0, 0, 0));
         m.SetUTCOffset(TTimeSpan::FromMinutes(14 * 60));
       },
       "timeStamp 10000-01-01T13:00:00.000+14:00 would be written past the year 9999"},
  };
  for (const auto &c : cases) {
    // A new message per row keeps one row's fault from hiding the next.
    auto m = ietf();
    c.Change(*m);
    EXPECT_EQ(MessageHeaderFault(*m), c.Fault) << c.Fault;
  }

  TBSDSysLogMessage bsd;
  // The o-circumflex is U+00F4 and fits in one byte, so a BSD host may hold it although an IETF
  // header field may not.
  bsd.SetHost("h\u00f4te");
  bsd.SetProcess("app");
  bsd.SetMessageContent("t");
  EXPECT_EQ(MessageHeaderFault(bsd), "");
  bsd.SetProcess("my app");
  EXPECT_EQ(
      MessageHeaderFault(bsd),
      "process \"my app\" holds a blank or a control character: a header field goes on the wire as one word");
  // The process has to be valid again first. Only one fault is returned, and the old one could
  // otherwise be reported in place of the text's.
  bsd.SetProcess("app");
  // The one-byte limit on the text holds for BSD as well. One character above U+00FF is enough to
  // refuse the whole text.
  bsd.SetMessageContent("bsd \u03a9 \u20ac \u65e5\u672c");
  EXPECT_EQ(MessageHeaderFault(bsd),
            "text \"bsd \u03a9 \u20ac \u65e5\u672c\" holds a character above U+00FF, "
            "which the wire's one byte per character cannot carry");
  // A text-only message is its text: any bytes the wire carries go, but not none.
  bsd.SetSendMessageOnly(true);
  // A tab is refused in a header field but is fine in the text, and both accented letters fit in
  // one byte.
  bsd.SetMessageContent("any \t bytes \u00e9\u00ff");
  EXPECT_EQ(MessageHeaderFault(bsd), "");
  // A lone E9 is not well-formed UTF-8, so it cannot be turned into a character for the wire. Only
  // the presence of a fault is checked here, not its wording.
  bsd.SetMessageContent("a byte that is no UTF-8 \xE9");
  EXPECT_NE(MessageHeaderFault(bsd), "");
  // An empty text is a fault here because a text-only message has no header to send in its place.
  bsd.SetMessageContent("");
  EXPECT_EQ(MessageHeaderFault(bsd),
            "text is empty: a text-only message is its text, and an empty frame is no message");
}

} // namespace
