#pragma once
// One central server exchange: connect, take part in the key exchange, send
// the lookup or registration, read the reply. Owned by cs_control_client and
// driven from its work thread under its client mutex.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "control/central_endpoint.h"
#include "control/central_protocol.h"
#include "control/name_resolution.h"
#include "net/message_cipher.h"
#include "net/net_event.h"
#include "net/tcp_connection_proto.h"

namespace net {
class tcp_server;
class traffic_record;
}  // namespace net

namespace control {

// Events of the lookup client's own work queue.
inline constexpr std::int32_t k_event_central_data = 1001;      // packet: 0 request id, 1 bytes
// packet 0 reply / 1 lost: 0 id, 1 inner; a loss may carry 2, its reason.
inline constexpr std::int32_t k_event_central_finished = 1002;
// The central server's name resolved (or not): 0 request id, 1 address if any.
inline constexpr std::int32_t k_event_central_resolved = 1003;

// The plain TCP connection of an exchange: every chunk becomes one 1001 event.
class central_server_connection final : public net::tcp_connection_proto {
 public:
  central_server_connection(net::traffic_record& traffic, const sockaddr_in& remote, std::uint32_t request_id,
                            net::tcp_server& core)
      : tcp_connection_proto(traffic, remote), request_id_(request_id), core_(core) {}
  // Socket thread, table mutex held.
  void on_data(const char* data, std::size_t length) override;

 private:
  std::uint32_t request_id_;
  net::tcp_server& core_;
};

class central_request {
 public:
  enum class state { connecting = 0, connected = 1, request_sent = 2, finished = 3 };

  // `resolver` outlives the request and posts its answers into `core`.
  central_request(std::uint32_t request_id, central_host host, const central::client_identity& identity,
                  net::tcp_server& core, net::traffic_record& traffic, std::int64_t connect_timeout_ms,
                  async_resolver& resolver);
  ~central_request();  // requests the close of its connection
  central_request(const central_request&) = delete;
  central_request& operator=(const central_request&) = delete;

  // Starts the exchange with a request packet (103 or 100). False when the
  // packet is of another kind or the connect cannot start. Never waits for
  // a name: a host name is resolved off this thread and its answer comes
  // back as a 1003 event.
  bool start(const net::control_packet& request);

  // Work thread, client mutex held.
  void on_resolved(std::optional<std::uint32_t> address);
  void on_connected(net::cid_t cid);
  void on_closed(net::cid_t cid);
  void on_connect_failed(net::cid_t cid);
  void on_data(net::cid_t cid, const std::string& bytes);

  net::cid_t connection() const { return cid_; }
  state current_state() const { return state_; }
  std::uint16_t next_sequence() const { return sequence_; }
  int reconnects() const { return reconnects_; }

 private:
  bool connect();
  bool connect_to(std::uint32_t address);
  void process_messages();
  void handle_key_offer(const central::message& m);
  void handle_reply(const central::message& m);
  void send_message(std::span<const std::uint8_t> payload);
  void report_result(const net::control_packet& inner);
  void report_loss();
  // Ends the request as refused for an unknown reason.
  void report_unknown_failure();

  std::uint32_t request_id_;
  central_host host_;
  central::client_identity identity_;
  net::tcp_server& core_;
  net::traffic_record& traffic_;
  std::int64_t connect_timeout_ms_;
  async_resolver& resolver_;

  state state_ = state::connecting;
  std::variant<std::monostate, central::lookup_request, central::registration_request> request_;
  std::uint16_t sequence_ = 1;  // continues over reconnects
  net::bytes received_;
  central::session_key key_{};
  net::message_cipher cipher_;
  net::cid_t cid_ = net::k_no_cid;
  int reconnects_ = 0;
  bool resolving_ = false;   // a resolution of the host name is out
  bool unresolved_ = false;  // the host name did not resolve
  bool refused_ = false;     // the last connect was refused
};

}  // namespace control
