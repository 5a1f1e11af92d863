/*
 * Implements the TCP core's connection table and work queue. create_connection() builds a
 * non-blocking outgoing socket, starts the connect and registers the connection under the table
 * mutex. From then on, send_to(), visit_connection() and remove_connection() reach it by cid.
 * Events enter the queue through insert_packet() and send_close_request() under the queue mutex,
 * each charged to its cid and the total. paused_locked() compares those charges with the limits,
 * and release() wakes the socket thread when a charge drops back under a limit. stop() must run
 * before destruction and empties both structures.
 */
#include "net/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "net/log.h"
#include "net/socket_helpers.h"

namespace net {

tcp_server::tcp_server(outgoing_connections outgoing, pacing mode)
    : outgoing_allowed_(outgoing == outgoing_connections::allowed), pacing_(mode) {
  // Without a wake-up descriptor, pacing is forced to fixed, whatever mode was asked for.
  if (socket_wake_.handle() < 0) {
    log_line(log_errors, "server: no wake-up descriptor, falling back to fixed pacing");
    pacing_.store(pacing::fixed);
  }
}

tcp_server::~tcp_server() {
  if (!cleaned_up_.load()) {
    log_line(log_errors, "server is not cleaned up!");
    std::fprintf(stderr, "holvane/net: server is not cleaned up! (tcp_server destroyed without stop())\n");
    assert(!"server is not cleaned up!: call stop() before destroying a TCP core");
    // Release builds carry on: join the threads and free the connections.
    tcp_server::stop();
  }
  log_line(log_threads, "TCP server core stopped");
}

void tcp_server::stop() {
  thread_action::stop();
  {
    std::lock_guard lock(table_mutex_);
    for (auto& [cid, connection] : table_) {
      // Each destructor is guarded so one throwing connection does not leave the rest undeleted.
      try {
        connection.reset();
      } catch (...) {
        log_line(log_errors, "server: catch() in ~tcp_server() / delete tcp object %p",
                 static_cast<void*>(connection.get()));
      }
    }
    table_.clear();
  }
  {
    std::lock_guard lock(queue_mutex_);
    queue_.clear();
    queued_by_cid_.clear();
    queued_total_ = 0;
  }
  cleaned_up_.store(true);
}

bool tcp_server::create_connection(std::unique_ptr<tcp_connection_proto> connection,
                                   std::uint32_t bind_address) {
  if (!connection) {
    return false;
  }
  // Only outgoing connections are made, and only by a core constructed with
  // outgoing_connections::allowed.
  if (connection->kind() != k_kind_outgoing || !outgoing_allowed_) {
    return false;
  }
  const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) {
    log_line(log_errors, "server: unable to create socket in tcp_out_server::create_connection()");
    return false;
  }
  // Wrapped at once, so every failure return below destroys the connection with its socket and
  // closes the handle.
  connection->socket_ = tcp_socket_in(handle);  // from here on, destroying closes it
  const int buffer_size = k_socket_buffer_size;
  ::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &buffer_size, sizeof buffer_size);
  ::setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &buffer_size, sizeof buffer_size);
  // Control traffic is small messages that wait for an answer (key answer then
  // request, handshake end then hello): Nagle would hold the second write
  // until the peer's delayed acknowledgement, 40 ms on Linux.
  const int one = 1;
  ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // Zero means no local address: the kernel picks the interface.
  if (bind_address != 0) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = bind_address;
    local.sin_port = 0;
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      log_line(log_errors,
               "server: unable to bind to specified interface in tcp_out_server::create_connection()");
      return false;
    }
  }
  // Non-blocking before connect(), so connect() returns at once with EINPROGRESS and completion is
  // seen later by the socket pass.
  const int flags = ::fcntl(handle, F_GETFL, 0);
  if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) {
    log_line(log_errors,
             "server: unable to set non-blocking mode in tcp_out_server::create_connection()");
    return false;
  }
  const sockaddr_in& remote = connection->remote_address();
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0 &&
      errno != EINPROGRESS && errno != EINTR) {
    log_line(log_errors, "server: cannot connect()=%d in tcp_out_server::create_connection()",
             errno);
    return false;
  }

  const cid_t cid = connection->cid();
  try {
    std::lock_guard lock(table_mutex_);
    // owner_ is set under the table mutex, before the connection is visible to the socket thread.
    connection->owner_ = this;
    table_.emplace(cid, std::move(connection));
  } catch (...) {
    log_line(log_errors,
             "server: catch() in inserting connection in tcp_out_server::create_connection()");
    return false;
  }
  log_line(log_connections, "Server: new connection to %s:%d registered with cid %s",
           address_text(remote.sin_addr.s_addr).c_str(), ntohs(remote.sin_port),
           std::to_string(cid).c_str());
  // Wakes the socket thread so the new socket joins its next poll.
  wake_socket_thread();
  return true;
}

void tcp_server::send_to(cid_t cid, std::string_view bytes) {
  std::lock_guard lock(table_mutex_);
  if (const auto it = table_.find(cid); it != table_.end()) {
    // Unknown cids are ignored; send() runs under the table mutex, as the connection's members
    // expect.
    it->second->send(bytes);
  }
}

