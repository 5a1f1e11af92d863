#pragma once
// Small blocking peers on 127.0.0.1 for the TCP core tests. Every wait has a
// deadline; nothing sleeps and hopes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace net_test {

using std::chrono::milliseconds;
inline constexpr milliseconds k_patience{10000};

std::uint32_t loopback_address();  // 127.0.0.1, network order

// Polls `done` every millisecond until it is true or `limit` passes.
bool wait_until(const std::function<bool()>& done, milliseconds limit = k_patience);

// A blocking socket of the test side.
class peer_socket {
 public:
  peer_socket() = default;
  explicit peer_socket(int fd) : fd_(fd) {}
  ~peer_socket();
  peer_socket(peer_socket&& other) noexcept;
  peer_socket& operator=(peer_socket&& other) noexcept;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void send_all(const std::string& bytes);
  // Reads until `count` bytes arrived, the stream ended or the deadline passed.
  std::string read_exactly(std::size_t count, milliseconds limit = k_patience);
  // Reads until end of stream; `eof` tells whether it came before the deadline.
  std::string read_to_end(bool& eof, milliseconds limit = k_patience);
  void shutdown_write();
  void close();

 private:
  int fd_ = -1;
};

// A listening socket on 127.0.0.1, port 0.
class loopback_listener {
 public:
  explicit loopback_listener(int backlog = 16);
  ~loopback_listener();
  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }
  peer_socket accept(milliseconds limit = k_patience);

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (connects are refused).
std::uint16_t closed_port();

// Starts a non-blocking connect from the test side (for filling a listener's
// backlog); `wait_connected` waits for the handshake with a deadline.
peer_socket connect_nonblocking(std::uint16_t port);
bool wait_connected(const peer_socket& socket, milliseconds limit = k_patience);

}  // namespace net_test
