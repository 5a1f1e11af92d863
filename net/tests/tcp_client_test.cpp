// The TCP core end to end on loopback: a tcp_client against small blocking
// peers, in both pacing modes.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "net/clock.h"
#include "support/loopback.h"
#include "support/recording_client.h"

namespace {

using net::pacing;
using net_test::k_data_code;
using net_test::loopback_address;
using net_test::loopback_listener;
using net_test::peer_socket;
using net_test::recorded;
using net_test::recording_client;

// Feeds both the generated test names and the SCOPED_TRACE labels; any value other than fixed maps
// to "wake_up".
const char* mode_name(pacing mode) { return mode == pacing::fixed ? "fixed" : "wake_up"; }

// Each test gets its own loopback_listener, so open() can be called more than once against the
// same port, pairing one client connection with one accepted peer each time.
class TcpClient : public ::testing::TestWithParam<pacing> {
 protected:
  // Connects the client to the listener and accepts the peer side.
  net::cid_t open(recording_client& client, peer_socket& peer) {
    // Stays k_no_cid unless connect fills it in; the first test asserts that it was replaced.
    net::cid_t cid = net::k_no_cid;
    // With wait set, connect returns only once the outcome is known; the time-out test sees it
    // return false only after the deadline.
    EXPECT_TRUE(client.connect(loopback_address(), listener_.port(), cid, 0, /*wait=*/true));
    // EXPECT rather than ASSERT here, since gtest's ASSERT macros can only be used in functions
    // that return void.
    peer = listener_.accept();
    EXPECT_TRUE(peer.valid());
    return cid;
  }

  // Linear scan for the first matching entry. code only takes part in the match for
  // recorded::event entries, so for every other kind any code matches.
  std::size_t index_of(const std::vector<recorded>& log, recorded::what_t what, net::cid_t cid,
                       std::int32_t code = 0) {
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].what == what && log[i].cid == cid && (what != recorded::event || log[i].code == code)) {
        return i;
      }
    }
    // Not found sorts after every real index, so an EXPECT_LT whose left side is missing fails.
    return log.size();
  }

  loopback_listener listener_;
};

