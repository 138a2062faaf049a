#pragma once
// Hands out IPv4 addresses from a range for Set Hosts: one per call of Next, in
// order (the first call gives the start address, the end is followed by the start
// again, octets carry into the next) or drawn at random from the whole range.
#include "foundation/Exceptions.h"

#include <cstdint>
#include <string>

// The end address of a range lies below its start.
class EReversedAddressRange : public EArgumentException {
public:
  using EArgumentException::EArgumentException;
};

class TIPAddressGenerator {
public:
  // Raises EArgumentException for an address that is not four numbers 0..255
  // separated by dots, and EReversedAddressRange ("Start address greater than
  // end address") when the end lies below the start; nothing is handed out then.
  TIPAddressGenerator(const std::string &AStartAddress, const std::string &AEndAddress, bool ARandom);
  TIPAddressGenerator(uint32_t AStartAddress, uint32_t AEndAddress, bool ARandom);

  void Next();

  // The current address (first octet most significant); the start address until
  // Next has run.
  std::string IPString() const;
  uint32_t IPUInt32() const { return FNextIP; }

private:
  static uint32_t ParseAddress(const std::string &AAddress);

  uint32_t FStartIP;
  uint32_t FEndIP;
  uint32_t FNextIP;
  bool FRandom;
  bool FStarted = false;
};
