#pragma once
// Whether a request is the operator's own, read from its header section before
// anything else: a page of another site in the operator's browser can send
// requests to the endpoint (a form or a fetch without a preflight) and, through
// DNS rebinding, even read the answers. Such a request names the other site in
// its Origin header, or a host name that is not this machine in its Host header;
// curl, the manager and the endpoint's own pages do neither.
#include "engine/endpoint/EndPointRequest.h"

#include <string>
#include <string_view>

namespace endpoint {

// The refusal of a request: Status 0 lets it through, else 400 or 403 with the
// reason for the status line and the log (client text in it escaped and cut).
struct TOriginVerdict {
  int Status = 0;
  std::string Reason;
};

// AHttps: the endpoint speaks HTTPS. ALoopback: it listens on a loopback
// address, so only a loopback name or address may stand in the Host header.
// An HTTP/1.1 request needs exactly one Host header; a target in absolute form
// names the host in its place. An Origin header, when sent, must name the
// scheme, host and port the request was sent to.
TOriginVerdict CheckOrigin(const TEndPointRequest &ARequest, bool AHttps, bool ALoopback);

// "localhost", a name under ".localhost", an address in 127.0.0.0/8 or ::1, in
// a Host value with or without its port ("[::1]:7200").
bool IsLoopbackHost(std::string_view AHostValue);

// An address text (IPv4 or IPv6) of the loopback interface.
bool IsLoopbackAddress(const std::string &AAddress);

} // namespace endpoint
