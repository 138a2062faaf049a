// The host and time-stamp generators behind Set Hosts and Set Timestamp: the
// sequences they hand out, wrap-around, padding, random ranges, Stop and Repeat,
// and the ranges they refuse.
#include "manager/dialogs/generators/GeneratorRandom.h"
#include "manager/dialogs/generators/HostnameGenerator.h"
#include "manager/dialogs/generators/IPAddressGenerator.h"
#include "manager/dialogs/generators/TimestampGenerator.h"

#include "foundation/Exceptions.h"
#include "foundation/Utilities.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// These tests drive each generator through its public calls and compare what comes out with
// literal expectations or range bounds. The address and host-name generators are advanced with
// Next() before each read, and the first Next() yields the start itself. The time-stamp generator
// works the other way round: Next() reads the current stamp without moving, and Increment() moves
// on and reports whether it could. Table structs feed the parameterized suites, whose closing
// lambda turns Name into the test name, so names must be alphanumeric and unique within a suite.
std::vector<std::string> Addresses(TIPAddressGenerator &generator, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    generator.Next();
    out.push_back(generator.IPString());
  }
  return out;
}

// The length of Expected also sets how many addresses are drawn, so a row proves the wrap only if
// it lists more entries than its range holds.
struct TSequentialCase {
  const char *Name;
  const char *Start;
  const char *End;
  std::vector<std::string> Expected;
};

// An empty fixture is enough: it names the suite and fixes the row type that GetParam() returns.
class SequentialAddresses : public ::testing::TestWithParam<TSequentialCase> {};

TEST_P(SequentialAddresses, WalkFromStartAndWrapToStart) {
  const auto &c = GetParam();
  TIPAddressGenerator generator(c.Start, c.End, false);
  EXPECT_EQ(Addresses(generator, static_cast<int>(c.Expected.size())), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Generators, SequentialAddresses,
    ::testing::Values(
        TSequentialCase{"CarryIntoNextOctet",
                        "10.0.0.254",
                        "10.0.1.1",
                        {"10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1", "10.0.0.254", "10.0.0.255"}},
        TSequentialCase{"StartEqualsEnd", "192.168.1.7", "192.168.1.7", {"192.168.1.7", "192.168.1.7"}},
        // The zero address is a start like any other: the first row gets it.
        TSequentialCase{"FromZeroAddress",
                        "0.0.0.0",
                        "0.0.0.3",
                        {"0.0.0.0", "0.0.0.1", "0.0.0.2", "0.0.0.3", "0.0.0.0", "0.0.0.1"}},
        TSequentialCase{"ZeroOnly", "0.0.0.0", "0.0.0.0", {"0.0.0.0", "0.0.0.0", "0.0.0.0"}},
        TSequentialCase{"TopOfAddressSpace",
                        "255.255.255.254",
                        "255.255.255.255",
                        {"255.255.255.254", "255.255.255.255", "255.255.255.254"}},
        TSequentialCase{"AcrossSignBit",
                        "127.255.255.255",
                        "128.0.0.1",
                        {"127.255.255.255", "128.0.0.0", "128.0.0.1", "127.255.255.255"}}),
    [](const auto &info) { return std::string(info.param.Name); });

// Only the bounds are listed: a random draw has no fixed order to compare with, so the test checks
// that it lies in the range.
struct TRandomCase {
  const char *Name;
  const char *Start;
  const char *End;
};

class RandomAddresses : public ::testing::TestWithParam<TRandomCase> {};

TEST_P(RandomAddresses, EveryDrawLiesInTheRange) {
  const auto &c = GetParam();
  const uint32_t low = TUtilities::DottedQuadToUInt32(c.Start);
  const uint32_t high = TUtilities::DottedQuadToUInt32(c.End);
  TIPAddressGenerator generator(c.Start, c.End, true);
  // A fixed seed, set before the first draw, makes the 2000 draws repeat from run to run;
  // otherwise the checks that both ends turn up would depend on chance.
  TGeneratorRandom::Seed(42);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    generator.Next();
    const uint32_t value = generator.IPUInt32();
    // ASSERT rather than EXPECT ends the test at the first stray address instead of reporting up
    // to 2000 of them.
    ASSERT_GE(value, low) << generator.IPString();
    ASSERT_LE(value, high) << generator.IPString();
    sawLow = sawLow || value == low;
    sawHigh = sawHigh || value == high;
  }
  // The test uses the difference, not the count: for the whole address space high - low + 1 would
  // wrap to 0 in 32 bits and pass for a small range. AcrossSignBit has a difference of 11, so 2000
  // draws over its 12 addresses can be expected to hit both ends, which cannot be asked of
  // WholeSpace.
  if (high - low < 16) {
    // Small ranges: both ends are reachable.
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(sawHigh);
  }
}

