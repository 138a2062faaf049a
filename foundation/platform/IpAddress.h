#pragma once
// Telling an address from a host name.
#include <string>

// True when AText is an IPv4 address in dotted form or an IPv6 address, as the
// system's resolver reads them without a look-up; false for names and for any
// other text.
bool IsIpAddressLiteral(const std::string &AText);

// True when the system's look-up (getaddrinfo, gethostbyname) takes AText for
// an IPv4 address rather than a name, in any of the forms it knows: the dotted
// quad, but also fewer groups ("127.1" is 127.0.0.1), octal and hexadecimal
// groups ("010" is 8, "0x7f" is 127), one number for the whole address, and a
// text that goes on after blanks. Such a text reaches another address than the
// one it seems to show unless it is a plain dotted quad.
bool SystemReadsAsIpv4(const std::string &AText);
