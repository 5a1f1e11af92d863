#pragma once
// One TLS session run over an in-memory BIO pair: ciphertext enters and
// leaves through the network side, so the socket stays with the TCP core's
// socket thread. The TLS connection class glues this to a TCP connection;
// tests and the provider simulator drive it directly.
//
// Any thread; every round of TLS work takes the session's own mutex. Callers
// of the TCP core hold its table mutex around both directions, so the lock
// order is table mutex, then this one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace net {

enum class tls_role { client, server };

struct tls_peer_info {
  std::string fingerprint_sha256;  // 64 upper-case hex digits; empty without a certificate
  long verify_result = -1;         // the library's verification result, 0 = trusted chain
  std::string protocol;            // "TLSv1", "TLSv1.3", ...
  std::string certificate_der;     // the peer's certificate, for the name check
};

class tls_session {
 public:
  // Receives ciphertext for the socket, in order.
  using ciphertext_sink = std::function<void(std::string_view)>;

  static constexpr std::size_t bio_pair_size = 524288;
  static constexpr std::size_t max_write_chunk = 524288;
  static constexpr std::size_t send_drain_chunk = 589824;
  static constexpr std::size_t receive_read_chunk = 36864;
  static constexpr std::size_t receive_drain_chunk = 4096;

  // Null when any step of the set-up fails.
  static std::unique_ptr<tls_session> create(SSL_CTX* context, tls_role role);
  ~tls_session();
  tls_session(const tls_session&) = delete;
  tls_session& operator=(const tls_session&) = delete;

  // Encrypts `data` (already framed by the caller) and hands the ciphertext
  // to `out`. While the handshake runs the data waits as pending plaintext.
  // Empty data is the orderly close: the close alert goes out and the
  // write-failure flag is set. Answers true when the caller must now queue
  // the TCP close marker (the write-failure flag is set).
  bool encrypt_and_queue(std::string_view data, const ciphertext_sink& out);

  struct receive_result {
    std::string plaintext;
    bool failed_now = false;  // the read-failure flag was set by this call
  };
  // Feeds ciphertext from the socket. Handshake records the session answers
  // with go to `out`; once the handshake is seen complete, pending plaintext
  // is sent. A completed handshake without a peer certificate is a failure.
  receive_result receive(const std::uint8_t* data, std::size_t length, const ciphertext_sink& out);

  bool read_failed() const;
  bool write_failed() const;
  bool handshake_complete() const;
  // Valid once handshake_complete() is true.
  tls_peer_info peer_info() const;

 private:
  tls_session() = default;
  bool close_locked(const ciphertext_sink& out);
  bool drain_network_locked(std::size_t chunk, const ciphertext_sink& out);
  void note_handshake_locked();

  mutable std::mutex mutex_;
  SSL* ssl_ = nullptr;
  BIO* ssl_bio_ = nullptr;      // filter over the session
  BIO* network_bio_ = nullptr;  // where ciphertext enters and leaves
  tls_role role_ = tls_role::client;
  bool read_failed_ = false;
  bool write_failed_ = false;
  bool handshake_seen_ = false;
  std::string pending_plaintext_;
  tls_peer_info peer_;
};

}  // namespace net
