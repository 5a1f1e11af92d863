#pragma once
// The socket wrapper of a connection: a non-blocking TCP
// socket handle and the graceful-close deadline. Destroying it closes the
// socket. Socket thread (or the thread registering the connection, before
// the socket thread can see it).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace net {

class tcp_socket_in {
 public:
  static constexpr std::int64_t k_close_grace_s = 5;

  struct poll_result {
    bool ok = false;        // false: the socket is (now) closed, the connection is finished
    bool readable = false;  // data, end of stream or a pending error
    bool writable = false;
  };

  tcp_socket_in() = default;
  explicit tcp_socket_in(int handle) : handle_(handle) {}
  ~tcp_socket_in();
  tcp_socket_in(tcp_socket_in&& other) noexcept;
  tcp_socket_in& operator=(tcp_socket_in&& other) noexcept;
  tcp_socket_in(const tcp_socket_in&) = delete;
  tcp_socket_in& operator=(const tcp_socket_in&) = delete;

  int handle() const { return handle_; }
  bool is_open() const { return handle_ >= 0; }

  // Seconds (of now_ms() / 1000); 0 = no graceful close in progress.
  std::int64_t close_deadline() const { return close_deadline_s_; }

  // Zero time-out readiness check. Without a close deadline: readable and
  // writable. With one: readable only until it passes, then the socket is
  // closed and the poll fails. A poll error closes the socket and fails.
  poll_result poll();

  // Starts the graceful close once: deadline = now + 5 s, then shuts down the
  // sending direction.
  void begin_graceful_close();

  // The pending socket error (SO_ERROR), which reading clears; 0 for none.
  int take_pending_error();

  // send() without SIGPIPE / recv(); -1 with errno on failure.
  ssize_t send(const char* data, std::size_t length);
  ssize_t receive(char* buffer, std::size_t length);

  void close();

 private:
  int handle_ = -1;
  std::int64_t close_deadline_s_ = 0;
};

}  // namespace net
