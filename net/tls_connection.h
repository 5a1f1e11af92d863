#pragma once
// A connection of the TCP core that runs TLS over its socket through a
// memory BIO pair and hands the decrypted stream to an inner object (for
// control connections: tvs_control_connection, which cuts it into frames).
//
// Until a session is attached, sends are framed and queued as they are; but
// bytes received before a session are never taken as packets (they could
// not have come from a TLS peer): the first such chunk is a TLS failure.
// Every member runs with the core's table mutex held (socket thread for
// on_data, the sender's thread for send); the session adds its own mutex.

#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/control_packet.h"
#include "net/frame_reassembler.h"
#include "net/secret_text.h"
#include "net/tcp_connection_proto.h"
#include "net/tcp_server.h"
#include "net/tls_library.h"
#include "net/tls_session.h"

namespace net {

// Raised once when the TLS layer fails on a connection; the owner treats it
// as the loss of the session.
inline constexpr std::int32_t k_event_tls_failure = 7;
// Raised once when the handshake is complete, before any plaintext of the
// connection is passed on: the peer's certificate as a control packet body
// (1 u32 verification result, 2 text SHA-256 fingerprint, 3 bytes the
// certificate as DER, for net/certificate_identity.h). The owner can
// judge the peer from it even when the connection is gone by the time its
// packets are handled (the socket thread removes a closed connection at once).
inline constexpr std::int32_t k_event_tls_established = 8;

template <typename Inner>
class tls_connection final : public tcp_connection_proto {
 public:
  tls_connection(traffic_record& traffic, const sockaddr_in& remote, tcp_server& core)
      : tcp_connection_proto(traffic, remote, k_kind_outgoing), inner_(cid(), kind(), core), core_(core) {}

  // Kind 2 takes the client role, kind 1 the server role. False when any
  // step fails; the caller then closes the connection.
  bool attach_session(SSL_CTX* context) {
    if (session_ || (kind() != k_kind_outgoing && kind() != k_kind_incoming)) return false;
    session_ = tls_session::create(context, kind() == k_kind_outgoing ? tls_role::client : tls_role::server);
    return session_ != nullptr;
  }

  bool send(std::string_view bytes) override {
    if (!session_) {
      if (bytes.empty()) return tcp_connection_proto::send(bytes);  // the close marker
      const std::string framed = frame_body(bytes);
      return tcp_connection_proto::send(framed);
    }
    if (session_->write_failed()) return false;
    // Empty data is the orderly close: the alert, then the graceful TCP close.
    std::string framed = bytes.empty() ? std::string() : frame_body(bytes);
    if (session_->encrypt_and_queue(framed, ciphertext_sink())) {
      tcp_connection_proto::send_raw(std::string_view());
    }
    // The plain text may be a login with its password: not left in freed memory.
    wipe_text(framed);
    return true;
  }

  // Raw data handed to a TLS connection is framed and encrypted like a packet.
  bool send_raw(std::string_view bytes) override { return send(bytes); }

  void on_data(const char* data, std::size_t length) override {
    if (!session_) {
      if (!plaintext_refused_) {
        plaintext_refused_ = true;
        core_.insert_packet(std::string(), cid(), k_event_tls_failure, kind());
      }
      return;
    }
    if (plaintext_refused_ || session_->read_failed()) return;
    auto result = session_->receive(reinterpret_cast<const std::uint8_t*>(data), length, ciphertext_sink());
    if (!established_reported_ && session_->handshake_complete()) {
      established_reported_ = true;
      const tls_peer_info peer = session_->peer_info();
      control_packet p(0);
      p.add_field(make_field_u32(1, static_cast<std::uint32_t>(peer.verify_result)));
      p.add_field(make_field_bytes(2, peer.fingerprint_sha256));
      p.add_field(make_field_bytes(3, peer.certificate_der));
      core_.insert_packet(p.serialize(), cid(), k_event_tls_established, kind());
    }
    if (!result.plaintext.empty()) inner_.on_data(result.plaintext.data(), result.plaintext.size());
    if (result.failed_now) core_.insert_packet(std::string(), cid(), k_event_tls_failure, kind());
  }

  bool has_session() const { return session_ != nullptr; }
  // The peer's certificate once the handshake is complete.
  std::optional<tls_peer_info> peer_info() const {
    if (!session_ || !session_->handshake_complete()) return std::nullopt;
    return session_->peer_info();
  }
  Inner& inner() { return inner_; }

 private:
  tls_session::ciphertext_sink ciphertext_sink() {
    // Ciphertext is queued for the socket unchanged and in order.
    return [this](std::string_view c) { tcp_connection_proto::send_raw(c); };
  }

  Inner inner_;
  tcp_server& core_;
  std::unique_ptr<tls_session> session_;
  bool plaintext_refused_ = false;
  bool established_reported_ = false;
};

// Gives a connection its TLS session from the process-wide client context.
template <typename Inner>
bool attach_session(tls_connection<Inner>& connection) {
  return connection.attach_session(client_context());
}

}  // namespace net
