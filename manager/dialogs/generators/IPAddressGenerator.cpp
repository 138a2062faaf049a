#include "manager/dialogs/generators/IPAddressGenerator.h"

#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "manager/dialogs/generators/GeneratorRandom.h"

TIPAddressGenerator::TIPAddressGenerator(const std::string &AStartAddress, const std::string &AEndAddress,
                                         bool ARandom)
    : TIPAddressGenerator(ParseAddress(AStartAddress), ParseAddress(AEndAddress), ARandom) {}

TIPAddressGenerator::TIPAddressGenerator(uint32_t AStartAddress, uint32_t AEndAddress, bool ARandom)
    : FStartIP(AStartAddress), FEndIP(AEndAddress), FNextIP(AStartAddress), FRandom(ARandom) {
  if (FEndIP < FStartIP)
    throw EReversedAddressRange("Start address greater than end address");
  if (FRandom)
    TGeneratorRandom::SeedFromClock();
}

uint32_t TIPAddressGenerator::ParseAddress(const std::string &AAddress) {
  // Strict: an octet above 255 is refused rather than cut to its low bits, which
  // would hand out addresses from somewhere else.
  uint32_t value = 0;
  if (!TUtilities::TryDottedQuadToUInt32(AAddress, value))
    throw EArgumentException(Format("Invalid dotted quad address %s", AAddress));
  return value;
}

void TIPAddressGenerator::Next() {
  if (FRandom) {
    FNextIP = static_cast<uint32_t>(TGeneratorRandom::Range(FStartIP, FEndIP));
  } else if (!FStarted || FNextIP == FEndIP) {
    FNextIP = FStartIP;
  } else {
    ++FNextIP;
  }
  FStarted = true;
}

std::string TIPAddressGenerator::IPString() const { return TUtilities::UInt32ToDottedQuad(FNextIP); }
