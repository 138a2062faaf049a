/*
 * Keeps the stamp to hand out next and works out its successor on each step. The end matters only
 * to the constructor that takes one; it delegates to the open-ended constructor and then switches
 * the range on.
 */
#include "manager/dialogs/generators/TimestampGenerator.h"

#include "manager/dialogs/generators/GeneratorRandom.h"

TTimestampGenerator::TTimestampGenerator(TDateTime AStartAt, int32_t AIncrement, bool ARandom)
    : FStart(AStartAt), FNext(AStartAt), FEnd(-2.0), FRandom(ARandom), FIncrementBy(AIncrement),
      FUseRange(false), FRepeat(false) {
  if (FRandom)
    TGeneratorRandom::SeedFromClock();
}

TTimestampGenerator::TTimestampGenerator(TDateTime AStartAt, TDateTime AEndAt, int32_t AIncrement,
                                         bool ARandom, bool ARepeat)
    : TTimestampGenerator(AStartAt, AIncrement, ARandom) {
  FEnd = AEndAt;
  FUseRange = true;
  FRepeat = ARepeat;
}

bool TTimestampGenerator::Increment() {
  int64_t step = FIncrementBy;
  if (FRandom && FIncrementBy > 1)
    step = static_cast<int64_t>(TGeneratorRandom::Range(1, static_cast<uint64_t>(FIncrementBy)));
  // Whole milliseconds, so a long series does not drift by rounding.
  const TDateTime candidate = IncMilliSecond(FNext, step * 1000);
  // With start 10:00:00, end 10:00:25 and a fixed step of 10, the series is :00, :10, :20 and,
  // when repeating, :00 again; the overshoot is not carried over.
  if (FUseRange && DateTimeToMSecs(candidate) > DateTimeToMSecs(FEnd)) {
    if (!FRepeat)
      return false;
    FNext = FStart;
    return true;
  }
  FNext = candidate;
  return true;
}

// Drops Increment's result, so a caller that must notice the end uses Next and Increment itself.
TDateTime TTimestampGenerator::GetNext() {
  const TDateTime result = FNext;
  Increment();
  return result;
}
