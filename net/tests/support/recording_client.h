#pragma once
// A tcp_client for tests: its connections turn every received chunk into a
// data event (code 3001) on the work thread, and everything that reaches the
// work thread is recorded in order, with the work pass it arrived in.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/tcp_client.h"
#include "net/traffic_record.h"
#include "support/loopback.h"

namespace net_test {

inline constexpr std::int32_t k_data_code = 3001;

struct recorded {
  enum what_t { dispatched, connected, disconnected, event } what;
  net::cid_t cid = net::k_no_cid;
  std::int32_t code = 0;
  std::string data;
  std::uint64_t work_pass = 0;
};

// Raises every chunk as a data event through its owner.
class data_connection : public net::tcp_connection_proto {
 public:
  using tcp_connection_proto::tcp_connection_proto;
  void on_data(const char* data, std::size_t length) override;
};

class recording_client : public net::tcp_client {
 public:
  explicit recording_client(net::pacing mode = net::pacing::wake_up, net::tcp_timing timing = {});
  ~recording_client() override;

  net::traffic_record& traffic() { return traffic_; }

  // Any thread.
  std::vector<recorded> log() const;
  std::size_t count(recorded::what_t what, net::cid_t cid) const;
  std::string received(net::cid_t cid) const;  // concatenated data events
  bool wait_for(const std::function<bool()>& done, milliseconds limit = k_patience) const;
  bool wait_connected(net::cid_t cid, milliseconds limit = k_patience) const;
  bool wait_disconnected(net::cid_t cid, milliseconds limit = k_patience) const;
  bool wait_received(net::cid_t cid, std::size_t size, milliseconds limit = k_patience) const;

 protected:
  std::unique_ptr<net::tcp_connection_proto> make_connection(const sockaddr_in& address,
                                                             std::uintptr_t user_value) override;
  void on_connected(net::cid_t cid) override;
  void on_disconnected(net::cid_t cid) override;
  void on_event(std::string data, net::cid_t cid, std::int32_t code) override;
  void dispatch_event(std::string data, net::cid_t cid, std::int32_t code,
                      std::int32_t kind) override;

 private:
  void record(recorded entry);

  net::traffic_record traffic_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<recorded> log_;
  std::uint64_t version_ = 0;
};

}  // namespace net_test
