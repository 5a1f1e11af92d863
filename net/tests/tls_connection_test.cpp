/*
 * Runs tls_connection<tvs_control_connection> through a real tcp_client core against helper peers:
 * an OpenSSL server started with a self-signed certificate made for each test, sometimes behind a
 * tcp_proxy that can damage or inject bytes. control_test_client builds only control connections,
 * attaches a TLS session in on_connected and then queues its hello packets. Control packets and
 * TLS failures come back through on_event and are stored under a mutex; record() then wakes
 * wait_for, which the tests use to block until the state they expect shows up. The TLS library and
 * the client context are set up once per suite, before any test connects.
 */
#include "net/tls_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "net/clock.h"
#include "net/tcp_client.h"
#include "net/traffic_record.h"
#include "net/tvs_control_connection.h"
#include "support/tls_test_peer.h"

namespace net {
namespace {

using namespace std::chrono_literals;
using control_connection = tls_connection<tvs_control_connection>;

// A client core that opens control connections, attaches TLS on connect and
// sends its hello packets right away, as the room client does.
class control_test_client : public tcp_client {
 public:
  // The core's destructor does not stop it, so this one does, before its own members are torn
  // down.
  explicit control_test_client(pacing mode) : tcp_client(mode) {}
  ~control_test_client() override { stop(); }

  std::vector<std::string> hello_packets;
  bool attach_tls = true;

  bool wait_for(const std::function<bool()>& ready, std::chrono::seconds limit = 15s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, ready);
  }
  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  int tls_failures() {
    std::lock_guard lock(mutex_);
    return tls_failures_;
  }
  bool disconnected() {
    std::lock_guard lock(mutex_);
    return disconnected_;
  }
  bool handshake_done(cid_t cid) {
    bool done = false;
    // The cast holds because make_connection only ever creates control_connection; peer_info has a
    // value once the handshake is done.
    visit_connection(cid, [&](tcp_connection_proto& c) { done = static_cast<control_connection&>(c).peer_info().has_value(); });
    return done;
  }
  std::optional<tls_peer_info> peer(cid_t cid) {
    std::optional<tls_peer_info> info;
    visit_connection(cid, [&](tcp_connection_proto& c) { info = static_cast<control_connection&>(c).peer_info(); });
    return info;
  }
  bool send_on(cid_t cid, std::string_view body) {
    bool accepted = false;
    visit_connection(cid, [&](tcp_connection_proto& c) { accepted = c.send(body); });
    return accepted;
  }

 protected:
  std::unique_ptr<tcp_connection_proto> make_connection(const sockaddr_in& address, std::uintptr_t) override {
    auto c = std::make_unique<control_connection>(traffic_, address, *this);
    // The deadline is taken from the core's timing, counted from the moment the connection is
    // made.
    c->set_connect_deadline(now_ms() + timing().connect_timeout_ms);
    return c;
  }
  void on_connected(cid_t cid) override {
    visit_connection(cid, [&](tcp_connection_proto& c) {
      auto& tls = static_cast<control_connection&>(c);
      // Off in one test, so that the connection runs without a TLS session.
      if (!attach_tls) return;
      // If the session cannot be attached, the connection is closed and no hello is queued.
      if (!attach_session(tls)) {
        send_close_request(cid, k_kind_outgoing);
        return;
      }
      // Queued right after the session is attached, so even hellos sent before the handshake ends
      // go out through TLS.
      for (const std::string& hello : hello_packets) tls.send(hello);
    });
  }
  void on_disconnected(cid_t) override { record([&] { disconnected_ = true; }); }
  void on_event(std::string data, cid_t, std::int32_t code) override {
    record([&] {
      if (code == k_event_control_packet) bodies_.push_back(std::move(data));
      if (code == k_event_tls_failure) ++tls_failures_;
    });
  }

 private:
  // The change happens under the lock; waiters are woken after it is released.
  void record(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }

