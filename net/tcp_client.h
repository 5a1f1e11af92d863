#pragma once
// A TCP core that keeps track of connecting and connected cids, offers a
// connect call that can wait for the outcome, and turns connect and close
// events into on_connected / on_disconnected callbacks.

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "net/tcp_server.h"

namespace net {

class tcp_client : public tcp_server {
 public:
  static constexpr int k_connect_poll_ms = 100;

  explicit tcp_client(pacing mode = pacing::wake_up);
  ~tcp_client() override;

  // Any thread but the core's own when `wait` is set (and never inside
  // on_connected, which runs under the set mutex). `address`: IPv4 in network
  // order; `port`: host order. Without `wait`: true once the connect has
  // started, with `out_cid` set. With `wait`: polls every 100 ms until the
  // connect completed (true, `out_cid` set) or the connection ended (false);
  // the connect time-out bounds the wait. Also false when the core stops.
  bool connect(std::uint32_t address, std::uint16_t port, cid_t& out_cid,
               std::uintptr_t user_value, bool wait);

  // Any thread (set mutex).
  bool is_connecting(cid_t cid) const;
  bool is_connected(cid_t cid) const;

 protected:
  // Any thread (the caller of connect()). The protocol class for a new
  // connection, its connect deadline set (now_ms() + timing().connect_timeout_ms);
  // null refuses the connect.
  virtual std::unique_ptr<tcp_connection_proto> make_connection(const sockaddr_in& address,
                                                                std::uintptr_t user_value) = 0;
  // Work thread, under the set mutex.
  virtual void on_connected(cid_t cid);
  // Work thread; the connection is removed right after.
  virtual void on_disconnected(cid_t cid);
  // Work thread: every event other than -1 and -2.
  virtual void on_event(std::string data, cid_t cid, std::int32_t code);

  // tcp_server (work thread)
  void on_tick() override;
  void dispatch_event(std::string data, cid_t cid, std::int32_t code, std::int32_t kind) override;

 private:
  mutable std::recursive_mutex set_mutex_;
  std::set<cid_t> connected_;
  std::set<cid_t> connecting_;
};

}  // namespace net
