// The two passes of the TCP core. Their structure does not depend on the
// pacing mode.

#include <cassert>
#include <exception>
#include <vector>

#include "net/clock.h"
#include "net/log.h"
#include "net/tcp_server.h"

namespace net {

int tcp_server::action(int thread_index) {
  if (thread_index < 0 || thread_index >= static_cast<int>(passes_.size())) {
    return k_unknown_thread_sleep_ms;
  }
  passes_[static_cast<std::size_t>(thread_index)].fetch_add(1, std::memory_order_relaxed);
  // Exceptions end at the thread boundary as log lines.
  try {
    if (thread_index == k_work_thread) {
      work_pass();
    } else {
      socket_pass();
    }
  } catch (const std::exception& e) {
    log_line(log_errors, "server: catch() in %s pass: %s",
             thread_index == k_work_thread ? "work" : "socket", e.what());
  } catch (...) {
    log_line(log_errors, "server: catch() in %s pass",
             thread_index == k_work_thread ? "work" : "socket");
  }
  return k_pass_sleep_ms;
}

// ---------------------------------------------------------------------------
// Work thread.

void tcp_server::work_pass() {
  assert(on_thread(k_work_thread));
  const std::int64_t now = now_ms();
  if (now > next_tick_ms_) {
    next_tick_ms_ = now + k_tick_period_ms;
    on_tick();
  }
  // Events queued while this pass dispatches wait for the next pass.
  std::deque<net_event> events;
  {
    std::lock_guard lock(queue_mutex_);
    if (!queue_.empty()) {
      events.swap(queue_);
    }
  }
  for (net_event& event : events) {
    // Given back once dispatched: until then the bytes are held.
    const std::size_t charge = event.data.size() + k_event_charge;
    try {
      dispatch_event(std::move(event.data), event.cid, event.code, event.kind);
    } catch (const std::exception& e) {
      log_line(log_errors, "server: catch() in dispatch_event(): %s", e.what());
    } catch (...) {
      log_line(log_errors, "server: catch() in dispatch_event()");
    }
    release(event.cid, charge);
  }
}

// ---------------------------------------------------------------------------
// Socket thread. The table mutex is held for the whole pass.

void tcp_server::socket_pass() {
  assert(on_thread(k_socket_thread));
  std::lock_guard lock(table_mutex_);
  const std::int64_t now = now_ms();
  if (outgoing_allowed_ && now > next_connect_check_ms_) {
    next_connect_check_ms_ = now + timing_.connect_check_period_ms;
    check_connect_timeouts(now);
  }
  // Ascending cid. Look the next entry up by key: on_data() may change the table.
  for (auto it = table_.begin(); it != table_.end();) {
    const cid_t cid = it->first;
    service_connection(it);
    it = table_.upper_bound(cid);
  }
}

void tcp_server::check_connect_timeouts(std::int64_t now) {
  std::vector<std::pair<cid_t, std::int32_t>> expired;
  for (const auto& [cid, connection] : table_) {
    if (connection->kind_ == k_kind_outgoing && !connection->connected_ &&
        connection->connect_deadline_ms_ < now) {
      expired.emplace_back(cid, connection->kind_);
    }
  }
  for (const auto& [cid, kind] : expired) {
    close_and_remove(cid, kind);
  }
}

void tcp_server::service_connection(connection_table::iterator it) {
  tcp_connection_proto& connection = *it->second;
  const cid_t cid = it->first;
  const std::int32_t kind = connection.kind_;
  const bool connect_pending = outgoing_allowed_ && kind == k_kind_outgoing && !connection.connected_;

  const bool failed_before = connection.connect_failed_;
  const tcp_socket_in::poll_result ready = connection.poll_for_pass(connect_pending);
  if (connect_pending && !failed_before && connection.connect_failed_) {
    insert_packet({}, cid, k_event_connect_failed, kind);
  }
  if (!ready.ok) {
    close_and_remove(cid, kind);
    return;
  }
  if (ready.writable) {
    if (connect_pending) {
      connection.connected_ = true;
      insert_packet({}, cid, k_event_connected, kind);
    }
    if (!connection.send_queue_.empty() && !connection.send_queued()) {
      close_and_remove(cid, kind);
      return;
    }
  }
  // A connection whose queued events are at their bound is left unread
  // until the work thread has drained them: TCP then holds the peer up.
  if (ready.readable && !reading_paused(cid)) {
    // receive_once() calls on_data() last and reports before touching the
    // connection again, so a finished result is safe to act on.
    if (connection.receive_once() == tcp_connection_proto::receive_result::finished) {
      close_and_remove(cid, kind);
    }
  }
}

void tcp_server::close_and_remove(cid_t cid, std::int32_t kind) {
  send_close_request(cid, kind);
  const auto it = table_.find(cid);
  if (it == table_.end()) {
    return;
  }
  std::unique_ptr<tcp_connection_proto> connection = std::move(it->second);
  table_.erase(it);
  try {
    connection.reset();
  } catch (...) {
    log_line(log_errors, "server: catch() in deleting connection %llu",
             static_cast<unsigned long long>(cid));
  }
}

}  // namespace net
