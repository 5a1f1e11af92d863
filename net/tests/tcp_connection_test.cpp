// One connection's socket-pass steps on a local socket pair: byte limits per
// pass, the close marker, empty reads and the traffic counters.

#include "net/tcp_connection_proto.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "net/traffic_record.h"
#include "support/loopback.h"

namespace net {

// Reaches the socket-pass steps that the core runs on its socket thread.
struct tcp_connection_test_access {
  using result = tcp_connection_proto::receive_result;
  // Swaps in the socketpair end, so the connection reads and writes it directly and skips the
  // core's connect step.
  static void adopt(tcp_connection_proto& c, int fd) { c.socket_ = tcp_socket_in(fd); }
  static bool send_queued(tcp_connection_proto& c) { return c.send_queued(); }
  static result receive_once(tcp_connection_proto& c) { return c.receive_once(); }
  static tcp_socket_in& socket(tcp_connection_proto& c) { return c.socket_; }
};

}  // namespace net

namespace {

using access = net::tcp_connection_test_access;

// Appends every on_data chunk and counts the calls, so the tests can check content and per-read
// limits.
class collecting_connection : public net::tcp_connection_proto {
 public:
  using tcp_connection_proto::tcp_connection_proto;
  void on_data(const char* data, std::size_t length) override {
    received.append(data, length);
    ++chunks;
  }
  std::string received;
  int chunks = 0;
};

class ConnectionPass : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    // Non-blocking, so a read on an empty socket yields result::nothing instead of blocking.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    // 1 MiB buffers let the 100000-byte payload sit in the kernel without the writer stalling; the
    // setsockopt results are not checked.
    const int big = 1 << 20;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    // A zeroed address is enough, since the connection never connects itself; traffic_ supplies
    // its cid and takes its byte counts.
    connection_ = std::make_unique<collecting_connection>(traffic_, sockaddr_in{});
    access::adopt(*connection_, fds[0]);
    peer_ = net_test::peer_socket(fds[1]);
  }

  net::traffic_record traffic_;
  std::unique_ptr<collecting_connection> connection_;
  net_test::peer_socket peer_;
};

TEST_F(ConnectionPass, SendsAtMost32768BytesPerPassInQueueOrder) {
  std::string payload;
  for (int i = 0; i < 100000; ++i) payload.push_back(static_cast<char>('a' + i % 26));
  // send_raw returns true only when it finds the queue empty.
  EXPECT_TRUE(connection_->send_raw(payload.substr(0, 10)));   // queue was empty
  EXPECT_FALSE(connection_->send_raw(payload.substr(10)));     // queue was not
  ASSERT_TRUE(access::send_queued(*connection_));
  // The 200 ms limit returns whatever arrived: exactly 32768 bytes from one pass.
  EXPECT_EQ(peer_.read_exactly(100000, std::chrono::milliseconds(200)).size(), 32768u);
  // 100000 = 3 × 32768 + 1696, so four passes in total (32768, 65536, 98304, 100000) empty the
  // queue.
  ASSERT_TRUE(access::send_queued(*connection_));
  ASSERT_TRUE(access::send_queued(*connection_));
  ASSERT_TRUE(access::send_queued(*connection_));
  EXPECT_EQ(connection_->queued_entries(), 0u);
  const std::string rest = peer_.read_exactly(100000 - 32768);
  EXPECT_EQ(payload.substr(0, 32768) + rest, payload);
}

TEST_F(ConnectionPass, CloseMarkerSendsQueuedDataThenShutsDownAndRefusesMore) {
  connection_->send_raw("first ");
  connection_->send_raw("second");
  // The close marker; the entry queued after it is dropped when the pass reaches the marker, as
  // the empty queue and the peer's text show.
  connection_->send_raw("");
  connection_->send_raw("after the marker, before it is reached");
  EXPECT_FALSE(connection_->closing());
  ASSERT_TRUE(access::send_queued(*connection_));
  // closing() turns true only when a pass reaches the marker, not when the marker is queued.
  EXPECT_TRUE(connection_->closing());
  EXPECT_EQ(connection_->queued_entries(), 0u);
  // Shutting down sets a close deadline on the socket.
  EXPECT_NE(access::socket(*connection_).close_deadline(), 0);
  bool eof = false;
  EXPECT_EQ(peer_.read_to_end(eof), "first second");
  EXPECT_TRUE(eof);

  EXPECT_FALSE(connection_->send_raw("late"));
  EXPECT_FALSE(connection_->send("late"));
  EXPECT_EQ(connection_->queued_entries(), 0u);

  // Read-only from now on, and the peer's data is still delivered.
  peer_.send_all("reply");
  // After the shutdown, poll reports the socket as readable but no longer as writable.
  const auto ready = access::socket(*connection_).poll();
  EXPECT_TRUE(ready.ok);
  EXPECT_TRUE(ready.readable);
  EXPECT_FALSE(ready.writable);
  EXPECT_EQ(access::receive_once(*connection_), access::result::data);
  EXPECT_EQ(connection_->received, "reply");
}

