#pragma once
// How the REST endpoint lets a connection go that it will not serve: the busy
// answer to connections beyond what it can take (through TLS on an HTTPS
// endpoint, so that the client reads a 503 and not a broken handshake), and the
// lingering close after an answer given before the request's body was read.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstddef>
#include <memory>

// Answers busy connections on a thread of its own, all at once and without
// blocking: over TLS each gets the handshake, the 503 and the close within a
// deadline. Beyond AMaxAtOnce answers under way a connection is closed unanswered.
class TBusyAnswerer {
public:
  // ATls: the listener's context (kept by the caller for the answerer's life),
  // or null for plain HTTP.
  TBusyAnswerer(boost::asio::ssl::context *ATls, std::chrono::steady_clock::duration ADeadline,
                size_t AMaxAtOnce);
  // Ends every answer under way.
  ~TBusyAnswerer();
  TBusyAnswerer(const TBusyAnswerer &) = delete;
  TBusyAnswerer &operator=(const TBusyAnswerer &) = delete;

  // Takes the connection over.
  void Answer(boost::asio::ip::tcp::socket &ASocket);

private:
  struct TImpl;
  std::shared_ptr<TImpl> FImpl;
};

// After an answer given without reading the request's body: ends the sending
// side, then reads and drops what the client still sends for a short while, so
// that the close does not reset the connection (and lose the answer) while the
// body is still arriving. The caller closes the socket afterwards.
void LingerBeforeClose(int AFd);
