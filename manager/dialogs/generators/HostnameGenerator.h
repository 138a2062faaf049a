#pragma once
// Hands out host names for Set Hosts: the base name alone, or the base name
// followed by an id that counts from the start id to the end id and starts over,
// zero-padded to the width of the end id when asked.
#include <cstdint>
#include <string>

class THostnameGenerator {
public:
  // Ids of 0 (either of them) give the base name on every call. Otherwise both
  // ids must be at least 1 and the end not below the start: anything else raises
  // EArgumentException, so a bad range never counts somewhere unexpected.
  THostnameGenerator(const std::string &ABaseHostName, int32_t AStartRange, int32_t AEndRange, bool APadding);

  // Produces the next name into HostName.
  void Next();

  const std::string &BaseHostName() const { return FBaseHostName; }
  int32_t StartRange() const { return FStartRange; }
  int32_t EndRange() const { return FEndRange; }
  bool Padding() const { return FPadding; }
  const std::string &HostName() const { return FHostName; }

private:
  std::string FBaseHostName;
  int32_t FStartRange;
  int32_t FEndRange;
  int64_t FCurrent;
  bool FPadding;
  int FPaddingLen;
  std::string FHostName;
};
