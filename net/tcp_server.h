#pragma once
// The TCP core: a connection table polled by the socket thread and a work
// queue dispatched by the work thread.
//
// Threads:
//   SERVER_WORK_THREAD (index 0): on_tick() once a second, then every queued
//     event through dispatch_event(), in queue order.
//   SERVER_SOCKET_THREAD (index 1): connect time-outs, then for every
//     connection (ascending cid) poll, send, receive; on_data() of the
//     connections runs here with the table mutex held.
//   Any thread: the table and queue operations below.
// Lock order: the table mutex may be held while the work-queue mutex is taken,
// never the reverse. Both the table mutex and (in tcp_client) the set mutex
// are recursive: protocol code may call table operations from on_data()
// and connect() from on_connected().
//
// Pacing (docs/architecture.md, "Pacing"): with pacing::fixed each thread sleeps 25 ms
// after each pass. With pacing::wake_up (the default) the pass structure is
// the same, but between passes a thread waits only until work arrives for it
// or its next deadline comes: the work thread on a condition variable
// signalled by insert_packet()/send_close_request(), bounded by the next
// tick; the socket thread in poll() over the connections and a wake-up
// signal written by sends, create_connection(), remove_connection(), a pacing
// change and stop().
//
// Owners call stop() before destroying the core (in their own destructor at
// the latest): the threads call the owner's virtual operations.

#include <poll.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/action_thread.h"
#include "net/details/wake_signal.h"
#include "net/net_event.h"
#include "net/tcp_connection_proto.h"

namespace net {

enum class pacing {
  wake_up,  // wait for work or the next deadline between passes (default)
  fixed,    // a fixed 25 ms sleep after every pass
};

enum class outgoing_connections { refused, allowed };

// Bounds of the work queue, in bytes of event data plus a fixed charge per
// event. While a connection's queued bytes, or the queue's total, are at
// their bound the socket thread does not read that connection (so TCP holds
// the peer up); it reads again once the work thread has drained below. The
// check comes before each read, so a connection may go past its bound by what
// one read turns into. Events of no connection are never held back.
struct queue_limits {
  std::size_t per_connection = 4 * 1024 * 1024;
  std::size_t total = 16 * 1024 * 1024;
};

// The time constants of the connect time-out; tests shorten them.
struct tcp_timing {
  std::int64_t connect_timeout_ms = 20000;       // deadline set by the client factories
  std::int64_t connect_check_period_ms = 2000;   // how often the socket pass checks
};

class tcp_server : public thread_action {
 public:
  static constexpr int k_pass_sleep_ms = 25;
  static constexpr int k_unknown_thread_sleep_ms = 100;
  static constexpr std::int64_t k_tick_period_ms = 1000;
  static constexpr std::size_t k_max_event_data = 20971520;  // 20 MiB
  static constexpr int k_socket_buffer_size = 32768;
  // Wake-up pacing: a connection at end of stream stays readable, so it is
  // left out of the wait and read again after this bound (three reads end it).
  static constexpr int k_end_of_stream_retry_ms = 25;
  // What an event costs the queue besides its data: its entry and allocation.
  static constexpr std::size_t k_event_charge = 128;

  explicit tcp_server(outgoing_connections outgoing = outgoing_connections::allowed,
                      pacing mode = pacing::wake_up);
  // Destroying a core that was not stopped is a usage error: reported with
  // "server is not cleaned up!" (and an assert in debug builds).
  ~tcp_server() override;

  // Any thread but the core's own. Joins both threads, then destroys every
  // connection and empties the queue. A second call only repeats the emptying.
  void stop() override;

  // --- Any thread: connection table (table mutex) ---

