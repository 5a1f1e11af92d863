// Backpressure from the work queue to the socket: while a connection's queued
// bytes (or the queue's total) are at their bound the socket thread leaves
// the connection unread, so TCP holds the peer up; once the work thread
// drains the queue, reading resumes and every byte arrives in order.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp_connection_proto.h"
#include "support/loopback.h"
#include "support/recording_client.h"

namespace {

using net_test::k_data_code;
using net_test::loopback_listener;
using net_test::peer_socket;
using net_test::recorded;
using net_test::wait_until;
using namespace std::chrono_literals;

// Holds the work thread in its first data event until opened.
class gated_client final : public net_test::recording_client {
 public:
  using recording_client::recording_client;
  ~gated_client() override {
    open();
    stop();
  }
  void open() {
    {
      std::lock_guard lock(gate_mutex_);
      open_ = true;
    }
    gate_cv_.notify_all();
  }

 protected:
  void dispatch_event(std::string data, net::cid_t cid, std::int32_t code, std::int32_t kind) override {
    if (code == k_data_code) {
      std::unique_lock lock(gate_mutex_);
      gate_cv_.wait(lock, [&] { return open_ || stop_requested(); });
    }
    recording_client::dispatch_event(std::move(data), cid, code, kind);
  }

 private:
  mutable std::mutex gate_mutex_;
  std::condition_variable gate_cv_;
  bool open_ = false;
};

// Writes `bytes` without blocking; records whether the last attempt found
// the peer's window full and whether everything went out.
class flooding_peer {
 public:
  flooding_peer(peer_socket socket, std::string bytes) : socket_(std::move(socket)), bytes_(std::move(bytes)) {
    ::fcntl(socket_.fd(), F_SETFL, ::fcntl(socket_.fd(), F_GETFL, 0) | O_NONBLOCK);
    // A small, fixed send buffer: the flood need only be a few times larger.
    const int buffer = 32 * 1024;
    ::setsockopt(socket_.fd(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    thread_ = std::thread([this] { run(); });
  }
  ~flooding_peer() {
    stop_ = true;
    thread_.join();
  }
  bool held_up() const { return held_up_.load(); }
  bool done() const { return done_.load(); }

 private:
  void run() {
    std::size_t offset = 0;
    while (!stop_ && offset < bytes_.size()) {
      const ssize_t n = ::send(socket_.fd(), bytes_.data() + offset, bytes_.size() - offset, MSG_NOSIGNAL);
      if (n > 0) {
        offset += static_cast<std::size_t>(n);
        held_up_ = false;
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      held_up_ = true;
      pollfd p{socket_.fd(), POLLOUT, 0};
      ::poll(&p, 1, 50);
    }
    done_ = offset == bytes_.size();
  }

  peer_socket socket_;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> held_up_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

std::string pattern(std::size_t size, char salt) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(salt)) >> 3);
  return s;
}

struct bound_case {
  const char* name;
  net::queue_limits limits;
  int connections;
};

void PrintTo(const bound_case& c, std::ostream* os) { *os << c.name; }

class TcpBackpressure : public ::testing::TestWithParam<bound_case> {};

INSTANTIATE_TEST_SUITE_P(
    Bounds, TcpBackpressure,
    ::testing::Values(bound_case{"per_connection", {64 * 1024, 16 * 1024 * 1024}, 1},
                      bound_case{"total", {16 * 1024 * 1024, 96 * 1024}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(TcpBackpressure, ReadingStopsAtTheBoundAndResumesWhenTheWorkThreadDrains) {
  const bound_case& c = GetParam();
  // Several times what the socket buffers on both sides and the bounds hold.
  constexpr std::size_t k_flood = 1024 * 1024;
  gated_client client;
  client.set_queue_limits(c.limits);
  client.start();
  loopback_listener listener;

  // All connected before any flood starts: the held work thread would not
  // report a later connect.
  std::vector<net::cid_t> cids;
  std::vector<peer_socket> sockets;
  for (int i = 0; i < c.connections; ++i) {
    net::cid_t cid = net::k_no_cid;
    ASSERT_TRUE(client.connect(net_test::loopback_address(), listener.port(), cid, 0, true));
    sockets.push_back(listener.accept());
    ASSERT_TRUE(sockets.back().valid());
    cids.push_back(cid);
  }
  std::vector<std::string> sent;
  std::vector<std::unique_ptr<flooding_peer>> peers;
  for (int i = 0; i < c.connections; ++i) {
    sent.push_back(pattern(k_flood / static_cast<std::size_t>(c.connections), static_cast<char>('a' + i)));
    peers.push_back(std::make_unique<flooding_peer>(std::move(sockets[static_cast<std::size_t>(i)]), sent.back()));
  }

  // The work thread is held in the first data event. A core without
  // backpressure takes the whole flood into its queue.
  const auto all_held_up = [&] {
    for (std::size_t i = 0; i < cids.size(); ++i) {
      if (!peers[i]->held_up() || !client.reading_paused(cids[i])) return false;
    }
    return true;
  };
  const auto any_done = [&] {
    for (const auto& p : peers) {
      if (p->done()) return true;
    }
    return false;
  };
  ASSERT_TRUE(wait_until([&] { return any_done() || all_held_up(); }, 60s));
  // One read past the bound at most: the check comes before each read.
  const std::size_t slack = net::tcp_connection_proto::k_receive_buffer_size + 2 * net::tcp_server::k_event_charge;
  for (std::size_t i = 0; i < cids.size(); ++i) {
    EXPECT_FALSE(peers[i]->done()) << "connection " << i << " was read to the end while the queue was full";
    EXPECT_LE(client.queued_bytes(cids[i]), c.limits.per_connection + slack) << "connection " << i;
  }
  EXPECT_LE(client.queued_bytes_total(), c.limits.total + c.connections * slack);

  client.open();
  for (std::size_t i = 0; i < cids.size(); ++i) {
    // Wait for the recorded bytes themselves: a count taken before the event
    // is recorded would let the comparison run one chunk early.
    ASSERT_TRUE(client.wait_received(cids[i], sent[i].size(), 60s)) << "connection " << i;
    EXPECT_TRUE(client.received(cids[i]) == sent[i]) << "connection " << i << ": bytes lost or out of order";
  }
  EXPECT_TRUE(wait_until([&] { return client.queued_bytes_total() == 0; }));
  for (const net::cid_t cid : cids) EXPECT_FALSE(client.reading_paused(cid));

  // The tick comes first in every work pass, so it is never further away
  // than one pass: no pass may hold more than the bounds let in.
  std::map<std::uint64_t, std::size_t> per_pass;
  for (const recorded& r : client.log()) {
    if (r.what == recorded::event && r.code == k_data_code) per_pass[r.work_pass] += r.data.size();
  }
  const std::size_t pass_bound =
      std::min(c.limits.total, c.limits.per_connection * cids.size()) + c.connections * slack;
  for (const auto& [pass, bytes] : per_pass) {
    EXPECT_LE(bytes, pass_bound) << "work pass " << pass << " dispatched " << bytes << " bytes";
  }
}

}  // namespace
