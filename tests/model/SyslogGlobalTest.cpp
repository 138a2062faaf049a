/*
 * Pins the conversions of syslog facilities, severities, transports, delimiters and message types
 * to literal tables, along with the escaping of text records. Table rows are mostly run in both
 * directions, so a row also promises that writing and reading agree. Codes and enum values out of
 * range, made by casts, show which enumerator stands in for them. XML and JSON have their own
 * pairs of functions because they spell the same value differently. The tests share no state and
 * can run in any order.
 */
#include "model/SyslogGlobal.h"

#include "foundation/AsciiText.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(SyslogGlobal, FacilityConversionsFallBackToLocalUseSeven) {
  struct Case {
    uint16_t Code;
    TSyslogFacility Facility;
    const char *Name;
  } cases[] = {
      {0, sfKernel, "Kernel"},
      {1, sfUserLevel, "UserLevel"},
      {4, sfSecurityOne, "SecurityOne"},
      {9, sfClockDaemonOne, "ClockDaemonOne"},
      {13, sfLogAudit, "LogAudit"},
      {16, sfLocalUseZero, "LocalUseZero"},
      {22, sfLocalUseSix, "LocalUseSix"},
      {23, sfLocalUseSeven, "LocalUseSeven"},
      {200, sfLocalUseSeven, "LocalUseSeven"},
  };
  // The row for 200 shows the fallback: IntToFacility turns it into sfLocalUseSeven, and its two
  // name checks then repeat those of row 23.
  for (const auto &c : cases) {
    EXPECT_EQ(IntToFacility(c.Code), c.Facility) << c.Code;
    EXPECT_EQ(FacilityToString(c.Facility), c.Name);
    EXPECT_EQ(StringToFacility(c.Name), c.Facility);
  }
  EXPECT_EQ(FacilityToInt(sfLocalUseSix), 22);
  // The cast makes a value that is no enumerator. It has to come out as the fallback's code 23,
  // not as 99.
  EXPECT_EQ(FacilityToInt(static_cast<TSyslogFacility>(99)), 23);
  EXPECT_EQ(FacilityToString(static_cast<TSyslogFacility>(99)), "LocalUseSeven");
  // Names match exactly, in letter case and in blanks. StringToFacility hides a miss behind the
  // fallback, so a caller that must tell a miss from a real "LocalUseSeven" needs the result of
  // TryStringToFacility.
  for (const char *other : {"kernel", " Kernel", "Kernel ", "", "KERNEL"}) {
    EXPECT_EQ(StringToFacility(other), sfLocalUseSeven) << other;
    TSyslogFacility read = sfKernel;
    EXPECT_FALSE(TryStringToFacility(other, read)) << other;
  }
  // The fallback's own name is still a genuine match. Starting from sfKernel shows that the output
  // was really written.
  TSyslogFacility read = sfKernel;
  EXPECT_TRUE(TryStringToFacility("LocalUseSeven", read));
  EXPECT_EQ(read, sfLocalUseSeven);
}

TEST(SyslogGlobal, SeverityConversionsFallBackToDebug) {
  struct Case {
    uint16_t Code;
    TSyslogSeverity Severity;
    const char *Name;
  } cases[] = {
      {0, slEmergency, "Emergency"},         {3, slError, "Error"}, {5, slNotice, "Notice"},
      {6, slInformational, "Informational"}, {7, slDebug, "Debug"}, {9, slDebug, "Debug"},
  };
  // Code 9 is past the last severity, 7, and must land on slDebug. The name checks then work on
  // that enumerator, not on 9.
  for (const auto &c : cases) {
    EXPECT_EQ(IntToSeverity(c.Code), c.Severity) << c.Code;
    EXPECT_EQ(SeverityToString(c.Severity), c.Name);
    EXPECT_EQ(StringToSeverity(c.Name), c.Severity);
  }
  EXPECT_EQ(SeverityToInt(static_cast<TSyslogSeverity>(42)), 7);
  EXPECT_EQ(SeverityToString(static_cast<TSyslogSeverity>(42)), "Debug");
  EXPECT_EQ(StringToSeverity(""), slDebug);
  EXPECT_EQ(StringToSeverity("notice"), slDebug);
  // The near misses cover a lower-case name, a shortened one and a trailing blank. What the output
  // holds after a refusal is not checked here.
  for (const char *other : {"", "notice", "Warn", "Debug "}) {
    TSyslogSeverity read = slAlert;
    EXPECT_FALSE(TryStringToSeverity(other, read)) << other;
  }
  TSyslogSeverity read = slAlert;
  EXPECT_TRUE(TryStringToSeverity("Debug", read));
  EXPECT_EQ(read, slDebug);
}

