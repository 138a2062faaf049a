#pragma once
// Telling an address from a host name.
#include <string>

// True when AText is an IPv4 address in dotted form or an IPv6 address, as the
// system's resolver reads them without a look-up; false for names and for any
// other text.
bool IsIpAddressLiteral(const std::string &AText);
