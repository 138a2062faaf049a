#pragma once
// The guards of the REST endpoint against slow or hostile clients: how large a
// request may be, how long each part of it may take and how many connections
// are served at once. Generous by default; the operator may set some of them in
// the environment.
#include <cstddef>
#include <cstdint>

struct TEndPointLimits {
  size_t MaxHeaderBytes = 64 * 1024; // the whole header section, request line included
  uint64_t MaxBodyBytes = 512ull * 1024 * 1024;
  int IdleTimeoutSeconds = 60; // per request read and per answer write
  // The TLS handshake and a request's whole header section; also the grace of
  // a body before its rate counts.
  int HeaderTimeoutSeconds = 10;
  // The least average rate of a body once its grace is over.
  uint64_t MinBodyBytesPerSecond = 1024;
  // The most a whole body may take: a body must be whole within its grace and
  // the time its length takes at the least rate, or within this when shorter.
  int BodyTimeoutSeconds = 300;
  // Connections served at once. As many again wait for a thread, each at most
  // HeaderTimeoutSeconds and a little more (by then every connection that was
  // still sending its header has been served or cut); beyond, or after that
  // wait, a connection is answered 503.
  int MaxConnections = 128;
  // How long a stop lets the answers being made go out before it cuts every
  // connection still open.
  int StopGraceSeconds = 5;
  // A pool thread without a connection for this long ends.
  int IdleThreadSeconds = 60;

  // The defaults, overridden by QUENDREL_HTTP_MAX_HEADER_BYTES,
  // QUENDREL_HTTP_MAX_BODY_BYTES, QUENDREL_HTTP_IDLE_SECONDS,
  // QUENDREL_HTTP_HEADER_SECONDS, QUENDREL_HTTP_BODY_SECONDS and
  // QUENDREL_HTTP_MAX_CONNECTIONS when they
  // hold positive numbers their fields can hold; any other value is logged and
  // the default kept (foundation/EnvSetting.h).
  static TEndPointLimits FromEnvironment();
};
