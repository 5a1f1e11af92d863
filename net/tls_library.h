#pragma once
// Process-wide TLS set-up for control connections: one client context,
// made at control client start and freed at its shut-down.

#include <cstdint>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace net {

// Any thread, once, before any TLS object exists. The library locks itself;
// nothing to install.
void init_tls_library();

// 0 on success, 1 on failure. TLS 1.0 up to the newest version the library
// offers (room servers may speak only 1.0), every cipher but the weak and
// the anonymous ones, strongest first. The peer certificate is verified
// against the system's trust store, but a failed verification does not end
// the handshake: the result and the certificate's fingerprint are handed to
// the owner, who decides trust.
int create_client_context();

// The context made by create_client_context, or null. Network threads: the
// first call reads the system's trust store into it.
SSL_CTX* client_context();

// After every network thread has stopped. The thread ids are accepted for
// symmetry with start-up; the library keeps no per-thread state to clear.
void cleanup_tls_library(const std::vector<std::uint64_t>& thread_ids);

// The cipher list, also used by tests that start their own peers.
inline constexpr const char* client_cipher_list = "ALL:!aNULL:!LOW:!EXP:@STRENGTH:@SECLEVEL=0";

}  // namespace net
