#pragma once
// A raw HTTP/1.1 client for the tests and the benchmarks: it sends exactly the
// bytes a test writes (malformed ones included) and parses what comes back, on a
// connection per request or on one kept alive. Also a helper that runs a shell
// command made by the test and captures its output.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace httptest {

struct TReply {
  int Status = 0;
  std::string Reason;
  std::map<std::string, std::string> Headers; // names lower-cased
  std::string Body;
  std::string Raw;
  std::string Header(const std::string &name) const {
    auto it = Headers.find(name);
    return it == Headers.end() ? std::string() : it->second;
  }
};

// Connects fd to 127.0.0.1:port; closes it and throws when that fails.
inline int ConnectLoopback(int fd, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(fd);
    throw std::runtime_error("connect to port " + std::to_string(port) + " failed");
  }
  return fd;
}

inline int Connect(int port, int timeoutSeconds = 30) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    throw std::runtime_error("socket");
  timeval tv{timeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return ConnectLoopback(fd, port);
}

// A connection whose receive buffer is tiny and that never times out: a client
// that reads nothing of its answers fills it at once, and the server's write of
// a large answer stalls.
inline int ConnectNotReading(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    throw std::runtime_error("socket");
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  return ConnectLoopback(fd, port);
}

inline void SendAll(int fd, const std::string &bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0)
      return; // the server may close early (413); what it answered is still read
    off += static_cast<size_t>(n);
  }
}

inline std::string ReadToClose(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
      break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

inline TReply Parse(const std::string &raw) {
  TReply r;
  r.Raw = raw;
  size_t headEnd = raw.find("\r\n\r\n");
  if (raw.compare(0, 5, "HTTP/") != 0)
    return r;
  size_t lineEnd = raw.find("\r\n");
  std::string status = raw.substr(0, lineEnd);
  size_t sp1 = status.find(' ');
  size_t sp2 = status.find(' ', sp1 + 1);
  r.Status = std::stoi(status.substr(sp1 + 1, 3));
  r.Reason = sp2 == std::string::npos ? std::string() : status.substr(sp2 + 1);
  size_t pos = lineEnd + 2;
  while (headEnd != std::string::npos && pos < headEnd) {
    size_t e = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, e - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (auto &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ')
        ++v;
      r.Headers[name] = line.substr(v);
    }
    pos = e + 2;
  }
  if (headEnd != std::string::npos)
    r.Body = raw.substr(headEnd + 4);
  return r;
}

// The body in the chunked transfer coding, in chunks of pieceSize bytes (the
// last one shorter), ended by the zero-size chunk.
inline std::string Chunked(const std::string &body, size_t pieceSize) {
  std::string out;
  for (size_t off = 0; off < body.size(); off += pieceSize) {
    const std::string piece = body.substr(off, pieceSize);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Sends raw bytes on a new connection and reads the answer until the server closes.
inline TReply Exchange(int port, const std::string &raw) {
  int fd = Connect(port);
  SendAll(fd, raw);
  std::string got = ReadToClose(fd);
  ::close(fd);
  return Parse(got);
}

// The request's bytes; keepAlive leaves out "Connection: close".
inline std::string Request(const std::string &verb, const std::string &target,
                           const std::string *body = nullptr, const std::string &extraHeaders = {},
                           bool keepAlive = false) {
  std::string r = verb + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                  (keepAlive ? "" : "Connection: close\r\n") + extraHeaders;
  if (body)
    r += "Content-Length: " + std::to_string(body->size()) + "\r\n";
  r += "\r\n";
  if (body)
    r += *body;
  return r;
}

inline TReply Send(int port, const std::string &verb, const std::string &target) {
  return Exchange(port, Request(verb, target));
}
inline TReply Send(int port, const std::string &verb, const std::string &target, const std::string &body,
                   const std::string &extraHeaders = {}) {
  return Exchange(port, Request(verb, target, &body, extraHeaders));
}

// One keep-alive connection: each Send writes a request and reads its answer
// (the head and a Content-Length body), and the connection stays open for the
// next. timeoutSeconds 0 waits for ever.
class TConnection {
public:
  explicit TConnection(int port, int timeoutSeconds = 30) : FFd(Connect(port, timeoutSeconds)) {}
  ~TConnection() { ::close(FFd); }
  TConnection(const TConnection &) = delete;
  TConnection &operator=(const TConnection &) = delete;

  // Status 0 when the connection closed before a whole answer came.
  TReply Send(const std::string &verb, const std::string &target, const std::string &body,
              const std::string &extraHeaders = {}) {
    // One write for the whole request: a body held back until the header's
    // acknowledgement would time the client's stack, not the engine.
    SendAll(FFd, Request(verb, target, nullptr,
                         extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n", true) +
                     body);
    size_t headEnd;
    while ((headEnd = FPending.find("\r\n\r\n")) == std::string::npos)
      if (!Receive())
        return {};
    TReply head = Parse(FPending.substr(0, headEnd + 4));
    const std::string length = head.Header("content-length");
    const size_t total = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
    while (FPending.size() < total)
      if (!Receive())
        return {};
    TReply reply = Parse(FPending.substr(0, total));
    FPending.erase(0, total);
    return reply;
  }

private:
  bool Receive() {
    char buf[65536];
    ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
    if (n <= 0)
      return false;
    FPending.append(buf, static_cast<size_t>(n));
    return true;
  }

  int FFd;
  std::string FPending; // received bytes not yet part of an answer
};

// Runs a command line built by the test and returns its standard output.
inline std::string Capture(const std::string &commandLine, int *status = nullptr) {
  std::string out;
  FILE *p = ::popen(commandLine.c_str(), "r");
  if (!p)
    return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  int rc = ::pclose(p);
  if (status)
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

} // namespace httptest
