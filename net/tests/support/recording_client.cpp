/*
 * Records every callback that reaches the work thread into a mutex-guarded log, each entry stamped
 * with the work-thread pass count at the moment it ran. record() appends under the mutex, bumps a
 * version counter and wakes waiters. log, count and received read the log under that same mutex,
 * and the wait_ helpers re-check a condition on each version change until a deadline. Connections
 * made by make_connection queue each received chunk under k_data_code, and received() concatenates
 * those entries per cid.
 */
#include "support/recording_client.h"

#include "net/clock.h"

namespace net_test {

void data_connection::on_data(const char* data, std::size_t length) {
  // Copies the chunk and queues it through the owner with this connection's cid and kind; only
  // entries carrying k_data_code count toward received().
  owner()->insert_packet(std::string(data, length), cid(), k_data_code, kind());
}

recording_client::recording_client(net::pacing mode, net::tcp_timing timing) : tcp_client(mode) {
  set_timing(timing);
}

recording_client::~recording_client() { stop(); }

std::unique_ptr<net::tcp_connection_proto> recording_client::make_connection(
    const sockaddr_in& address, std::uintptr_t) {
  auto connection = std::make_unique<data_connection>(traffic_, address);
  // The deadline is absolute: the current time plus the connect timeout from the timing set in the
  // constructor.
  connection->set_connect_deadline(net::now_ms() + timing().connect_timeout_ms);
  return connection;
}

void recording_client::on_connected(net::cid_t cid) { record({recorded::connected, cid, 0, {}, 0}); }

void recording_client::on_disconnected(net::cid_t cid) {
  record({recorded::disconnected, cid, 0, {}, 0});
}

void recording_client::on_event(std::string data, net::cid_t cid, std::int32_t code) {
  record({recorded::event, cid, code, std::move(data), 0});
}

void recording_client::dispatch_event(std::string data, net::cid_t cid, std::int32_t code,
                                      std::int32_t kind) {
  record({recorded::dispatched, cid, code, {}, 0});
  tcp_client::dispatch_event(std::move(data), cid, code, kind);
}

void recording_client::record(recorded entry) {
  entry.work_pass = pass_count(k_work_thread);
  {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
    ++version_;
  }
  // Notified after the lock is released, so woken waiters can take the mutex at once.
  changed_.notify_all();
}

std::vector<recorded> recording_client::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t recording_client::count(recorded::what_t what, net::cid_t cid) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const recorded& entry : log_) {
    n += entry.what == what && entry.cid == cid ? 1 : 0;
  }
  return n;
}

std::string recording_client::received(net::cid_t cid) const {
  std::lock_guard lock(mutex_);
  std::string data;
  for (const recorded& entry : log_) {
    if (entry.what == recorded::event && entry.cid == cid && entry.code == k_data_code) {
      data += entry.data;
    }
  }
  return data;
}

bool recording_client::wait_for(const std::function<bool()>& done, milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The version is read before done() runs, so a record made between that check and the wait
    // still ends the wait at once instead of being missed; on timeout done() gets one last check.
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(mutex_);
      seen = version_;
    }
    if (done()) {
      return true;
    }
    std::unique_lock lock(mutex_);
    if (!changed_.wait_until(lock, end, [&] { return version_ != seen; })) {
      lock.unlock();
      return done();
    }
  }
}

bool recording_client::wait_connected(net::cid_t cid, milliseconds limit) const {
  return wait_for([&] { return count(recorded::connected, cid) > 0; }, limit);
}

bool recording_client::wait_disconnected(net::cid_t cid, milliseconds limit) const {
  return wait_for([&] { return count(recorded::disconnected, cid) > 0; }, limit);
}

bool recording_client::wait_received(net::cid_t cid, std::size_t size, milliseconds limit) const {
  return wait_for([&] { return received(cid).size() >= size; }, limit);
}

}  // namespace net_test
