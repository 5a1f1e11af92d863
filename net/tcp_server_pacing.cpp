// Waiting between passes (docs/architecture.md, "Pacing"). With pacing::fixed a thread
// sleeps the 25 ms its pass answered. With pacing::wake_up it waits until
// work arrives for it or its next deadline, whichever comes first:
//   work thread:   a queued event (condition variable), the next tick, stop;
//   socket thread: a readable socket (unless its queued events are at their
//                  bound), a writable socket that has something to send or a
//                  connect to complete, the wake-up signal (a send, a new
//                  connection, the work thread draining a full queue, stop),
//                  the connect time-out check while a connect is pending,
//                  the nearest graceful-close deadline.
// The regular pass follows either way; the wait only decides when.

#include <algorithm>
#include <cassert>
#include <chrono>
#include <limits>

#include "net/clock.h"
#include "net/tcp_server.h"

namespace net {

void tcp_server::wait_for_work(int thread_index, int ms) {
  if (pacing_.load(std::memory_order_relaxed) == pacing::fixed) {
    sleep_ms(ms);
  } else if (thread_index == k_work_thread) {
    wait_for_events();
  } else if (thread_index == k_socket_thread) {
    wait_for_sockets();
  } else {
    sleep_ms(ms);
  }
}

void tcp_server::set_pacing(pacing mode) {
  if (mode == pacing::wake_up && socket_wake_.handle() < 0) {
    return;
  }
  pacing_.store(mode);
  // Let a thread that waits under the old mode re-read it (unconditionally:
  // wake_socket_thread() only signals in the new mode).
  { std::lock_guard lock(queue_mutex_); }
  queue_cv_.notify_all();
  socket_wake_.signal();
}

void tcp_server::on_stop_requested() {
  { std::lock_guard lock(queue_mutex_); }  // orders the stop flag before the waiter's check
  queue_cv_.notify_all();
  socket_wake_.signal();
}

void tcp_server::wake_socket_thread() {
  if (pacing_.load(std::memory_order_relaxed) == pacing::wake_up) {
    socket_wake_.signal();
  }
}

void tcp_server::on_send_queued() {
  // The socket thread itself (on_data answering) re-reads the queues before
  // it waits; everyone else must wake it.
  if (!on_thread(k_socket_thread)) {
    wake_socket_thread();
  }
}

// ---------------------------------------------------------------------------
// Work thread.

void tcp_server::wait_for_events() {
  assert(on_thread(k_work_thread));
  std::unique_lock lock(queue_mutex_);
  while (!stop_requested() && queue_.empty() &&
         pacing_.load(std::memory_order_relaxed) == pacing::wake_up) {
    // The tick is due once now is *later than* the next tick time. Bounded by
    // the tick period, so a wall clock set back does not stall the ticks.
    const std::int64_t remaining = std::min(next_tick_ms_ + 1 - now_ms(), k_tick_period_ms + 1);
    if (remaining <= 0) {
      return;
    }
    queue_cv_.wait_for(lock, std::chrono::milliseconds(remaining));
  }
}

// ---------------------------------------------------------------------------
// Socket thread.

void tcp_server::wait_for_sockets() {
  assert(on_thread(k_socket_thread));
  constexpr std::int64_t k_never = std::numeric_limits<std::int64_t>::max();
  const std::int64_t now = now_ms();
  std::int64_t wake_at = k_never;
  wait_fds_.clear();
  wait_fds_.push_back(pollfd{socket_wake_.handle(), POLLIN, 0});
  {
    std::lock_guard lock(table_mutex_);
    std::lock_guard queue_lock(queue_mutex_);  // the table mutex first, as everywhere
    bool connect_pending = false;
    for (const auto& [cid, connection] : table_) {
      const tcp_connection_proto& c = *connection;
      if (!c.socket_.is_open()) {
        continue;
      }
      const bool pending = outgoing_allowed_ && c.kind_ == k_kind_outgoing && !c.connected_;
      connect_pending = connect_pending || pending;
      if (pending && c.connect_failed_) {
        continue;  // a failed connect reports errors for ever; the time-out ends it
      }
      // Not read while its queued events are at their bound (the work
      // thread signals when it drains them): waiting for it to be readable
      // would only spin.
      const bool paused = paused_locked(cid);
      if (c.empty_reads_ > 0 && !paused) {
        // At end of stream the socket stays readable: read it again after a
        // short bound instead of spinning on it.
        wake_at = std::min(wake_at, now + k_end_of_stream_retry_ms);
        continue;
      }
      short events = paused ? 0 : POLLIN;
      if (c.socket_.close_deadline() != 0) {
        // Read-only until the deadline (seconds) has passed.
        wake_at = std::min(wake_at, (c.socket_.close_deadline() + 1) * 1000);
      } else if (pending || !c.send_queue_.empty()) {
        events |= POLLOUT;
      }
      if (events != 0) {
        wait_fds_.push_back(pollfd{c.socket_.handle(), events, 0});
      }
    }
    if (connect_pending) {
      wake_at = std::min(wake_at, next_connect_check_ms_ + 1);
    }
  }
  if (stop_requested() || pacing_.load(std::memory_order_relaxed) != pacing::wake_up) {
    return;
  }
  // Deadlines come from the wall clock; a bound keeps a clock set back from
  // stretching them.
  constexpr std::int64_t k_longest_deadline_wait_ms = 2000;
  int timeout = -1;
  if (wake_at != k_never) {
    timeout = static_cast<int>(std::clamp<std::int64_t>(wake_at - now, 0, k_longest_deadline_wait_ms));
  }
  const int ready = ::poll(wait_fds_.data(), wait_fds_.size(), timeout);
  if (ready > 0 && (wait_fds_.front().revents & POLLIN) != 0) {
    socket_wake_.clear();
  }
}

}  // namespace net
