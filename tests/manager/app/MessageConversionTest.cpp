// Converting messages between BSD and IETF and stamping them keeps the instant
// a time stamp names: BSD stamps are local time, IETF stamps UTC at an offset.
#include "manager/app/MessageConversion.h"

#include "TestSupport.h"
#include "foundation/Utilities.h"
#include "model/SyslogParts.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Central European time without the zone database: +01:00 in winter, +02:00 in summer.
class CentralEurope : public ::testing::Test {
protected:
  // POSIX writes the offset with its sign reversed, so CET-1 lies one hour east of UTC. Summer
  // time runs from the last Sunday in March to the last Sunday in October, where "/3" ends it at
  // 03:00 local time.
  testsupport::ScopedEnv FZone{"TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3")};
};

std::string Text(TDateTime value) { return TUtilities::ConvertDateTimeToString(value); }

// The two cases sit on either side of the summer time change, so a conversion that used one fixed
// offset would fail one of them: 10:30 local is 09:30 UTC in January but 08:30 UTC in July.
TEST_F(CentralEurope, BsdToIetfKeepsTheInstantAndShowsTheLocalClock) {
  struct TCase {
    TDateTime Local;
    const char *UTC;
    const char *Wire;
  };
  const TCase cases[] = {
      {EncodeDateTime(2023, 1, 15, 10, 30, 0, 0), "2023-JAN-15 09:30:00", "2023-01-15T10:30:00.000+01:00"},
      {EncodeDateTime(2023, 7, 15, 10, 30, 0, 0), "2023-JUL-15 08:30:00", "2023-07-15T10:30:00.000+02:00"},
  };
  for (const auto &c : cases) {
    TBSDSysLogMessage bsd;
    bsd.SetTimeStamp(c.Local);
    bsd.SetHost("web01");
    bsd.SetProcess("app");
    bsd.SetProcessID(42);
    bsd.SetFacility(sfLocalUseThree);
    bsd.SetSeverity(slWarning);
    bsd.SetMessageContent("text");
    bsd.SetCategory("cat");
    // Category and this flag get values other than those expected after the conversion, so the
    // checks below can tell a dropped field from a copied one.
    bsd.SetSendMessageOnly(true);
    auto converted = TMessageConversion::Convert(bsd, TSysLogMessageKind::IETF);
    // Must stay an ASSERT: it ends the test before the static_cast below could treat another kind
    // of message as IETF.
    ASSERT_EQ(converted->Kind(), TSysLogMessageKind::IETF);
    auto &ietf = static_cast<TIETFSysLogMessage &>(*converted);
    EXPECT_EQ(Text(ietf.TimeStamp()), c.UTC);
    EXPECT_EQ(ietf.TimeStampString(), c.Wire);
    EXPECT_EQ(ietf.Host(), "web01");
    EXPECT_EQ(ietf.Process(), "app");
    EXPECT_EQ(ietf.ProcessID(), 42);
    EXPECT_EQ(ietf.Facility(), sfLocalUseThree);
    EXPECT_EQ(ietf.Severity(), slWarning);
    EXPECT_EQ(ietf.MessageContent(), "text");
    // Not carried over.
    EXPECT_EQ(ietf.Category(), "");
    EXPECT_FALSE(ietf.SendMessageOnly());

    // And back: the same local clock reading.
    auto back = TMessageConversion::Convert(ietf, TSysLogMessageKind::BSD);
    EXPECT_EQ(Text(back->TimeStamp()), Text(c.Local));
  }
}

TEST_F(CentralEurope, IetfToBsdGivesLocalTimeWhateverTheOffset) {
  TIETFSysLogMessage ietf;
  // The offset differs from the local zone on purpose: 12:00 at -05:00 is 17:00 UTC, so neither
  // the written clock nor the UTC one passes for local time.
  ietf.SetEncodedMessage("<14>1 2023-03-01T12:00:00.000-05:00 host app - - - hello");
  auto bsd = TMessageConversion::Convert(ietf, TSysLogMessageKind::BSD);
  // 17:00 UTC is 18:00 in Central Europe in March (before the change).
  EXPECT_EQ(Text(bsd->TimeStamp()), "2023-MAR-01 18:00:00");
  // No PROCID: no process id, not "[0]".
  EXPECT_EQ(bsd->ProcessID(), -1);
  EXPECT_EQ(bsd->EncodedMessage(), "<14>Mar  1 18:00:00 host app: hello");
}

// Zero is a real process id and must not be mixed up with -1, which stands for none.
TEST_F(CentralEurope, ProcessIdZeroSurvives) {
  TIETFSysLogMessage ietf;
  ietf.SetEncodedMessage("<14>1 2023-03-01T12:00:00.000Z host app 0 - - hello");
  EXPECT_EQ(TMessageConversion::Convert(ietf, TSysLogMessageKind::BSD)->ProcessID(), 0);
}

TEST_F(CentralEurope, StampThatIsNotSetStaysNotSet) {
  TBSDSysLogMessage bsd;
  bsd.SetTimeStamp(NotSetTimeStamp);
  // Any negative stamp counts as not set, so the check is on the sign and not on one exact value.
  EXPECT_LT(TMessageConversion::Convert(bsd, TSysLogMessageKind::IETF)->TimeStamp(), 0);
  TIETFSysLogMessage ietf;
  ietf.SetTimeStamp(NotSetTimeStamp);
  EXPECT_LT(TMessageConversion::Convert(ietf, TSysLogMessageKind::BSD)->TimeStamp(), 0);
}

TEST_F(CentralEurope, SetLocalTimeStampByKind) {
  const TDateTime summer = EncodeDateTime(2023, 7, 1, 0, 0, 0, 0);
  struct TCase {
    bool UTC;
    const char *Wire;
  };
  // The flag picks only the offset shown; both cases name the same instant, which in UTC falls on
  // the day before.
  for (const TCase &c :
       {TCase{false, "2023-07-01T00:00:00.000+02:00"}, TCase{true, "2023-06-30T22:00:00.000Z"}}) {
    TIETFSysLogMessage ietf;
    TMessageConversion::SetLocalTimeStamp(ietf, summer, c.UTC);
    EXPECT_EQ(ietf.TimeStampString(), c.Wire);
    EXPECT_EQ(Text(ietf.TimeStamp()), "2023-JUN-30 22:00:00");
  }
  TBSDSysLogMessage bsd;
  // The flag is true here, yet a BSD message keeps the local reading.
  TMessageConversion::SetLocalTimeStamp(bsd, summer, true);
  EXPECT_EQ(Text(bsd.TimeStamp()), "2023-JUL-01 00:00:00");

  TIETFSysLogMessage unset;
  TMessageConversion::SetLocalTimeStamp(unset, NotSetTimeStamp, false);
  EXPECT_LT(unset.TimeStamp(), 0);
  // Without a stamp to take the offset from, the current one applies, so the expected value
  // depends on the day the test runs.
  EXPECT_EQ(unset.UTCOffset(), LocalUtcOffset(Now()));
}

} // namespace
