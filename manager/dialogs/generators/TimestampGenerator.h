#pragma once
// Hands out a series of time stamps for Set Timestamp: from a start, each step a
// fixed number of seconds or a random number from 1 to that, either without end
// or up to an end at which the series stops or starts over at the start.
#include "foundation/platform/DateTime.h"

#include <cstdint>

class TTimestampGenerator {
public:
  // Open-ended series.
  TTimestampGenerator(TDateTime AStartAt, int32_t AIncrement, bool ARandom);
  // Series that ends at AEndAt (a stamp equal to the end is still handed out).
  TTimestampGenerator(TDateTime AStartAt, TDateTime AEndAt, int32_t AIncrement, bool ARandom, bool ARepeat);

  // The stamp to hand out next.
  TDateTime Next() const { return FNext; }
  // Steps Next on; false when the end was passed and the series stops (Next then
  // keeps the last stamp).
  bool Increment();
  // Next, then Increment.
  TDateTime GetNext();

private:
  TDateTime FStart;
  TDateTime FNext;
  TDateTime FEnd;
  bool FRandom;
  int32_t FIncrementBy;
  bool FUseRange;
  bool FRepeat;
};
