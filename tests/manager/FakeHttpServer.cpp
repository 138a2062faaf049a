/*
 * Serves canned HTTP answers on a loopback port from a background thread, and offers a second
 * listener that accepts without replying. The constructor has the socket, TLS context and stop
 * pipe ready before it starts the thread, which then loops over poll, accept and Handle. Handle
 * reads one request, gets the answer from the handler, stores the request and sends. The stored
 * list is the state shared with the test's thread, so both sides take the lock for it.
 */
#include "FakeHttpServer.h"

#include "TestSupport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

std::string TFakeRequest::Header(const std::string &name) const {
  for (const auto &[key, value] : Headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0)
      return value;
  return std::string();
}

// Tells a missing header from one with an empty value, which Header cannot do.
bool TFakeRequest::HasHeader(const std::string &name) const {
  for (const auto &header : Headers)
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
      return true;
  return false;
}

TFakeHttpServer::TFakeHttpServer(THandler handler, const TFakeTls *tls) : FHandler(std::move(handler)) {
  if (tls) {
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, tls->CertFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, tls->KeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("fake server: cannot load the certificate");
    if (tls->Tls11Only) {
      // Current OpenSSL releases allow TLS 1.1 only at security level 0. Without this the server's
      // own side would fail the handshake, and a test could not tell that from the client's
      // refusal.
      SSL_CTX_set_security_level(ctx, 0);
      SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
      SSL_CTX_set_min_proto_version(ctx, TLS1_1_VERSION);
      SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
    }
    FContext = ctx;
  }
  // The system picks a free port, so parallel tests never meet.
  const auto listener = testsupport::ListenOnLoopback();
  FListen = listener.Fd;
  FPort = listener.Port;
  if (pipe(FStop) != 0)
    throw std::runtime_error("fake server: pipe");
  // Started last, because Serve reads the descriptors and the context without a lock.
  FThread = std::thread([this] { Serve(); });
}

TFakeHttpServer::~TFakeHttpServer() {
  // One byte makes the pipe readable and wakes the poll in Serve. The descriptors are closed only
  // after the join, since the thread uses them until it returns.
  char c = 'x';
  (void)!write(FStop[1], &c, 1);
  if (FThread.joinable())
    FThread.join();
  close(FListen);
  close(FStop[0]);
  close(FStop[1]);
  if (FContext)
    SSL_CTX_free(static_cast<SSL_CTX *>(FContext));
}

std::vector<TFakeRequest> TFakeHttpServer::Requests() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRequests;
}

void TFakeHttpServer::Serve() {
  while (true) {
    pollfd fds[2] = {{FListen, POLLIN, 0}, {FStop[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0)
      continue;
    // Checked before the listener, so a stop wins over clients still waiting.
    if (fds[1].revents)
      return;
    int fd = accept(FListen, nullptr, nullptr);
    if (fd < 0)
      continue;
    // A read or write that gets nowhere for five seconds fails, so a client that goes quiet cannot
    // block this thread, and with it the destructor's join, for good.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    Handle(fd);
    close(fd);
  }
}

void TFakeHttpServer::Handle(int fd) {
  SSL *ssl = nullptr;
  if (FContext) {
    ssl = SSL_new(static_cast<SSL_CTX *>(FContext));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      // The error queue belongs to the thread, so leftovers would confuse later TLS calls here.
      ERR_clear_error();
      SSL_free(ssl);
      return;
    }
  }
  auto receive = [&](char *buffer, int size) -> int {
    return ssl ? SSL_read(ssl, buffer, size)
               : static_cast<int>(recv(fd, buffer, static_cast<size_t>(size), 0));
  };
  auto sendAll = [&](const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
      // Either call may take only part of the data, hence the loop. On plain TCP, MSG_NOSIGNAL
      // turns a vanished client into an error return instead of a SIGPIPE.
      int n = ssl ? SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done))
                  : static_cast<int>(send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL));
      if (n <= 0)
        return;
      done += static_cast<size_t>(n);
    }
  };

  std::string raw;
  char buffer[4096];
  size_t headerEnd = std::string::npos;
  // Searches all the bytes so far, so a blank line split between two reads is still found.
  while ((headerEnd = raw.find("\r\n\r\n")) == std::string::npos) {
    int n = receive(buffer, sizeof buffer);
    if (n <= 0)
      break;
    raw.append(buffer, static_cast<size_t>(n));
  }
  if (headerEnd != std::string::npos) {
    TFakeRequest request;
    std::string head = raw.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4:
    // "/a".
    size_t s1 = requestLine.find(' '), s2 = requestLine.rfind(' ');
    request.Method = requestLine.substr(0, s1);
    request.Target = requestLine.substr(s1 + 1, s2 - s1 - 1);
    request.Version = requestLine.substr(s2 + 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t eol = head.find("\r\n", pos);
      if (eol == std::string::npos)
        eol = head.size();
      std::string line = head.substr(pos, eol - pos);
      size_t colon = line.find(':');
      // A line without a colon is kept as a name with an empty value.
      std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.Headers.emplace_back(line.substr(0, colon), value);
      pos = eol + 2;
    }
    size_t length = 0;
    if (request.HasHeader("Content-Length"))
      length = std::stoul(request.Header("Content-Length"));
    // The last read may have brought the start of the body along; the loop fetches only the rest.
    request.Body = raw.substr(headerEnd + 4);
    while (request.Body.size() < length) {
      int n = receive(buffer, sizeof buffer);
      if (n <= 0)
        break;
      request.Body.append(buffer, static_cast<size_t>(n));
    }
    // Called without the lock, so a handler may itself call Requests. With no handler the default
    // 200 answer goes out.
    TFakeResponse response = FHandler ? FHandler(request) : TFakeResponse{};
    {
      std::lock_guard<std::mutex> guard(FLock);
      // Stored before sending, so a client that has its answer can already find the request in
      // Requests.
      FRequests.push_back(request);
    }
    sendAll("HTTP/1.1 " + std::to_string(response.Status) + " " + response.Reason + "\r\nContent-Type: " +
            response.ContentType + "\r\nContent-Length: " + std::to_string(response.Body.size()) +
            "\r\nConnection: close\r\n\r\n" + response.Body);
  }
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
}

TSilentListener::TSilentListener() {
  const auto listener = testsupport::ListenOnLoopback();
  FListen = listener.Fd;
  FPort = listener.Port;
}

TSilentListener::~TSilentListener() { close(FListen); }

bool TSilentListener::ClientClosedWithin(int milliseconds) {
  pollfd waiting{FListen, POLLIN, 0};
  if (poll(&waiting, 1, milliseconds) != 1)
    return false;
  // The client may have sent and closed long before this; its bytes wait in the socket until read.
  const int fd = accept(FListen, nullptr, nullptr);
  if (fd < 0)
    return false;
  size_t received = 0;
  bool closed = false;
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, milliseconds) != 1)
      break;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      closed = true; // end of stream, or reset
      break;
    }
    received += static_cast<size_t>(n);
  }
  close(fd);
  // A client that connects and closes without sending a byte gives false.
  return closed && received > 0;
}
