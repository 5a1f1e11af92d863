/*
 * Implements the socket-pass steps of one TCP connection for tcp_server. poll_for_pass() checks
 * readiness and turns a failed connect into silence. send_queued() drains the send queue by a
 * bounded amount per pass, with account_sent() tracking partial writes. receive_once() reads one
 * buffer and hands it to on_data(). send() and send_raw() feed queue_bytes(), which tells the
 * owner when the queue stops being empty. Byte counts gather locally and are folded into the
 * shared traffic record in batches.
 */
#include "net/tcp_connection_proto.h"

#include <cerrno>
#include <utility>

#include "net/clock.h"
#include "net/log.h"
#include "net/tcp_server.h"
#include "net/traffic_record.h"

namespace net {

tcp_connection_proto::tcp_connection_proto(traffic_record& traffic, const sockaddr_in& remote,
                                           std::int32_t kind)
    : cid_(traffic.next_cid()),
      kind_(kind),
      remote_(remote),
      connect_deadline_ms_(now_ms() + k_default_connect_timeout_ms),
      traffic_(&traffic),
      receive_buffer_(new char[k_receive_buffer_size]) {}

tcp_connection_proto::~tcp_connection_proto() {
  socket_.close();
  flush_counters();
}

void tcp_connection_proto::flush_counters() {
  // Null only after hand_over() has moved the record away, so the emptied source flushes nothing.
  if (traffic_ == nullptr) {
    return;
  }
  if (unflushed_received_ != 0) {
    traffic_->add_received(unflushed_received_);
    unflushed_received_ = 0;
  }
  if (unflushed_sent_ != 0) {
    traffic_->add_sent(unflushed_sent_);
    unflushed_sent_ = 0;
  }
}

bool tcp_connection_proto::send(std::string_view bytes) { return queue_bytes(bytes); }

bool tcp_connection_proto::send_raw(std::string_view bytes) { return queue_bytes(bytes); }

bool tcp_connection_proto::queue_bytes(std::string_view bytes) {
  if (closing_) {
    return false;
  }
  const bool was_empty = send_queue_.empty();
  try {
    send_queue_.emplace_back(bytes);
  } catch (const std::bad_alloc&) {
    return false;  // the bytes are dropped
  }
  // The owner is told only when the queue goes from empty to non-empty.
  if (was_empty && owner_ != nullptr) {
    owner_->on_send_queued();
  }
  return was_empty;
}

void tcp_connection_proto::hand_over(tcp_connection_proto& target) {
  target.cid_ = std::exchange(cid_, k_no_cid);
  target.kind_ = kind_;
  target.remote_ = remote_;
  target.connected_ = std::exchange(connected_, false);
  target.connect_deadline_ms_ = connect_deadline_ms_;
  // Flushes the target's own pending counts into its old record before that record is replaced.
  target.flush_counters();
  target.traffic_ = std::exchange(traffic_, nullptr);
  target.socket_ = std::move(socket_);
  target.receive_buffer_ = std::move(receive_buffer_);
  target.closing_ = std::exchange(closing_, false);
  target.send_queue_ = std::move(send_queue_);
  // A moved-from deque is valid but unspecified; clearing makes the source certainly empty.
  send_queue_.clear();
  target.unflushed_received_ = std::exchange(unflushed_received_, 0);
  target.unflushed_sent_ = std::exchange(unflushed_sent_, 0);
  target.empty_reads_ = std::exchange(empty_reads_, 0);
  target.front_offset_ = std::exchange(front_offset_, 0);
  target.connect_failed_ = std::exchange(connect_failed_, false);
  target.owner_ = owner_;
}

tcp_socket_in::poll_result tcp_connection_proto::poll_for_pass(bool check_connect) {
  if (check_connect && connect_failed_) {
    // Refused or failed connect: reported neither readable nor writable, so
    // that it ends like a connect that is never answered, through the
    // connect time-out.
    return {socket_.is_open(), false, false};
  }
  tcp_socket_in::poll_result result = socket_.poll();
  if (check_connect && result.ok && (result.writable || result.readable)) {
    // Linux reports a failed non-blocking connect as writable (and hung up):
    // only a connect without a pending error counts as completed.
    const int error = socket_.take_pending_error();
    if (error != 0) {
      connect_failed_ = true;
      log_line(log_errors, "server: connect() failed=%d for cid %llu", error,
               static_cast<unsigned long long>(cid_));
      return {true, false, false};
    }
  }
  return result;
}

bool tcp_connection_proto::send_queued() {
  std::size_t sent_in_pass = 0;
  do {
    // Must be entered with a non-empty queue, since the first iteration reads front() unchecked.
    const std::string& front = send_queue_.front();
    std::size_t sent = 0;
    if (front.empty()) {
      // Close marker: stop sending, shut down our direction, read for 5 s.
      closing_ = true;
      socket_.begin_graceful_close();
    } else {
      const std::size_t length =
          std::min(front.size() - front_offset_, k_max_sent_per_pass - sent_in_pass);
      const ssize_t n = socket_.send(front.data() + front_offset_, length);
      if (n < 0) {
        // Would-block or interrupted keeps the connection (true) with the queue unchanged; any
        // other error answers false.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      }
      sent = static_cast<std::size_t>(n);
    }
    sent_in_pass += sent;
    // A zero count stops the pass; for the close marker, account_sent() also discards everything
    // queued behind it.
    if (!account_sent(sent)) {
      break;
    }
  } while (sent_in_pass < k_max_sent_per_pass && !send_queue_.empty());
  return true;
}

bool tcp_connection_proto::account_sent(std::size_t sent) {
  if (sent == 0) {
    if (closing_) {
      send_queue_.clear();
      front_offset_ = 0;
    }
    return false;
  }
  unflushed_sent_ += static_cast<std::uint32_t>(sent);
  // Example: 8000 then 4000 bytes reach 12000, above 10240, so 12000 are added to the record and
  // the local count restarts at zero.
  if (unflushed_sent_ > k_counter_flush_threshold) {
    traffic_->add_sent(unflushed_sent_);
    unflushed_sent_ = 0;
  }
  front_offset_ += sent;
  if (front_offset_ >= send_queue_.front().size()) {
    send_queue_.pop_front();
    front_offset_ = 0;
  }
  return !send_queue_.empty();
}

tcp_connection_proto::receive_result tcp_connection_proto::receive_once() {
  const ssize_t n = socket_.receive(receive_buffer_.get(), k_receive_buffer_size);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return receive_result::nothing;
    }
    return receive_result::finished;
  }
  if (n == 0) {
    ++empty_reads_;
    // Zero bytes counts as end of stream twice; the third consecutive empty read reports finished.
    // Any data resets the count.
    return empty_reads_ > k_empty_reads_tolerated ? receive_result::finished
                                                  : receive_result::end_of_stream;
  }
  unflushed_received_ += static_cast<std::uint32_t>(n);
  if (unflushed_received_ > k_counter_flush_threshold) {
    traffic_->add_received(unflushed_received_);
    unflushed_received_ = 0;
  }
  empty_reads_ = 0;
  on_data(receive_buffer_.get(), static_cast<std::size_t>(n));  // last: it may do anything
  return receive_result::data;
}

}  // namespace net
