#include "foundation/platform/IpAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

bool IsIpAddressLiteral(const std::string &AText) {
  unsigned char bytes[16];
  return ::inet_pton(AF_INET, AText.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, AText.c_str(), bytes) == 1;
}

bool SystemReadsAsIpv4(const std::string &AText) {
  // inet_aton is the reader the resolver runs before it looks a name up; it
  // stops at the first NUL as the look-up does.
  in_addr address{};
  return ::inet_aton(AText.c_str(), &address) != 0;
}
