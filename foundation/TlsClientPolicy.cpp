/*
 * Gives an OpenSSL context its trusted roots, then tells each connection the one host or address
 * the peer's certificate must carry. The context step alone checks only the chain, so
 * ExpectPeerName has to run before the handshake.
 */
#include "foundation/TlsClientPolicy.h"

#include "foundation/platform/IpAddress.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdlib>

std::string ClientCAFile() {
  const char *file = std::getenv("QUENDREL_CA_FILE");
  return file != nullptr ? file : "";
}

bool ApplyClientTrust(ssl_ctx_st *AContext, std::string *AError) {
  SSL_CTX_set_verify(AContext, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(AContext);
  const std::string caFile = ClientCAFile();
  if (caFile.empty() || SSL_CTX_load_verify_locations(AContext, caFile.c_str(), nullptr) == 1)
    return true;
  // Takes the oldest queued error as the reason and clears the rest, lest a later OpenSSL call on
  // this thread report them.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (AError != nullptr) {
    char text[256] = "unknown error";
    if (code != 0)
      ERR_error_string_n(code, text, sizeof text);
    *AError = text;
  }
  return false;
}

void ExpectPeerName(ssl_st *ASsl, const std::string &AHost) {
  X509_VERIFY_PARAM *param = SSL_get0_param(ASsl);
  // The server name extension carries host names only, so an address returns before it is set.
  if (IsIpAddressLiteral(AHost)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, AHost.c_str());
    return;
  }
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  X509_VERIFY_PARAM_set1_host(param, AHost.c_str(), 0);
  SSL_set_tlsext_host_name(ASsl, AHost.c_str());
}
