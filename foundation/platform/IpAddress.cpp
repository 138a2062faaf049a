#include "foundation/platform/IpAddress.h"

#include <arpa/inet.h>

bool IsIpAddressLiteral(const std::string &AText) {
  unsigned char bytes[16];
  return ::inet_pton(AF_INET, AText.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, AText.c_str(), bytes) == 1;
}