TEST(SyslogGlobal, DisplayTextsOfTransportAndDelimiter) {
  EXPECT_EQ(TransportToString(sltUDP), "UDP");
  EXPECT_EQ(TransportToString(sltTCP), "TCP");
  EXPECT_EQ(TransportToString(sltTLSv1), "TLSv1");
  EXPECT_EQ(TransportToString(sltTLSv1_1), "TLSv1.1");
  EXPECT_EQ(TransportToString(sltTLSv1_2), "TLSv1.2");
  // An unknown transport is displayed as UDP, while an unknown delimiter further down is displayed
  // as empty text, the same as sdlNone.
  EXPECT_EQ(TransportToString(static_cast<TSysLogTransport>(7)), "UDP");
  EXPECT_EQ(DelimiterToString(sdlNone), "");
  EXPECT_EQ(DelimiterToString(sdlNewLine), "\\r\\n");
  // The display text spells the escape out: a backslash, r, a backslash and n make four
  // characters, not the two control characters CR and LF.
  EXPECT_EQ(DelimiterToString(sdlNewLine).size(), 4u);
  EXPECT_EQ(DelimiterToString(sdlNull), "\\0");
  EXPECT_EQ(DelimiterToString(sdlCarriageReturn), "\\r");
  EXPECT_EQ(DelimiterToString(sdlLineFeed), "\\n");
  EXPECT_EQ(DelimiterToString(static_cast<TSyslogDelimiter>(5)), "");
  // The table is indexed by month number, 1 to 12, so a caller needs no subtraction.
  EXPECT_EQ(SyslogMonthNames[1], "Jan");
  EXPECT_EQ(SyslogMonthNames[12], "Dec");
  EXPECT_EQ(IanaStructuredDataIDs[0], "timeQuality");
}

TEST(SyslogGlobal, RecordEscaping) {
  struct Case {
    std::string Plain;
    std::string Escaped;
  } cases[] = {
      {"a=b|c\r\n", "a\\0x3Db\\0x7Cc\\0x0D\\0x0A"},
      {std::string("x\x03y\x04z"), "x\\0x03y\\0x04z"},
      {"back\\slash", "back\\slash"},
      {"", ""},
  };
  // '=', '|', CR, LF and the characters 3 and 4 become a backslash, "0x" and two hex digits, as
  // '=' becomes \0x3D. A plain backslash is left alone, which is why escaping is not fully
  // reversible.
  for (const auto &c : cases) {
    EXPECT_EQ(EscapeSyslogText(c.Plain), c.Escaped);
    EXPECT_EQ(UnescapeSyslogText(c.Escaped), c.Plain);
  }
  // Escape texts typed by a user turn into their characters on the way back.
  EXPECT_EQ(UnescapeSyslogText(EscapeSyslogText("\\0x3D")), "=");
}

} // namespace

