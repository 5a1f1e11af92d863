// The connect time-out with its real constants: a peer that never accepts is
// given up 20 to 22 seconds after the connection was created. Its own
// executable, so that it runs beside the other tests.

#include <gtest/gtest.h>

#include "net/clock.h"
#include "support/loopback.h"
#include "support/recording_client.h"

namespace {

using net_test::recorded;

TEST(TcpConnectTimeout, APeerThatNeverAcceptsIsGivenUpAfterTwentySeconds) {
  // A listener whose accept queue is full answers no further handshakes.
  net_test::loopback_listener listener(/*backlog=*/0);
  net_test::peer_socket filler = net_test::connect_nonblocking(listener.port());
  ASSERT_TRUE(net_test::wait_connected(filler));

  net_test::recording_client client;
  ASSERT_EQ(client.timing().connect_timeout_ms, 20000);
  ASSERT_EQ(client.timing().connect_check_period_ms, 2000);
  client.start();
  const std::int64_t started = net::now_ms();
  net::cid_t cid = net::k_no_cid;
  EXPECT_FALSE(client.connect(net_test::loopback_address(), listener.port(), cid, 0, /*wait=*/true));
  const std::int64_t elapsed = net::now_ms() - started;
  EXPECT_GE(elapsed, 20000);
  EXPECT_LT(elapsed, 30000);  // 20 s deadline + 2 s check period, with slack for a loaded machine
  const auto log = client.log();
  ASSERT_FALSE(log.empty());
  const net::cid_t given_up = log.back().cid;
  EXPECT_EQ(client.count(recorded::disconnected, given_up), 1u);
  EXPECT_EQ(client.count(recorded::connected, given_up), 0u);
  for (const recorded& entry : log) {
    EXPECT_NE(entry.code, net::k_event_connected);
  }
  EXPECT_EQ(client.connection_count(), 0u);
}

}  // namespace
