// The work queue and the registration rules of tcp_server, without peers.

#include "net/tcp_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "net/traffic_record.h"
#include "support/loopback.h"
#include "support/recording_client.h"

namespace {

using net::pacing;
using net_test::wait_until;

// One dispatch; pass is the work thread's pass count at the time of the dispatch.
struct dispatched {
  std::int32_t code;
  net::cid_t cid;
  std::size_t size;
  std::uint64_t pass;
};

// dispatch_event runs on the work thread while the test reads, so seen_ is guarded by mutex_. The
// destructor calls stop, because destroying a server that was not stopped is reported (see the
// death test).
class queue_probe : public net::tcp_server {
 public:
  explicit queue_probe(pacing mode = pacing::wake_up,
                       net::outgoing_connections outgoing = net::outgoing_connections::allowed)
      : tcp_server(outgoing, mode) {}
  ~queue_probe() override { stop(); }

  std::vector<dispatched> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  bool saw(std::int32_t code) const {
    std::lock_guard lock(mutex_);
    for (const auto& d : seen_) {
      if (d.code == code) return true;
    }
    return false;
  }
  int ticks() const { return ticks_.load(); }

 protected:
  void on_tick() override { ++ticks_; }
  void dispatch_event(std::string data, net::cid_t cid, std::int32_t code, std::int32_t kind) override {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back({code, cid, data.size(), pass_count(k_work_thread)});
    }
    // Inserting during a dispatch shows which pass the new events land in.
    if (code == 100) {  // raise two more while dispatching
      insert_packet("a", cid, 101, kind);
      insert_packet("b", cid, 102, kind);
    }
  }

 private:
  mutable std::mutex mutex_;
  std::vector<dispatched> seen_;
  std::atomic<int> ticks_{0};
};

class TcpServerQueue : public ::testing::TestWithParam<pacing> {};

INSTANTIATE_TEST_SUITE_P(Pacing, TcpServerQueue, ::testing::Values(pacing::wake_up, pacing::fixed),
                         [](const auto& info) {
                           return std::string(info.param == pacing::fixed ? "fixed" : "wake_up");
                         });

TEST_P(TcpServerQueue, EventsRaisedWhileDispatchingArriveInTheNextPassInOrder) {
  queue_probe core(GetParam());
  // Inserted before start, so both are dispatched in the first pass, in insertion order.
  core.insert_packet("x", 7, 100, net::k_kind_outgoing);
  core.insert_packet("y", 7, 200, net::k_kind_outgoing);
  core.start();
  ASSERT_TRUE(wait_until([&] { return core.saw(102); }));
  const auto seen = core.seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].code, 100);
  EXPECT_EQ(seen[1].code, 200);
  EXPECT_EQ(seen[2].code, 101);
  EXPECT_EQ(seen[3].code, 102);
  EXPECT_EQ(seen[0].pass, seen[1].pass);
  // 101 and 102, raised during a dispatch, come together in a later pass, after the events already
  // queued.
  EXPECT_GT(seen[2].pass, seen[1].pass);
  EXPECT_EQ(seen[2].pass, seen[3].pass);
}

TEST_P(TcpServerQueue, TicksOnTheWorkThreadWhileIdle) {
  queue_probe core(GetParam());
  core.start();
  // At least two ticks within 5 s while no event is queued.
  EXPECT_TRUE(wait_until([&] { return core.ticks() >= 2; }, std::chrono::milliseconds(5000)));
}

TEST(TcpServer, EventDataAbove20MiBIsDropped) {
  queue_probe core;
  core.start();
  // 20971521 is 20 MiB plus one byte and is dropped; exactly 20 MiB (20971520) is kept; empty data
  // is still dispatched.
  core.insert_packet(std::string(20971521, 'd'), 1, 1, net::k_kind_outgoing);
  core.insert_packet(std::string(20971520, 'd'), 1, 2, net::k_kind_outgoing);
  core.insert_packet({}, 1, 3, net::k_kind_outgoing);
  ASSERT_TRUE(wait_until([&] { return core.saw(3); }));
  const auto seen = core.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].code, 2);
  EXPECT_EQ(seen[0].size, 20971520u);
  EXPECT_EQ(seen[1].code, 3);
}

class plain_connection : public net::tcp_connection_proto {
 public:
  using tcp_connection_proto::tcp_connection_proto;
  void on_data(const char*, std::size_t) override {}
};

TEST(TcpServer, RefusedRegistrationsDestroyTheConnectionAndRaiseNoEvent) {
  net::traffic_record traffic;
  net_test::loopback_listener listener;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = net_test::loopback_address();
  remote.sin_port = htons(listener.port());

  // This core refuses outgoing connections, so the next registration must fail.
  queue_probe refusing(pacing::wake_up, net::outgoing_connections::refused);
  refusing.start();
  EXPECT_FALSE(refusing.create_connection(std::make_unique<plain_connection>(traffic, remote)));

  queue_probe core;
  core.start();
  // An incoming connection is refused even on a core that allows outgoing ones.
  EXPECT_FALSE(core.create_connection(
      std::make_unique<plain_connection>(traffic, remote, net::k_kind_incoming)));
  // 192.0.2.1 (TEST-NET-1) is no local address: the bind fails.
  EXPECT_FALSE(core.create_connection(std::make_unique<plain_connection>(traffic, remote),
                                      htonl(0xC0000201)));
  // A null connection is refused as well.
  EXPECT_FALSE(core.create_connection(nullptr));
  EXPECT_EQ(core.connection_count(), 0u);
  EXPECT_EQ(refusing.connection_count(), 0u);

  // A registration that works raises the connect event; nothing else came before it.
  auto connection = std::make_unique<plain_connection>(traffic, remote);
  // Read before the move, because connection is empty after it.
  const net::cid_t cid = connection->cid();
  ASSERT_TRUE(core.create_connection(std::move(connection), net_test::loopback_address()));
  ASSERT_TRUE(wait_until([&] { return core.saw(net::k_event_connected); }));
  const auto seen = core.seen();
  // Exactly one event: none of the refused attempts dispatched anything.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].cid, cid);
  EXPECT_TRUE(refusing.seen().empty());
}

// A core whose owner forgets stop(). Never started: with running threads the
// destruction would also race with the threads' virtual calls.
class forgetful_core : public net::tcp_server {
 protected:
  void on_tick() override {}
  void dispatch_event(std::string, net::cid_t, std::int32_t, std::int32_t) override {}
};

TEST(TcpServerDeathTest, DestroyingACoreThatWasNotStoppedIsReported) {
  // The threadsafe style re-runs the binary for the death test instead of forking a process that
  // may already hold threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef NDEBUG
  // Release builds report it and carry on.
  ::testing::internal::CaptureStderr();
  { forgetful_core core; }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("server is not cleaned up!"),
            std::string::npos);
#else
  EXPECT_DEATH({ forgetful_core core; }, "server is not cleaned up!");
#endif
  // Calling stop before destruction keeps the destructor silent.
  forgetful_core stopped;
  stopped.stop();  // the regular way: silent
}

}  // namespace
