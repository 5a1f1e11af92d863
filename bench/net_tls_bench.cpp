// Framed TLS throughput through the TCP core: a control connection sends
// 64 KiB packets to an in-process TLS server on loopback, in both pacing
// modes. The figure is bodies per second and MB/s of payload delivered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "net/clock.h"
#include "net/frame_reassembler.h"
#include "net/tcp_client.h"
#include "net/tls_connection.h"
#include "net/tls_library.h"
#include "net/tls_session.h"
#include "net/traffic_record.h"
#include "net/tvs_control_connection.h"
#include "support/tls_test_peer.h"

namespace {

using control_connection = net::tls_connection<net::tvs_control_connection>;

// Accepts one connection, runs the server side of TLS and counts bodies.
class tls_sink {
 public:
  // Binds to port 0 on loopback and reads the port the system chose back with getsockname. The
  // serving thread starts at once, so a client may connect as soon as construction returns.
  explicit tls_sink(SSL_CTX* context) : context_(context) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(listen_fd_, 1);
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  // Setting stop_ lets both poll loops in run leave within their 100 ms timeout, after which join
  // returns.
  ~tls_sink() {
    stop_ = true;
    thread_.join();
    close(listen_fd_);
  }
  std::uint16_t port() const { return port_; }
  std::uint64_t bodies() const { return bodies_; }
  std::uint64_t payload() const { return payload_; }

 private:
  // Waits for the single connection in 100 ms polls, so a stop before any client connects still
  // ends the thread.
  void run() {
    pollfd p{listen_fd_, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 100) == 0) {
    }
    if (stop_) return;
    const int fd = accept(listen_fd_, nullptr, nullptr);
    auto session = net::tls_session::create(context_, net::tls_role::server);
    net::frame_reassembler frames;
    std::string out;
    // Bytes the session emits through this sink are queued in out. They are sent when the socket
    // is writable, and POLLOUT is asked for only while out is non-empty.
    auto sink = [&](std::string_view c) { out.append(c); };
    char buffer[65536];
    while (!stop_) {
      pollfd q{fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
      if (poll(&q, 1, 100) <= 0) continue;
      if (q.revents & POLLOUT) {
        const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (n > 0) out.erase(0, static_cast<std::size_t>(n));
      }
      if (q.revents & POLLIN) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        // A closed or failed receive ends the loop and the socket is closed.
        if (n <= 0) break;
        auto r = session->receive(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(n), sink);
        // The reassembler calls back once per complete frame body. The counters are atomics
        // because the bench thread reads them while this thread writes them.
        frames.feed(r.plaintext.data(), r.plaintext.size(), [&](std::string_view body) {
          payload_ += body.size();
          ++bodies_;
        });
      }
    }
    close(fd);
  }

  SSL_CTX* context_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bodies_{0}, payload_{0};
  std::thread thread_;
};

// Its connections are TLS-wrapped control connections. The session is attached in on_connected,
// once the TCP connection exists, and before any body is sent.
class sender final : public net::tcp_client {
 public:
  explicit sender(net::pacing mode) : tcp_client(mode) {}
  ~sender() override { stop(); }

 protected:
  std::unique_ptr<net::tcp_connection_proto> make_connection(const sockaddr_in& address, std::uintptr_t) override {
    auto c = std::make_unique<control_connection>(traffic_, address, *this);
    // Allows 20 seconds for the connection to be established.
    c->set_connect_deadline(net::now_ms() + 20000);
    return c;
  }
  void on_connected(net::cid_t cid) override {
    visit_connection(cid, [&](net::tcp_connection_proto& c) { net::attach_session(static_cast<control_connection&>(c)); });
  }

 private:
  net::traffic_record traffic_;
};

void run(net::pacing mode, const char* name, SSL_CTX* server_context) {
  tls_sink sink(server_context);
  sender client(mode);
  client.start();
  net::cid_t cid = net::k_no_cid;
  // The final argument makes connect wait for the outcome, so cid is valid once it returns true.
  if (!client.connect(htonl(INADDR_LOOPBACK), sink.port(), cid, 0, true)) {
    std::printf("%s: connect failed\n", name);
    return;
  }
  const std::string body(64 * 1024, 'x');
  // The fixed pacing moves at most 32 KiB per pass of 25 ms: fewer bodies.
  const int count = mode == net::pacing::fixed ? 100 : 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    // Keep at most ~4 MiB in flight, as a steady sender would.
    while (static_cast<std::int64_t>(i) - static_cast<std::int64_t>(sink.bodies()) > 64) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    client.send_to(cid, body);
  }
  while (sink.bodies() < static_cast<std::uint64_t>(count)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // MB/s divides payload bytes by 1e6. For example, 2,000 bodies of 65,536 bytes are about 131 MB.
  std::printf("%-8s %d bodies of 64 KiB in %.3f s: %.0f bodies/s, %.1f MB/s\n", name, count, seconds,
              count / seconds, static_cast<double>(sink.payload()) / seconds / 1e6);
}

}  // namespace

int main() {
  // The TLS library and the client context are set up before any connection is made. The server
  // context is loaded from a fresh self-signed certificate written to a temporary folder.
  net::init_tls_library();
  net::create_client_context();
  net::testing::temp_folder folder;
  const auto cert = net::testing::make_self_signed_certificate(folder.path(), "bench", net::testing::certificate_age::current);
  SSL_CTX* server_context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_file(server_context, cert.cert_path.c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_use_PrivateKey_file(server_context, cert.key_path.c_str(), SSL_FILETYPE_PEM);

  run(net::pacing::wake_up, "wake_up", server_context);
  run(net::pacing::fixed, "fixed", server_context);
  // Freed only after both runs have returned, by which time each sink has joined its thread.
  SSL_CTX_free(server_context);
  net::cleanup_tls_library({});
}
