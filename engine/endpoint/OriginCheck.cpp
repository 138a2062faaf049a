/*
 * Decides from the host and origin a request names whether it was meant for this endpoint.
 * CheckOrigin tests the number of Host headers, then on a loopback listener the name itself, then
 * the Origin; the first failure sets the verdict. Host and Origin are both cut up by
 * SplitAuthority and compared through Normalised, so differences in letter case or a left-out
 * default port do not count. Nothing is remembered between requests.
 */
#include "engine/endpoint/OriginCheck.h"

#include "foundation/AsciiText.h"
#include "foundation/ClientText.h"
#include "foundation/Format.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace endpoint {

namespace {

// A Host value or the part of an Origin after "scheme://", split into its host
// (letters lower-cased, brackets of an IPv6 address kept) and its port text
// (empty when none). False when it is not of that form.
bool SplitAuthority(std::string_view AText, std::string &AHost, std::string &APort) {
  std::string_view host = AText, port;
  if (!AText.empty() && AText.front() == '[') {
    const size_t close = AText.find(']');
    if (close == std::string_view::npos)
      return false;
    // "[::1]:7200" gives the host "[::1]" and the port "7200"; anything but a colon behind the
    // bracket is refused.
    host = AText.substr(0, close + 1);
    std::string_view rest = AText.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':')
        return false;
      port = rest.substr(1);
    }
  } else if (const size_t colon = AText.rfind(':'); colon != std::string_view::npos) {
    host = AText.substr(0, colon);
    port = AText.substr(colon + 1);
    // The split is at the last colon, so another one in the host means an IPv6 address without
    // brackets, where the port could not be told apart.
    if (host.find(':') != std::string_view::npos)
      return false;
  }
  // An empty port passes, so "box:" counts the same as "box".
  for (char c : port)
    if (c < '0' || c > '9')
      return false;
  AHost = LowerAscii(host);
  APort = std::string(port);
  return true;
}

// Host and port of an authority, the port filled in from the scheme when left out.
std::string Normalised(const std::string &AHost, const std::string &APort, bool AHttps) {
  std::string port = APort;
  // "0080" becomes "80". The last digit is kept, so "000" becomes "0" and is not mistaken for a
  // port left out.
  while (port.size() > 1 && port.front() == '0')
    port.erase(0, 1);
  if (port.empty())
    port = AHttps ? "443" : "80";
  return AHost + ":" + port;
}

TOriginVerdict Refuse(int AStatus, const std::string &AReason) {
  return TOriginVerdict{AStatus, "[EndPoint] Request refused: " + AReason};
}

} // namespace

bool IsLoopbackAddress(const std::string &AAddress) {
  unsigned char bytes[16];
  if (::inet_pton(AF_INET, AAddress.c_str(), bytes) == 1)
    return bytes[0] == 127;
  if (::inet_pton(AF_INET6, AAddress.c_str(), bytes) == 1) {
    static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(bytes, loopback, 16) == 0 || (std::memcmp(bytes, mapped, 12) == 0 && bytes[12] == 127);
  }
  return false;
}

bool IsLoopbackHost(std::string_view AHostValue) {
  std::string host, port;
  if (!SplitAuthority(TrimBlanks(AHostValue), host, port) || host.empty())
    return false;
  // The brackets come off before the address is read: "[::1]" has 5 characters, of which the
  // middle 3 are passed on.
  if (host.front() == '[')
    return host.back() == ']' && IsLoopbackAddress(host.substr(1, host.size() - 2));
  // A fully qualified name may end in a dot: "localhost." is the same host.
  if (host.back() == '.')
    host.pop_back();
  static const std::string_view under = ".localhost";
  // The suffix includes its dot, so "notlocalhost" does not match, and the name must be longer
  // than the suffix, so a bare ".localhost" does not either.
  if (host == "localhost" ||
      (host.size() > under.size() && host.compare(host.size() - under.size(), under.size(), under) == 0))
    return true;
  return IsLoopbackAddress(host);
}

TOriginVerdict CheckOrigin(const TEndPointRequest &ARequest, bool AHttps, bool ALoopback) {
  if (ARequest.Hosts.size() > 1)
    return Refuse(400, "more than one Host header");
  // Version 11 is HTTP/1.1; an older request may leave the header out and then names no host.
  if (ARequest.Hosts.empty() && ARequest.Version >= 11)
    return Refuse(400, "no Host header");
  // A target in absolute form names the host itself, and a server takes that
  // authority in place of the Host header (RFC 9112, section 3.2.2).
  const bool named = ARequest.AbsoluteTarget || !ARequest.Hosts.empty();
  const std::string hostValue = ARequest.AbsoluteTarget  ? TrimBlanks(ARequest.TargetAuthority)
                                : ARequest.Hosts.empty() ? std::string()
                                                         : TrimBlanks(ARequest.Hosts.front());
  if (ALoopback && named && !IsLoopbackHost(hostValue))
    return Refuse(403, Format("Host %s is not this machine", EscapeForLog(hostValue)));
  // A request without an Origin passes here. One that has an Origin but names no host is refused
  // below, as there is nothing to compare it with.
  if (ARequest.Origins.empty())
    return {};
  const std::string origin = ARequest.Origins.size() == 1 ? TrimBlanks(ARequest.Origins.front()) : "";
  const std::string scheme = AHttps ? "https://" : "http://";
  std::string originHost, originPort, host, port;
  const bool same = ARequest.Origins.size() == 1 && origin.size() > scheme.size() &&
                    EqualsIgnoreCaseAscii(origin.substr(0, scheme.size()), scheme) &&
                    SplitAuthority(std::string_view(origin).substr(scheme.size()), originHost, originPort) &&
                    named && SplitAuthority(hostValue, host, port) &&
                    Normalised(originHost, originPort, AHttps) == Normalised(host, port, AHttps);
  // With several headers origin is empty, so the first one received is quoted instead.
  if (!same)
    return Refuse(403,
                  Format("Origin %s is not this endpoint",
                         EscapeForLog(origin.empty() && !ARequest.Origins.empty() ? ARequest.Origins.front()
                                                                                  : origin)));
  return {};
}

} // namespace endpoint