  traffic_record traffic_;
  // Recursive: the waits' predicates read the state through the accessors.
  std::recursive_mutex mutex_;
  // std::condition_variable works only with std::unique_lock<std::mutex>, so a recursive mutex
  // needs the _any form.
  std::condition_variable_any changed_;
  std::vector<std::string> bodies_;
  int tls_failures_ = 0;
  bool disconnected_ = false;
};

class TlsConnectionTest : public ::testing::TestWithParam<pacing> {
 protected:
  static void SetUpTestSuite() {
    init_tls_library();
    // A non-zero result means no client context exists, and no test in the suite can connect.
    ASSERT_EQ(create_client_context(), 0);
  }
  static void TearDownTestSuite() { cleanup_tls_library({}); }

  void SetUp() override {
    // A fresh certificate in a temporary folder for each test.
    cert = testing::make_self_signed_certificate(folder.path(), "server", testing::certificate_age::current);
  }

  cid_t connect_to(control_test_client& client, std::uint16_t port) {
    client.start();
    cid_t cid = k_no_cid;
    EXPECT_TRUE(client.connect(htonl(INADDR_LOOPBACK), port, cid, 0, true));
    return cid;
  }

  std::vector<std::string> server_args(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-cert", cert.cert_path, "-key", cert.key_path};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  testing::temp_folder folder;
  testing::certificate_files cert;
};

TEST_P(TlsConnectionTest, HelloAndEarlyPacketsReachRealServersFramedOnceInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string protocol;
  };
  // One server accepts only TLS 1.0 with a lowered security level, so the client must still
  // negotiate it; protocol is the version the client reports.
  const Case cases[] = {
      {"modern server", {}, "TLSv1.3"},
      {"TLS 1.0 server", {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}, "TLSv1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::openssl_server server(server_args(c.args));
    ASSERT_TRUE(server.wait_listening());
    control_test_client client(GetParam());
    // The four zero bytes check that binary hellos are framed whole.
    client.hello_packets = {std::string("\x00\x00\x00\x00", 4), "second"};
    const cid_t cid = connect_to(client, server.port());

    // Each hello must appear exactly once, framed, in the order it was queued.
    const std::string expected = frame_body(client.hello_packets[0]) + frame_body(client.hello_packets[1]);
    ASSERT_TRUE(server.wait_output(expected.size()));
    EXPECT_EQ(server.output(), expected);
    const auto peer = client.peer(cid);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->protocol, c.protocol);
    // 64 characters: the 32 bytes of a SHA-256 digest written as hex.
    EXPECT_EQ(peer->fingerprint_sha256.size(), 64u);

    // Two frames in one write, then one frame in three writes.
    server.send_to_client(frame_body("one") + frame_body("two"));
    // Two frames in one TLS write must produce two bodies.
    ASSERT_TRUE(client.wait_for([&] { return client.bodies().size() >= 2; }));
    const std::string third = frame_body("a frame sent in three pieces");
    // Pauses so that the server sends three records; were they merged, the
    // test would only be weaker.
    server.send_to_client(third.substr(0, 3));
    std::this_thread::sleep_for(50ms);
    server.send_to_client(third.substr(3, 10));
    std::this_thread::sleep_for(50ms);
    server.send_to_client(third.substr(13));
    ASSERT_TRUE(client.wait_for([&] { return client.bodies().size() >= 3; }));
    EXPECT_EQ(client.bodies(), (std::vector<std::string>{"one", "two", "a frame sent in three pieces"}));
    EXPECT_EQ(client.tls_failures(), 0);
  }
}

TEST_P(TlsConnectionTest, CorruptedRecordRaisesExactlyOneFailure) {
  testing::openssl_server server(server_args());
  ASSERT_TRUE(server.wait_listening());
  testing::tcp_proxy proxy(server.port());
  control_test_client client(GetParam());
  client.hello_packets = {"hello"};
  connect_to(client, proxy.port());
  ASSERT_TRUE(server.wait_output(frame_body("hello").size()));

  // A frame header announcing more than ever arrives raises nothing; events
  // keep their order, so an early body would show before the failure below.
  server.send_to_client(std::string("\x00\x10\x00\x00", 4) + "short");
  server.send_to_client(frame_body("after"));

  proxy.corrupt_next_to_client();
  server.send_to_client("this record is damaged on its way");
  ASSERT_TRUE(client.wait_for([&] { return client.tls_failures() > 0; }));
  server.send_to_client("more");
  // Raw bytes injected after the failure must not raise a second one.
  proxy.inject_to_client(std::string(300, '\x17'));
  // Whatever else arrives, the failure is reported once.
  client.wait_for([&] { return client.tls_failures() > 1; }, 1s);
  EXPECT_EQ(client.tls_failures(), 1);
  EXPECT_TRUE(client.bodies().empty());
}

TEST_P(TlsConnectionTest, EmptySendClosesWithAlertThenGracefulCloseAndRefusesLaterSends) {
  testing::openssl_server server(server_args());
  ASSERT_TRUE(server.wait_listening());
  testing::tcp_proxy proxy(server.port());
  control_test_client client(GetParam());
  client.hello_packets = {"hello"};
  const cid_t cid = connect_to(client, proxy.port());
  ASSERT_TRUE(server.wait_output(frame_body("hello").size()));

  // An empty send is accepted as the close request; every send after it is refused.
  EXPECT_TRUE(client.send_on(cid, ""));
  EXPECT_FALSE(client.send_on(cid, "too late"));
  // The sending direction is shut down after the alert.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls for up to 10 s for the proxy to see the client side end.
  while (!proxy.client_finished() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(proxy.client_finished());
  EXPECT_EQ(server.output(), frame_body("hello"));
}

TEST_P(TlsConnectionTest, LargeWritesCompleteThroughTheCore) {
  testing::openssl_server server(server_args());
  ASSERT_TRUE(server.wait_listening());
  control_test_client client(GetParam());
  client.hello_packets = {"hello"};
  const cid_t cid = connect_to(client, server.port());
  ASSERT_TRUE(server.wait_output(frame_body("hello").size()));

  // 2 MiB plus 5 bytes, with i * 7 + i / 251 as a pattern that does not repeat on short periods.
  std::string big(2 * 1024 * 1024 + 5, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  EXPECT_TRUE(client.send_on(cid, big));
  const std::string expected = frame_body("hello") + frame_body(big);
  // A larger 30 s limit for the 2 MiB transfer.
  ASSERT_TRUE(server.wait_output(expected.size(), 30s));
  EXPECT_TRUE(server.output() == expected);
}

TEST_P(TlsConnectionTest, BytesBeforeTheSessionAreRefusedNotDelivered) {
  // A peer that speaks in the clear at once, before any TLS session exists.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  // Port zero asks the kernel for a free port; getsockname reads back the one it chose.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // Sends the same plaintext twice, 300 ms apart, then drains until the client closes.
  std::thread peer([listener] {
    const int fd = accept(listener, nullptr, nullptr);
    const std::string plain = frame_body("forged greeting") + frame_body("more");
    ::send(fd, plain.data(), plain.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(300ms);
    ::send(fd, plain.data(), plain.size(), MSG_NOSIGNAL);
    char sink[64];
    while (recv(fd, sink, sizeof(sink), 0) > 0) {
    }
    close(fd);
  });

  control_test_client client(GetParam());
  // No TLS session is attached, so the plaintext arrives with no session in place.
  client.attach_tls = false;
  connect_to(client, ntohs(addr.sin_port));
  ASSERT_TRUE(client.wait_for([&] { return client.tls_failures() > 0; }));
  client.wait_for([&] { return client.tls_failures() > 1; }, 1s);
  // The second plaintext burst must not raise a second failure.
  EXPECT_EQ(client.tls_failures(), 1);
  EXPECT_TRUE(client.bodies().empty());
  // Stopping closes the connection, which ends the peer's recv loop, so join can return.
  client.stop();
  peer.join();
  close(listener);
}

INSTANTIATE_TEST_SUITE_P(Pacing, TlsConnectionTest, ::testing::Values(pacing::wake_up, pacing::fixed),
                         [](const auto& info) { return info.param == pacing::wake_up ? "wake_up" : "fixed"; });

}  // namespace
}  // namespace net