// Trace: the first read returns "bye" as data, the next two empty reads give end_of_stream, and
// the third empty read in a row gives finished.
TEST_F(ConnectionPass, FinishesOnTheThirdConsecutiveEmptyRead) {
  peer_.send_all("bye");
  peer_.close();
  EXPECT_EQ(access::receive_once(*connection_), access::result::data);
  EXPECT_EQ(access::receive_once(*connection_), access::result::end_of_stream);
  EXPECT_EQ(access::receive_once(*connection_), access::result::end_of_stream);
  EXPECT_EQ(access::receive_once(*connection_), access::result::finished);
  EXPECT_EQ(connection_->received, "bye");
}

TEST_F(ConnectionPass, ReceivesAtMost32768BytesPerRead) {
  // 50000 = 32768 + 17232, so two reads; the third finds the non-blocking socket empty.
  peer_.send_all(std::string(50000, 'r'));
  EXPECT_EQ(access::receive_once(*connection_), access::result::data);
  EXPECT_EQ(connection_->received.size(), 32768u);
  EXPECT_EQ(access::receive_once(*connection_), access::result::data);
  EXPECT_EQ(connection_->received.size(), 50000u);
  EXPECT_EQ(access::receive_once(*connection_), access::result::nothing);
}

// Counts are folded in only once they exceed 10240: 10240 bytes stay pending, and one more byte
// folds all 10241 in. The 5000 sent bytes and the last 2 received bytes are folded in only on
// destruction, giving 5000 and 10243.
TEST_F(ConnectionPass, TrafficCountersFoldInAbove10240BytesAndOnDestruction) {
  peer_.send_all(std::string(10240, 'x'));
  access::receive_once(*connection_);
  EXPECT_EQ(traffic_.bytes_received(), 0u);  // not above the threshold yet
  peer_.send_all("y");
  access::receive_once(*connection_);
  EXPECT_EQ(traffic_.bytes_received(), 10241u);

  connection_->send_raw(std::string(5000, 's'));
  access::send_queued(*connection_);
  EXPECT_EQ(traffic_.bytes_sent(), 0u);
  peer_.send_all("zz");
  access::receive_once(*connection_);
  connection_.reset();
  EXPECT_EQ(traffic_.bytes_sent(), 5000u);
  EXPECT_EQ(traffic_.bytes_received(), 10243u);
}

TEST_F(ConnectionPass, HandOverMovesEverythingAndLeavesAnEmptyShell) {
  const net::cid_t cid = connection_->cid();
  connection_->send_raw("queued");
  collecting_connection target(traffic_, sockaddr_in{});
  // Moves the cid, the send queue and the socket: the target writes to the same peer, and the
  // source is left with k_no_cid.
  connection_->hand_over(target);
  EXPECT_EQ(target.cid(), cid);
  EXPECT_EQ(connection_->cid(), net::k_no_cid);
  EXPECT_EQ(target.queued_entries(), 1u);
  EXPECT_EQ(connection_->queued_entries(), 0u);
  ASSERT_TRUE(access::send_queued(target));
  EXPECT_EQ(peer_.read_exactly(6), "queued");
}

// Every connection built on the same traffic_record takes the next cid, starting at zero.
TEST(TrafficRecord, HandsOutConsecutiveConnectionIdsFromZero) {
  net::traffic_record traffic;
  collecting_connection a(traffic, sockaddr_in{});
  collecting_connection b(traffic, sockaddr_in{});
  EXPECT_EQ(a.cid(), 0u);
  EXPECT_EQ(b.cid(), 1u);
  EXPECT_EQ(traffic.next_cid(), 2u);
}

}  // namespace