// WholeSpace holds 2^32 addresses, a count that does not fit in 32 bits. SingleAddress has a
// difference of 0, so each draw must give the same address.
INSTANTIATE_TEST_SUITE_P(Generators, RandomAddresses,
                         ::testing::Values(TRandomCase{"AcrossSignBit", "127.255.255.250", "128.0.0.5"},
                                           TRandomCase{"WholeSpace", "0.0.0.0", "255.255.255.255"},
                                           TRandomCase{"TopEnd", "255.255.255.250", "255.255.255.255"},
                                           TRandomCase{"SingleAddress", "10.1.2.3", "10.1.2.3"}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Message is compared as a whole, so rewording an exception text means changing the rows here too.
struct TRefusedRange {
  const char *Name;
  const char *Start;
  const char *End;
  const char *Message;
};

class RefusedAddressRanges : public ::testing::TestWithParam<TRefusedRange> {};

TEST_P(RefusedAddressRanges, RaiseBeforeHandingOutAnything) {
  const auto &c = GetParam();
  // Both orders are tried because the refusal belongs to the range, not to the way addresses are
  // picked from it.
  for (bool random : {false, true}) {
    try {
      TIPAddressGenerator generator(c.Start, c.End, random);
      // Reached only if the constructor did not throw. FAIL() also returns from the test, so the
      // other order is then not tried.
      FAIL() << "accepted " << c.Start << " to " << c.End;
    } catch (const EArgumentException &e) {
      // Wrapping one side in std::string makes this a comparison of text, not of two pointers.
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

// ThreeParts and Negative have a valid start, so they show that the end is parsed as well and that
// the message quotes the faulty address. ReversedAcrossSignBit would pass as ascending if the
// addresses were compared as signed numbers, since 0x80000000 is then negative.
INSTANTIATE_TEST_SUITE_P(
    Generators, RefusedAddressRanges,
    ::testing::Values(
        TRefusedRange{"Reversed", "10.0.0.2", "10.0.0.1", "Start address greater than end address"},
        TRefusedRange{"ReversedAcrossSignBit", "128.0.0.0", "127.255.255.255",
                      "Start address greater than end address"},
        TRefusedRange{"OctetAbove255", "10.0.0.300", "10.0.1.0", "Invalid dotted quad address 10.0.0.300"},
        TRefusedRange{"ThreeParts", "10.0.0.1", "10.0.1", "Invalid dotted quad address 10.0.1"},
        TRefusedRange{"NotANumber", "10.0.x.1", "10.0.0.9", "Invalid dotted quad address 10.0.x.1"},
        TRefusedRange{"Negative", "10.0.0.1", "10.0.0.-1", "Invalid dotted quad address 10.0.0.-1"}),
    [](const auto &info) { return std::string(info.param.Name); });

// Ids run from Start to End inclusive. A row with Start 0 expects Base alone, without any number.
struct THostnameCase {
  const char *Name;
  const char *Base;
  int32_t Start;
  int32_t End;
  bool Pad;
  std::vector<std::string> Expected;
};

class HostNames : public ::testing::TestWithParam<THostnameCase> {};

TEST_P(HostNames, CountFromStartAndWrap) {
  const auto &c = GetParam();
  THostnameGenerator generator(c.Base, c.Start, c.End, c.Pad);
  std::vector<std::string> names;
  for (size_t i = 0; i < c.Expected.size(); ++i) {
    generator.Next();
    names.push_back(generator.HostName());
  }
  EXPECT_EQ(names, c.Expected);
}

// The pad width is the digit count of the end id: with End 10, id 8 becomes 08, with End 100, id 1
// becomes 001, and with End 5 nothing is added. NoIdsKeepsBlanks shows that the base name is not
// trimmed. LargestId ends at the top of int32_t, so the wrap must be decided before adding one,
// which would overflow.
INSTANTIATE_TEST_SUITE_P(
    Generators, HostNames,
    ::testing::Values(
        THostnameCase{"Padded", "web", 8, 10, true, {"web08", "web09", "web10", "web08"}},
        THostnameCase{"NotPadded", "web", 8, 10, false, {"web8", "web9", "web10", "web8"}},
        THostnameCase{"PadWidthFromEndId", "web", 1, 100, true, {"web001", "web002", "web003"}},
        THostnameCase{"SingleId", "db", 5, 5, true, {"db5", "db5"}},
        THostnameCase{"NoIdsKeepsBlanks", " host ", 0, 0, false, {" host ", " host "}},
        THostnameCase{"EmptyNameNoIds", "", 0, 0, true, {"", ""}},
        THostnameCase{"OneIdZeroMeansNoIds", "srv", 0, 9, false, {"srv", "srv"}},
        THostnameCase{
            "LargestId", "h", 2147483646, 2147483647, false, {"h2147483646", "h2147483647", "h2147483646"}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(HostNameRanges, ReversedOrNegativeIdsAreRefused) {
  EXPECT_THROW(THostnameGenerator("web", 5, 3, false), EArgumentException);
  // The ids -3 and 4 are in ascending order, so only the sign can be the reason for the refusal.
  EXPECT_THROW(THostnameGenerator("web", -3, 4, false), EArgumentException);
  // The smallest int32_t has no positive counterpart, so code that negated it to count digits
  // would overflow; the range has to be refused before that.
  EXPECT_THROW(THostnameGenerator("web", std::numeric_limits<int32_t>::min(), 4, true), EArgumentException);
}

// ---- time stamps ----

TDateTime At(int hour, int minute, int second) { return EncodeDateTime(2023, 1, 1, hour, minute, second, 0); }

// Text makes a failed comparison readable. Where exact distances matter, the tests below go
// through DateTimeToMSecs instead.
std::string Text(TDateTime value) { return TUtilities::ConvertDateTimeToString(value); }

// Stamps and Results must have the same length, since one index walks both. Increment is in
// seconds. With Ranged false, End and Repeat are not passed on and the rows just fill them in.
struct TSeriesCase {
  const char *Name;
  bool Ranged;
  TDateTime End;
  int32_t Increment;
  bool Repeat;
  // Next before each Increment, and what each Increment returned.
  std::vector<TDateTime> Stamps;
  std::vector<bool> Results;
};

class TimestampSeries : public ::testing::TestWithParam<TSeriesCase> {};

TEST_P(TimestampSeries, HandsOutStampsInOrder) {
  const auto &c = GetParam();
  // The ranged constructor takes start, end, increment, random and repeat; the open-ended one has
  // neither end nor repeat. Random is off in both, as the rows list exact stamps.
  TTimestampGenerator generator = c.Ranged
                                      ? TTimestampGenerator(At(0, 0, 0), c.End, c.Increment, false, c.Repeat)
                                      : TTimestampGenerator(At(0, 0, 0), c.Increment, false);
  for (size_t i = 0; i < c.Stamps.size(); ++i) {
    EXPECT_EQ(Text(generator.Next()), Text(c.Stamps[i])) << "stamp " << i;
    EXPECT_EQ(generator.Increment(), c.Results[i]) << "step " << i;
  }
}

// In StopAtEnd the third step would reach 0:03:00, past 0:02:00, so Increment() returns false and
// the stamp stays at the end. In RepeatOvershoot 0:01:00 plus 60 seconds passes 0:01:30, and the
// next stamp is 0:00:00, not 0:00:30. In AcrossMidnight a step is one second short of a day, so
// 23:59:59 is followed by 23:59:58 on the next day.
INSTANTIATE_TEST_SUITE_P(
    Generators, TimestampSeries,
    ::testing::Values(TSeriesCase{"StopAtEnd",
                                  true,
                                  At(0, 2, 0),
                                  60,
                                  false,
                                  {At(0, 0, 0), At(0, 1, 0), At(0, 2, 0), At(0, 2, 0)},
                                  {true, true, false, false}},
                      TSeriesCase{"RepeatFromStart",
                                  true,
                                  At(0, 2, 0),
                                  60,
                                  true,
                                  {At(0, 0, 0), At(0, 1, 0), At(0, 2, 0), At(0, 0, 0), At(0, 1, 0)},
                                  {true, true, true, true, true}},
                      // A restart begins exactly at the start, whatever the overshoot.
                      TSeriesCase{"RepeatOvershoot",
                                  true,
                                  At(0, 1, 30),
                                  60,
                                  true,
                                  {At(0, 0, 0), At(0, 1, 0), At(0, 0, 0)},
                                  {true, true, true}},
                      TSeriesCase{"OpenEnded",
                                  false,
                                  0,
                                  3600,
                                  false,
                                  {At(0, 0, 0), At(1, 0, 0), At(2, 0, 0), At(3, 0, 0)},
                                  {true, true, true, true}},
                      TSeriesCase{"AcrossMidnight",
                                  false,
                                  0,
                                  86399,
                                  false,
                                  {At(0, 0, 0), At(23, 59, 59), EncodeDateTime(2023, 1, 2, 23, 59, 58, 0)},
                                  {true, true, true}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(TimestampSeries, LongSeriesDoesNotDrift) {
  TTimestampGenerator generator(At(0, 0, 0), 1, false);
  // Three days of one-second steps, 259200 in all, must land exactly on January 4. One second as a
  // fraction of a day has no exact binary form, so adding it up step by step could gather rounding
  // errors.
  for (int i = 0; i < 86400 * 3; ++i)
    generator.Increment();
  EXPECT_EQ(Text(generator.Next()), Text(EncodeDateTime(2023, 1, 4, 0, 0, 0, 0)));
  EXPECT_EQ(DateTimeToMSecs(generator.Next()), DateTimeToMSecs(EncodeDateTime(2023, 1, 4, 0, 0, 0, 0)));
}

// GetNext() joins the read and the step. The range has room for one step of 10 seconds, so the
// second call returns the end, its step is refused, and the third call returns the end again.
TEST(TimestampSeries, GetNextHandsOutThenSteps) {
  TTimestampGenerator generator(At(0, 0, 0), At(0, 0, 10), 10, false, false);
  EXPECT_EQ(Text(generator.GetNext()), Text(At(0, 0, 0)));
  EXPECT_EQ(Text(generator.GetNext()), Text(At(0, 0, 10)));
  EXPECT_EQ(Text(generator.GetNext()), Text(At(0, 0, 10)));
}

// Increment is the upper limit of a step here, not its fixed length.
struct TRandomStepCase {
  const char *Name;
  int32_t Increment;
};

class RandomSteps : public ::testing::TestWithParam<TRandomStepCase> {};

TEST_P(RandomSteps, EveryStepFromOneSecondToTheIncrement) {
  const int32_t increment = GetParam().Increment;
  // The series has no end, so Increment() has no range to run out of and must return true each
  // time.
  TTimestampGenerator generator(At(0, 0, 0), increment, true);
  TGeneratorRandom::Seed(7);
  bool sawOne = false, sawMax = false;
  for (int i = 0; i < 500; ++i) {
    const int64_t before = DateTimeToMSecs(generator.Next());
    ASSERT_TRUE(generator.Increment());
    const int64_t step = DateTimeToMSecs(generator.Next()) - before;
    ASSERT_EQ(step % 1000, 0);
    ASSERT_GE(step, 1000);
    // The cast comes before the multiplication because 2147483647 * 1000 does not fit in 32 bits.
    ASSERT_LE(step, static_cast<int64_t>(increment) * 1000);
    sawOne = sawOne || step == 1000;
    sawMax = sawMax || step == static_cast<int64_t>(increment) * 1000;
  }
  // With at most five possible steps, 500 draws can be expected to show both extremes; for Largest
  // they cannot. With an increment of 1 the shortest and longest step are the same.
  if (increment <= 5) {
    EXPECT_TRUE(sawOne);
    EXPECT_TRUE(sawMax);
  }
}

INSTANTIATE_TEST_SUITE_P(Generators, RandomSteps,
                         ::testing::Values(TRandomStepCase{"One", 1}, TRandomStepCase{"Five", 5},
                                           TRandomStepCase{"Largest", 2147483647}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Each step is at least one second, so a pass through the 30 seconds takes at most 31 steps, and
// 1000 steps force more than 30 restarts. The bounds must hold for any draw, so no seed is set.
TEST(TimestampSeries, RandomRepeatNeverLeavesTheRange) {
  TTimestampGenerator generator(At(0, 0, 0), At(0, 0, 30), 7, true, true);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(generator.Increment());
    ASSERT_LE(DateTimeToMSecs(generator.Next()), DateTimeToMSecs(At(0, 0, 30)));
    ASSERT_GE(DateTimeToMSecs(generator.Next()), DateTimeToMSecs(At(0, 0, 0)));
  }
}

} // namespace
