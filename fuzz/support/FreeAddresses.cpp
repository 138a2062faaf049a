// The endpoint target sees the same addresses on every machine. Before the
// endpoint takes a new address it tries it with a listening socket of its own,
// and whether that bind succeeds follows the machine's addresses and what else
// listens there at that moment, so one input would answer one way here and
// another way on another machine (or beside another run). fuzz_endpoint links
// with --wrap=bind, which sends our libraries' calls here: the loopback and
// wildcard addresses are this machine's and every other address is not; the
// port the target's endpoint is set up with (7200) is taken, as it would be by
// the running endpoint, and every other port is free. A trial socket that gets
// through stays unbound and listens on a port the system picks.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

extern "C" int __wrap_bind(int, const struct sockaddr *AAddress, socklen_t ALength) {
  bool ours = false;
  in_port_t port = 0;
  if (AAddress->sa_family == AF_INET && ALength >= sizeof(sockaddr_in)) {
    sockaddr_in address;
    std::memcpy(&address, AAddress, sizeof address);
    const uint32_t host = ntohl(address.sin_addr.s_addr);
    ours = host == INADDR_ANY || (host >> 24) == 127;
    port = ntohs(address.sin_port);
  } else if (AAddress->sa_family == AF_INET6 && ALength >= sizeof(sockaddr_in6)) {
    sockaddr_in6 address;
    std::memcpy(&address, AAddress, sizeof address);
    ours = IN6_IS_ADDR_UNSPECIFIED(&address.sin6_addr) || IN6_IS_ADDR_LOOPBACK(&address.sin6_addr);
    port = ntohs(address.sin6_port);
  }
  if (!ours) {
    errno = EADDRNOTAVAIL;
    return -1;
  }
  if (port == 7200) {
    errno = EADDRINUSE;
    return -1;
  }
  return 0;
}
