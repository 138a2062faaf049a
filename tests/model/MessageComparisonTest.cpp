// A message compared with what a form gave back: every field the grid shows,
// then the wire text.
#include "model/MessageComparison.h"

#include "foundation/platform/DateTime.h"

#include <gtest/gtest.h>

namespace {

// Builds a new message on each call, so a change made for one case cannot reach the next. Facility
// and severity stay at their defaults, which have to differ from the sfKernel and slNotice used in
// the table.
std::unique_ptr<TIETFSysLogMessage> Ietf() {
  auto m = std::make_unique<TIETFSysLogMessage>();
  m->SetTimeStamp(EncodeDateTime(2026, 12, 17, 3, 43, 9, 798));
  m->SetUTCOffset(TTimeSpan::FromMinutes(120));
  m->SetHost("web01");
  m->SetProcess("app");
  m->Header().SetProcessID("worker-7");
  m->Header().SetMessageID("ID47");
  m->StructuredData().SetEncodedData("[x@32473 a=\"1\"]");
  m->SetMessageContent("hello");
  m->SetCategory("lab");
  return m;
}

TEST(MessageComparison, NamesTheFirstFieldAFormChanged) {
  using TChange = void (*)(TIETFSysLogMessage &);
  // Each row after the first alters one field, often by the least amount: one millisecond, one
  // letter or one trailing blank. A changed offset is reported as "timeStamp", since it has no
  // name of its own. An empty result means no difference.
  const struct {
    TChange Change;
    const char *Field;
  } cases[] = {
      {[](TIETFSysLogMessage &) {}, ""},
      {[](TIETFSysLogMessage &m) { m.SetCategory(""); }, "category"},
      {[](TIETFSysLogMessage &m) { m.SetFacility(sfKernel); }, "facility"},
      {[](TIETFSysLogMessage &m) { m.SetSeverity(slNotice); }, "severity"},
      {[](TIETFSysLogMessage &m) { m.SetTimeStamp(EncodeDateTime(2026, 12, 17, 3, 43, 9, 797)); },
       "timeStamp"},
      {[](TIETFSysLogMessage &m) { m.SetUTCOffset(TTimeSpan::FromMinutes(0)); }, "timeStamp"},
      {[](TIETFSysLogMessage &m) { m.SetHost("-"); }, "host"},
      {[](TIETFSysLogMessage &m) { m.SetProcess("ap"); }, "process"},
      {[](TIETFSysLogMessage &m) { m.Header().SetProcessID("0"); }, "processId"},
      {[](TIETFSysLogMessage &m) { m.Header().SetVersion("2"); }, "version"},
      {[](TIETFSysLogMessage &m) { m.Header().SetMessageID("-"); }, "messageId"},
      {[](TIETFSysLogMessage &m) { m.StructuredData().SetEncodedData("-"); }, "structuredData"},
      {[](TIETFSysLogMessage &m) { m.SetMessageContent("hello "); }, "text"},
  };
  const auto written = Ietf();
  for (const auto &c : cases) {
    auto read = Ietf();
    c.Change(*read);
    EXPECT_EQ(MessageChange(*written, *read), c.Field) << c.Field;
  }
  TBSDSysLogMessage bsd;
  bsd.SetMessageContent("hello");
  // These two also differ in host, process and more, yet the type is named, so it has to be
  // compared before them.
  EXPECT_EQ(MessageChange(*written, bsd), "type");
  TBSDSysLogMessage textOnly(&bsd);
  // The copy is of the same class and differs only in being text-only, which also counts as a
  // different type.
  textOnly.SetSendMessageOnly(true);
  EXPECT_EQ(MessageChange(bsd, textOnly), "type");
  TBSDSysLogMessage other(&bsd);
  other.SetProcessID(-1);
  EXPECT_EQ(MessageChange(bsd, other), "processId");
}

TEST(MessageComparison, TwoMessagesSentAtTheirTimeOfSendingAreAlike) {
  auto written = Ietf();
  written->SetTimeStamp(NotSetTimeStamp);
  auto read = Ietf();
  // NotSetTimeStamp on one side and -1.0 on the other compare as alike, because both mean that the
  // time is filled in at sending.
  read->SetTimeStamp(-1.0);
  EXPECT_EQ(MessageChange(*written, *read), "");
  // A real time against an unset one is a difference, even though the offsets are equal.
  read->SetTimeStamp(EncodeDateTime(2026, 12, 17, 3, 43, 9, 0));
  EXPECT_EQ(MessageChange(*written, *read), "timeStamp");
}

} // namespace
