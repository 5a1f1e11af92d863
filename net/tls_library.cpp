#include "net/tls_library.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <mutex>

namespace net {
namespace {

std::atomic<SSL_CTX*> g_client_context{nullptr};
// The context whose trust store has been read. Reading the system's bundle
// parses every certificate in it (tens of milliseconds), so it waits for the
// first handshake on a network thread instead of the control client's start,
// which runs on the console's GUI thread before its first window paints.
std::atomic<SSL_CTX*> g_trusted{nullptr};
std::mutex g_trust_lock;

}  // namespace

void init_tls_library() {
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

int create_client_context() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return 1;
  // The library's default security level refuses TLS 1.0's signature
  // algorithms; level 0 in the cipher list lowers it, "!aNULL" keeps
  // anonymous suites out at that level.
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION) != 1 ||
      SSL_CTX_set_cipher_list(ctx, client_cipher_list) != 1) {
    SSL_CTX_free(ctx);
    return 1;
  }
  SSL_CTX_set_options(ctx, SSL_OP_ALL);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  g_trusted.store(nullptr);
  SSL_CTX* previous = g_client_context.exchange(ctx);
  if (previous) SSL_CTX_free(previous);
  return 0;
}

SSL_CTX* client_context() {
  SSL_CTX* ctx = g_client_context.load();
  if (ctx != nullptr && g_trusted.load(std::memory_order_acquire) != ctx) {
    std::lock_guard lock(g_trust_lock);
    if (g_trusted.load() != ctx) {
      SSL_CTX_set_default_verify_paths(ctx);
      g_trusted.store(ctx, std::memory_order_release);
    }
  }
  return ctx;
}

void cleanup_tls_library(const std::vector<std::uint64_t>& /*thread_ids*/) {
  SSL_CTX* ctx = g_client_context.exchange(nullptr);
  g_trusted.store(nullptr);
  if (ctx) SSL_CTX_free(ctx);
  ERR_clear_error();
}

}  // namespace net