  // Registers and starts an outgoing connection. Takes ownership in every
  // case; on failure the connection is destroyed, a line is logged and no
  // event is raised for its cid. `bind_address`: IPv4, network order, 0 = any.
  bool create_connection(std::unique_ptr<tcp_connection_proto> connection,
                         std::uint32_t bind_address = 0);
  // The connection's send() / send_raw(); unknown cid: nothing happens. Empty
  // bytes queue a close marker (graceful close).
  void send_to(cid_t cid, std::string_view bytes);
  void send_raw_to(cid_t cid, std::string_view bytes);
  // Destroys the connection (closing its socket); unknown cid: nothing.
  void remove_connection(cid_t cid);
  // Runs `visit` on the connection under the table mutex; false if unknown.
  bool visit_connection(cid_t cid, const std::function<void(tcp_connection_proto&)>& visit);
  std::size_t connection_count() const;

  // --- Any thread: work queue (work-queue mutex) ---

  // Queues a -1 event for `cid`; the connection itself is removed when the
  // event is handled (tcp_client) or by the owner.
  void send_close_request(cid_t cid, std::int32_t kind);
  // Queues an event; data longer than 20971520 bytes is dropped.
  void insert_packet(std::string data, cid_t cid, std::int32_t code, std::int32_t kind);

  // --- Any thread: pacing, timing, counters ---

  void set_pacing(pacing mode);
  pacing current_pacing() const { return pacing_.load(std::memory_order_relaxed); }
  // Before start() only.
  void set_timing(const tcp_timing& timing);
  const tcp_timing& timing() const { return timing_; }
  // Before start() only.
  void set_queue_limits(const queue_limits& limits);
  const queue_limits& limits() const { return limits_; }
  // Bytes queued and not yet dispatched (the current pass's included), for
  // one connection and in all; whether the socket thread leaves `cid` unread.
  std::size_t queued_bytes(cid_t cid) const;
  std::size_t queued_bytes_total() const;
  bool reading_paused(cid_t cid) const;
  bool outgoing_allowed() const { return outgoing_allowed_; }
  // Passes run so far by the thread with that index (0 work, 1 socket).
  std::uint64_t pass_count(int thread_index) const;

 protected:
  // Work thread.
  virtual void on_tick() = 0;
  virtual void dispatch_event(std::string data, cid_t cid, std::int32_t code, std::int32_t kind) = 0;

  // thread_action
  int action(int thread_index) override;
  void wait_for_work(int thread_index, int ms) override;
  void on_stop_requested() override;

 private:
  friend class tcp_connection_proto;
  using connection_table = std::map<cid_t, std::unique_ptr<tcp_connection_proto>>;

  // Work thread.
  void work_pass();
  void wait_for_events();
  // Queue mutex held.
  void charge_locked(cid_t cid, std::size_t bytes);
  bool paused_locked(cid_t cid) const;
  // Work thread: gives back an event's charge once it is dispatched.
  void release(cid_t cid, std::size_t bytes);
  // Socket thread, table mutex held.
  void socket_pass();
  void check_connect_timeouts(std::int64_t now);
  void service_connection(connection_table::iterator it);
  void close_and_remove(cid_t cid, std::int32_t kind);
  // Socket thread.
  void wait_for_sockets();
  // Table mutex held: a connection's send queue went from empty to non-empty.
  void on_send_queued();
  void wake_socket_thread();

  // Connection table.
  connection_table table_;
  mutable std::recursive_mutex table_mutex_;
  // Work queue.
  std::deque<net_event> queue_;
  mutable std::mutex queue_mutex_;
  // Charges of the events queued or being dispatched (queue mutex).
  std::unordered_map<cid_t, std::size_t> queued_by_cid_;
  std::size_t queued_total_ = 0;
  queue_limits limits_;
  std::condition_variable queue_cv_;  // wake-up pacing: signals the work thread
  // Work thread only.
  std::int64_t next_tick_ms_ = 0;
  // Set at construction.
  const bool outgoing_allowed_;
  tcp_timing timing_;
  // Socket thread only.
  std::int64_t next_connect_check_ms_ = 0;
  std::vector<pollfd> wait_fds_;
  // Any thread.
  details::wake_signal socket_wake_;  // wake-up pacing: signals the socket thread
  std::atomic<pacing> pacing_;
  std::array<std::atomic<std::uint64_t>, 2> passes_{};
  std::atomic<bool> cleaned_up_{false};
};

}  // namespace net