// Runs every TEST_P of this fixture twice, once per pacing mode.
INSTANTIATE_TEST_SUITE_P(Pacing, TcpClient, ::testing::Values(pacing::wake_up, pacing::fixed),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

TEST_P(TcpClient, ConnectsAndCarriesDataBothWays) {
  recording_client client(GetParam());
  client.start();
  peer_socket peer;
  const net::cid_t cid = open(client, peer);
  ASSERT_NE(cid, net::k_no_cid);
  EXPECT_TRUE(client.is_connected(cid));

  // 200000 bytes is far above the 32768-byte per-pass limits tested on single connections, so each
  // direction takes several passes. i * 7 is truncated to char (i = 37 gives 259, stored as 3), so
  // lost or reordered chunks change the content.
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::string expected_at_peer;
  std::string expected_at_client;
  // First round in the parameter's mode, second in the other one, switched on the same running
  // connection.
  for (const pacing mode : {GetParam(), GetParam() == pacing::fixed ? pacing::wake_up : pacing::fixed}) {
    client.set_pacing(mode);  // the switch works on a running core
    SCOPED_TRACE(mode_name(mode));
    client.send_to(cid, "hello");
    client.send_raw_to(cid, big);
    // The expected strings grow across both rounds because received(cid) and the traffic totals
    // are cumulative.
    expected_at_peer += "hello" + big;
    const std::string at_peer = peer.read_exactly(5 + big.size());
    EXPECT_EQ(at_peer.size(), 5 + big.size());
    EXPECT_TRUE(at_peer == "hello" + big);

    peer.send_all("world");
    peer.send_all(big);
    expected_at_client += "world" + big;
    // Waits for the running total: 200005 bytes after the first round, 400010 after the second.
    ASSERT_TRUE(client.wait_received(cid, expected_at_client.size()));
    EXPECT_TRUE(client.received(cid) == expected_at_client);
  }

  // The socket stays writable, yet the connect completed exactly once.
  EXPECT_EQ(client.count(recorded::connected, cid), 1u);
  // Counted over the whole log, which covers many passes with a writable socket; more than one
  // connect event would show up here.
  std::size_t connect_events = 0;
  for (const recorded& entry : client.log()) {
    connect_events += entry.what == recorded::dispatched && entry.code == net::k_event_connected;
  }
  EXPECT_EQ(connect_events, 1u);

  // A peer that closes ends the connection: on_disconnected, then removal.
  peer.close();
  // Removal follows on_disconnected, so the connection count is polled instead of checked at once.
  ASSERT_TRUE(client.wait_disconnected(cid));
  EXPECT_TRUE(net_test::wait_until([&] { return client.connection_count() == 0; }));
  EXPECT_FALSE(client.is_connected(cid));
  client.stop();
  // Read after the connection is gone, so both totals must cover both rounds: 400010 bytes each
  // way.
  EXPECT_EQ(client.traffic().bytes_sent(), expected_at_peer.size());
  EXPECT_EQ(client.traffic().bytes_received(), expected_at_client.size());
}

TEST_P(TcpClient, GracefulCloseSendsQueuedDataFirstAndStillReads) {
  recording_client client(GetParam());
  client.start();
  peer_socket peer;
  const net::cid_t cid = open(client, peer);

  // send_to and send_raw_to arrive byte for byte on this connection type: the peer reads a plain
  // "three" with no added bytes.
  client.send_raw_to(cid, "one,");
  client.send_raw_to(cid, "two,");
  client.send_to(cid, "three");
  // An empty raw send queues the close marker: everything queued before it is written, and then
  // the sending direction is shut down.
  client.send_raw_to(cid, "");  // close marker
  bool eof = false;
  EXPECT_EQ(peer.read_to_end(eof), "one,two,three");
  EXPECT_TRUE(eof);  // the sending direction was shut down after the data

  // The marker has been reached: further data is refused, not queued (a queued
  // send on the shut-down socket would fail and close the connection early).
  bool refused = false;
  // visit_connection reports whether the cid was found; inside it, closing() is already true and
  // send_raw returns false.
  EXPECT_TRUE(client.visit_connection(cid, [&](net::tcp_connection_proto& c) {
    refused = c.closing() && !c.send_raw("refused");
  }));
  EXPECT_TRUE(refused);
  // The connection must survive this, as the zero disconnected count below shows.
  client.send_raw_to(cid, "refused as well");

  peer.send_all("late reply");
  // 10 is the length of "late reply".
  ASSERT_TRUE(client.wait_received(cid, 10));
  EXPECT_EQ(client.received(cid), "late reply");
  EXPECT_EQ(client.count(recorded::disconnected, cid), 0u);

  peer.close();
  ASSERT_TRUE(client.wait_disconnected(cid));
  const auto log = client.log();
  // Data read before the peer closed is dispatched before the disconnection.
  EXPECT_LT(index_of(log, recorded::event, cid, k_data_code), index_of(log, recorded::disconnected, cid));
}

TEST_P(TcpClient, RefusedConnectRaisesNoConnectEventAndEndsThroughTheTimeOut) {
  net::tcp_timing timing;
  // Short values keep the test fast: the deadline is 300 ms and it is checked every 100 ms.
  timing.connect_timeout_ms = 300;
  timing.connect_check_period_ms = 100;
  recording_client client(GetParam(), timing);
  client.start();
  const std::uint16_t port = net_test::closed_port();

  net::cid_t cid = net::k_no_cid;
  const std::int64_t started = net::now_ms();
  // Without wait, connect returns true at once, even though the peer will refuse.
  ASSERT_TRUE(client.connect(loopback_address(), port, cid, 0, /*wait=*/false));
  EXPECT_TRUE(client.is_connecting(cid));
  ASSERT_TRUE(client.wait_disconnected(cid));
  // Not before the connect deadline: the failed connect itself ends nothing.
  EXPECT_GE(net::now_ms() - started, timing.connect_timeout_ms);
  for (const recorded& entry : client.log()) {
    EXPECT_FALSE(entry.cid == cid && entry.code == net::k_event_connected);
  }
  EXPECT_EQ(client.count(recorded::connected, cid), 0u);
  EXPECT_EQ(client.connection_count(), 0u);

  // With wait, the same refused connect returns false and leaves the cid at k_no_cid.
  net::cid_t waited = net::k_no_cid;
  EXPECT_FALSE(client.connect(loopback_address(), port, waited, 0, /*wait=*/true));
  EXPECT_EQ(waited, net::k_no_cid);
}

TEST(TcpClientConnect, AConnectThatFailsAtOnceLeavesNoCidBehind) {
  recording_client client;
  client.start();
  net::cid_t cid = net::k_no_cid;
  // The kernel refuses a TCP connect to the broadcast address on the spot.
  EXPECT_FALSE(client.connect(htonl(INADDR_BROADCAST), 80, cid, 0, /*wait=*/false));
  // cids are handed out consecutively (see the TrafficRecord test), so the cid the failed connect
  // used is one below the next one.
  const net::cid_t failed = client.traffic().next_cid() - 1;
  EXPECT_FALSE(client.is_connecting(failed));
  EXPECT_EQ(client.connection_count(), 0u);
}

TEST_P(TcpClient, CloseRequestsReachTheWorkThreadEvenForUnknownCids) {
  recording_client client(GetParam());
  client.start();
  peer_socket peer;
  const net::cid_t cid = open(client, peer);

  // No connection has this cid.
  const net::cid_t unknown = 4242;
  client.send_close_request(unknown, net::k_kind_outgoing);
  client.send_close_request(cid, net::k_kind_outgoing);
  ASSERT_TRUE(client.wait_disconnected(cid));
  bool eof = false;
  peer.read_to_end(eof);
  // eof shows that the forced close destroyed the socket.
  EXPECT_TRUE(eof);  // forced close: the connection was destroyed
  EXPECT_EQ(client.connection_count(), 0u);

  // A close request for an unknown cid is still dispatched as a closed event exactly once, but it
  // raises no on_disconnected.
  std::size_t unknown_closes = 0;
  for (const recorded& entry : client.log()) {
    unknown_closes += entry.what == recorded::dispatched && entry.cid == unknown &&
                      entry.code == net::k_event_closed;
  }
  EXPECT_EQ(unknown_closes, 1u);
  EXPECT_EQ(client.count(recorded::disconnected, unknown), 0u);
}

TEST_P(TcpClient, StopClosesEveryConnectionAndDispatchesNothingAfterwards) {
  recording_client client(GetParam());
  client.start();
  peer_socket first;
  peer_socket second;
  open(client, first);
  open(client, second);
  EXPECT_EQ(client.connection_count(), 2u);

  client.stop();
  // Snapshot taken right after stop; nothing dispatched later may grow it.
  const std::size_t logged = client.log().size();
  EXPECT_EQ(client.connection_count(), 0u);
  for (peer_socket* peer : {&first, &second}) {
    bool eof = false;
    peer->read_to_end(eof);
    EXPECT_TRUE(eof);
  }
  // Queued after stop; the work thread is gone, so it must never be dispatched.
  client.insert_packet("after stop", 1, 5, net::k_kind_outgoing);
  // The second stop discards the packet inserted above, so the log keeps its size.
  client.stop();  // a second stop only empties again
  EXPECT_EQ(client.log().size(), logged);
}

}  // namespace
