#pragma once
// The trust every TLS client of the two programs uses (the engine's senders, the
// manager's REST client): the peer must present a certificate the system's
// store, or the file named by $QUENDREL_CA_FILE, vouches for, issued to the host
// or address that was asked for.
#include <string>

struct ssl_ctx_st;
struct ssl_st;

// Turns peer verification on and loads the system store and $QUENDREL_CA_FILE.
// A CA file that cannot be loaded only trusts less: false, with OpenSSL's
// reason in AError, and the context still trusts the system store.
bool ApplyClientTrust(ssl_ctx_st *AContext, std::string *AError = nullptr);

// $QUENDREL_CA_FILE, or empty when unset.
std::string ClientCAFile();

// Names the peer one connection expects: an IPv4 or IPv6 literal is checked
// against the certificate's addresses; any other host against its names (a
// wildcard stands for a whole label only) and sent as the server name.
void ExpectPeerName(ssl_st *ASsl, const std::string &AHost);
