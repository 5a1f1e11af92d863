/*
 * Parses a DER certificate with OpenSSL and asks the library whether it names the peer: by IP
 * address first, and by host name only when the address does not match.
 */
#include "net/certificate_identity.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace net {

bool certificate_names_peer(std::string_view der, const std::string& ip, const std::string& host_name) {
  if (der.empty()) return false;
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  if (cert == nullptr) {
    ERR_clear_error();
    return false;
  }
  bool named = !ip.empty() && X509_check_ip_asc(cert, ip.c_str(), 0) == 1;
  if (!named && !host_name.empty()) {
    const unsigned int flags = X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT;
    named = X509_check_host(cert, host_name.c_str(), host_name.size(), flags, nullptr) == 1;
  }
  X509_free(cert);
  // Clears this thread's OpenSSL error queue, so a failed parse or check leaves no stale entries
  // for later library calls on the same thread.
  ERR_clear_error();
  return named;
}

}  // namespace net