void tcp_server::send_raw_to(cid_t cid, std::string_view bytes) {
  std::lock_guard lock(table_mutex_);
  if (const auto it = table_.find(cid); it != table_.end()) {
    it->second->send_raw(bytes);
  }
}

void tcp_server::remove_connection(cid_t cid) {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(cid);
  if (it == table_.end()) {
    return;
  }
  // Destroy after unlinking, so a destructor that calls back finds a
  // consistent table.
  std::unique_ptr<tcp_connection_proto> connection = std::move(it->second);
  table_.erase(it);
  connection.reset();
  // A socket closed while the socket thread waits in poll() on it is only
  // released (and the FIN sent) once that poll returns.
  if (!on_thread(k_socket_thread)) {
    wake_socket_thread();
  }
}

bool tcp_server::visit_connection(cid_t cid,
                                  const std::function<void(tcp_connection_proto&)>& visit) {
  std::lock_guard lock(table_mutex_);
  const auto it = table_.find(cid);
  if (it == table_.end()) {
    return false;
  }
  visit(*it->second);
  return true;
}

std::size_t tcp_server::connection_count() const {
  std::lock_guard lock(table_mutex_);
  return table_.size();
}

void tcp_server::send_close_request(cid_t cid, std::int32_t kind) {
  try {
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(net_event{cid, k_event_closed, kind, {}});
      // A close request carries no data, so only the fixed per-event charge is counted.
      charge_locked(cid, k_event_charge);
    }
    queue_cv_.notify_one();
  } catch (...) {
    log_line(log_errors, "catch() in send_close_request()");
  }
}

void tcp_server::insert_packet(std::string data, cid_t cid, std::int32_t code,
                               std::int32_t kind) {
  // Oversized events are dropped and logged, never queued.
  if (data.size() > k_max_event_data) {
    log_line(log_errors, "server: event %d of %zu bytes for cid %llu dropped", code, data.size(),
             static_cast<unsigned long long>(cid));
    return;
  }
  try {
    {
      std::lock_guard lock(queue_mutex_);
      const std::size_t charge = data.size() + k_event_charge;
      queue_.push_back(net_event{cid, code, kind, std::move(data)});
      charge_locked(cid, charge);
    }
    queue_cv_.notify_one();
  } catch (...) {
    log_line(log_errors, "catch() in insert_packet()");
  }
}

void tcp_server::set_timing(const tcp_timing& timing) {
  assert(!started() && "set_timing() must be called before start()");
  timing_ = timing;
}

void tcp_server::set_queue_limits(const queue_limits& limits) {
  assert(!started() && "set_queue_limits() must be called before start()");
  limits_ = limits;
}

void tcp_server::charge_locked(cid_t cid, std::size_t bytes) {
  queued_total_ += bytes;
  // Events without a cid are counted only in the total.
  if (cid != k_no_cid) {
    queued_by_cid_[cid] += bytes;
  }
}

bool tcp_server::paused_locked(cid_t cid) const {
  // A full total pauses every connection, before the per-connection charge is looked at.
  if (queued_total_ >= limits_.total) {
    return true;
  }
  const auto it = queued_by_cid_.find(cid);
  return it != queued_by_cid_.end() && it->second >= limits_.per_connection;
}

void tcp_server::release(cid_t cid, std::size_t bytes) {
  bool resumed = false;
  {
    std::lock_guard lock(queue_mutex_);
    const bool total_was_full = queued_total_ >= limits_.total;
    // Clamped with min so an over-release stops at zero instead of wrapping.
    queued_total_ -= std::min(bytes, queued_total_);
    resumed = total_was_full && queued_total_ < limits_.total;
    if (cid != k_no_cid) {
      if (const auto it = queued_by_cid_.find(cid); it != queued_by_cid_.end()) {
        const bool was_full = it->second >= limits_.per_connection;
        it->second -= std::min(bytes, it->second);
        // Example: per_connection 100, charge 120, release 30 leaves 90. It was full and is now
        // below, so the socket thread is woken to resume reading.
        resumed = resumed || (was_full && it->second < limits_.per_connection);
        // Erased at zero, so the map holds only cids with bytes still charged.
        if (it->second == 0) {
          queued_by_cid_.erase(it);
        }
      }
    }
  }
  if (resumed) {
    wake_socket_thread();
  }
}

std::size_t tcp_server::queued_bytes(cid_t cid) const {
  std::lock_guard lock(queue_mutex_);
  const auto it = queued_by_cid_.find(cid);
  return it == queued_by_cid_.end() ? 0 : it->second;
}

std::size_t tcp_server::queued_bytes_total() const {
  std::lock_guard lock(queue_mutex_);
  return queued_total_;
}

bool tcp_server::reading_paused(cid_t cid) const {
  std::lock_guard lock(queue_mutex_);
  return paused_locked(cid);
}

std::uint64_t tcp_server::pass_count(int thread_index) const {
  // An index outside passes_ answers 0; the relaxed load gives a count, not an ordering.
  if (thread_index < 0 || thread_index >= static_cast<int>(passes_.size())) {
    return 0;
  }
  return passes_[static_cast<std::size_t>(thread_index)].load(std::memory_order_relaxed);
}

}  // namespace net
