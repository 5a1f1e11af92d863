#pragma once
// One connection of the TCP core: the socket wrapper, the send
// queue, the receive buffer and the traffic counters. Protocol classes derive
// from it and implement on_data(); the TLS layer overrides send() and calls
// the base send_raw() non-virtually (tcp_connection_proto::send_raw(...)).
//
// Connections are owned by their core's connection table and deleted only by
// its threads (or its table operations). Every member function runs with the
// owner's table mutex held: on the socket thread during its pass, or inside a
// table operation (send_to, send_raw_to, ...) on the caller's thread.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "net/net_event.h"
#include "net/tcp_socket_in.h"

namespace net {

class tcp_server;
class traffic_record;

class tcp_connection_proto {
 public:
  static constexpr std::size_t k_receive_buffer_size = 32768;   // and bytes read per pass
  static constexpr std::size_t k_max_sent_per_pass = 32768;
  static constexpr std::uint32_t k_counter_flush_threshold = 10240;  // flush when above
  static constexpr std::uint32_t k_empty_reads_tolerated = 2;        // finished on the third
  static constexpr std::int64_t k_default_connect_timeout_ms = 20000;

  // Draws the cid from `traffic`, which must outlive the connection. The
  // connect deadline starts as now + 20000 ms; factories may set another.
  tcp_connection_proto(traffic_record& traffic, const sockaddr_in& remote,
                       std::int32_t kind = k_kind_outgoing);
  // Closes the socket and folds the unflushed byte counts into the record.
  virtual ~tcp_connection_proto();
  tcp_connection_proto(const tcp_connection_proto&) = delete;
  tcp_connection_proto& operator=(const tcp_connection_proto&) = delete;

  // Application data; protocol classes may transform it first. The base
  // behaviour of both: refused (false, bytes dropped) once the close marker
  // has been reached; otherwise a copy is queued and the answer is whether
  // the queue was empty before. Empty bytes queue a close marker.
  virtual bool send(std::string_view bytes);
  // Queues bytes unchanged.
  virtual bool send_raw(std::string_view bytes);

  // Socket thread, table mutex held: each chunk received. It must not remove
  // its own connection from the table; use owner()->send_close_request().
  virtual void on_data(const char* data, std::size_t length) = 0;

  // Moves cid, kind, address, flags, deadline, counters, buffer, send queue,
  // socket and traffic record into `target` and leaves this one empty (cid
  // k_no_cid). Nothing in the console calls it.
  virtual void hand_over(tcp_connection_proto& target);

  cid_t cid() const { return cid_; }
  std::int32_t kind() const { return kind_; }
  const sockaddr_in& remote_address() const { return remote_; }
  bool connected() const { return connected_; }
  bool closing() const { return closing_; }
  std::int64_t connect_deadline() const { return connect_deadline_ms_; }
  void set_connect_deadline(std::int64_t deadline_ms) { connect_deadline_ms_ = deadline_ms; }
  std::size_t queued_entries() const { return send_queue_.size(); }

  // The core that registered the connection (null before create_connection);
  // protocol layers raise their events through it.
  tcp_server* owner() const { return owner_; }
  traffic_record* traffic() const { return traffic_; }

 private:
  friend class tcp_server;
  friend struct tcp_connection_test_access;

  enum class receive_result { nothing, data, end_of_stream, finished };

  // Socket-pass steps (socket thread, table mutex held).
  tcp_socket_in::poll_result poll_for_pass(bool check_connect);
  bool send_queued();  // false: a socket error other than would block
  bool account_sent(std::size_t sent);
  receive_result receive_once();
  bool queue_bytes(std::string_view bytes);
  void flush_counters();

  // Connection state.
  cid_t cid_;
  std::int32_t kind_;
  sockaddr_in remote_;
  bool connected_ = false;
  std::int64_t connect_deadline_ms_;
  traffic_record* traffic_;
  tcp_socket_in socket_;
  std::unique_ptr<char[]> receive_buffer_;
  bool closing_ = false;
  std::deque<std::string> send_queue_;
  std::uint32_t unflushed_received_ = 0;
  std::uint32_t unflushed_sent_ = 0;
  std::uint32_t empty_reads_ = 0;
  // Additions: bytes of the front entry already sent (instead of erasing them),
  // a connect known to have failed (ends through the connect time-out), the owner.
  std::size_t front_offset_ = 0;
  bool connect_failed_ = false;
  tcp_server* owner_ = nullptr;
};

}  // namespace net
