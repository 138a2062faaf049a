/*
 * Counts ids upward and joins them to a base name, wrapping at the end id. The constructor checks
 * the range and sets the counter one below the start; Next does the stepping.
 */
#include "manager/dialogs/generators/HostnameGenerator.h"

#include "foundation/Exceptions.h"
#include "foundation/Format.h"

THostnameGenerator::THostnameGenerator(const std::string &ABaseHostName, int32_t AStartRange,
                                       int32_t AEndRange, bool APadding)
    : FBaseHostName(ABaseHostName), FStartRange(AStartRange), FEndRange(AEndRange),
      FCurrent(static_cast<int64_t>(AStartRange) - 1), FPadding(APadding),
      FPaddingLen(static_cast<int>(std::to_string(AEndRange).size())) {
  if (FStartRange == 0 || FEndRange == 0)
    return;
  if (FStartRange < 1 || FEndRange < 1)
    throw EArgumentException("Host name ids must be at least 1");
  if (FEndRange < FStartRange)
    throw EArgumentException("Start id greater than end id");
}

void THostnameGenerator::Next() {
  if (FStartRange == 0 || FEndRange == 0) {
    FHostName = FBaseHostName;
    return;
  }
  // With ids 8 to 10 the counter starts at 7 and gives 8, 9, 10, 8. Padding takes the width of 10,
  // so 8 becomes 08.
  FCurrent = FCurrent >= FEndRange ? FStartRange : FCurrent + 1;
  const int id = static_cast<int>(FCurrent);
  FHostName = FPadding ? Format("%s%.*d", FBaseHostName, FPaddingLen, id) : Format("%s%d", FBaseHostName, id);
}