// Each transport and delimiter as the engine's XML file and receiver JSON spell
// it, both ways. "\n" is LF in the file but CR LF in receiver JSON.
TEST(SyslogGlobal, FileAndJsonSpellingsOfTransportAndDelimiter) {
  struct TTransportCase {
    TSysLogTransport Transport;
    const char *Xml;
    const char *Json;
  };
  for (const auto &c : std::vector<TTransportCase>{{sltUDP, "UDP", "UDP"},
                                                   {sltTCP, "TCP", "TCP"},
                                                   {sltTLSv1, "TLSv1.0", "TLS1.0"},
                                                   {sltTLSv1_1, "TLSv1.1", "TLS1.1"},
                                                   {sltTLSv1_2, "TLSv1.2", "TLS1.2"}}) {
    SCOPED_TRACE(c.Xml);
    EXPECT_EQ(TransportToXml(c.Transport), c.Xml);
    EXPECT_EQ(TransportFromXml(c.Xml), c.Transport);
    // XML spellings are read in any letter case: "TLSv1.2" arrives here as "TLSV1.2" and must
    // still match.
    EXPECT_EQ(TransportFromXml(UpperAscii(c.Xml)), c.Transport);
    EXPECT_EQ(TransportToJson(c.Transport), c.Json);
    EXPECT_EQ(TransportFromJson(c.Json), c.Transport);
  }
  // JSON spellings are case-sensitive, and the XML reader wants the "v" that JSON leaves out. Both
  // misses fall back to UDP without an error.
  EXPECT_EQ(TransportFromJson("tls1.2"), sltUDP);
  EXPECT_EQ(TransportFromXml("TLS1.2"), sltUDP);

  struct TDelimiterCase {
    TSyslogDelimiter Delimiter;
    const char *Xml;
    const char *Json;
  };
  for (const auto &c : std::vector<TDelimiterCase>{{sdlNone, "", ""},
                                                   {sdlNewLine, "\\r\\n", "\\n"},
                                                   {sdlNull, "\\0", "\\0"},
                                                   {sdlCarriageReturn, "\\r", "\\CR"},
                                                   {sdlLineFeed, "\\n", "\\LF"}}) {
    SCOPED_TRACE(c.Xml);
    EXPECT_EQ(DelimiterToXml(c.Delimiter), c.Xml);
    EXPECT_EQ(DelimiterFromXml(c.Xml), c.Delimiter);
    EXPECT_EQ(DelimiterToJson(c.Delimiter), c.Json);
    EXPECT_EQ(DelimiterFromJson(c.Json), c.Delimiter);
  }
  // The XML reader drops blanks around the text, and text it does not know becomes sdlNone. The
  // JSON reader falls back to sdlNewLine instead, so there only the empty text among these cases
  // gives sdlNone.
  EXPECT_EQ(DelimiterFromXml(" \\n "), sdlLineFeed);
  EXPECT_EQ(DelimiterFromXml("\\LF"), sdlNone);
  EXPECT_EQ(DelimiterFromJson("anything"), sdlNewLine);
}

// The JSON forms and text records read a message type exactly, the XML message
// file in any letter case; a stored value out of range spells BSD.
TEST(SyslogGlobal, MessageTypeSpellings) {
  EXPECT_EQ(MessageTypeToString(smtBSD), "BSD");
  EXPECT_EQ(MessageTypeToString(smtIETF), "IETF");
  EXPECT_EQ(MessageTypeToString(smtTXT), "TXT");
  EXPECT_EQ(MessageTypeToString(static_cast<TSyslogMessageType>(9)), "BSD");
  EXPECT_TRUE(IsMessageType("IETF", smtIETF));
  EXPECT_FALSE(IsMessageType("ietf", smtIETF));
  // Neither reader's exactness is limited to case: a trailing blank is enough to fail the exact
  // comparison.
  EXPECT_FALSE(IsMessageType("IETF ", smtIETF));
  EXPECT_TRUE(IsMessageTypeIgnoringCase("ietf", smtIETF));
  EXPECT_TRUE(IsMessageTypeIgnoringCase("Txt", smtTXT));
  EXPECT_FALSE(IsMessageTypeIgnoringCase("BSD", smtIETF));
}
