#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <utility>

namespace net_test {

namespace {

// Returns poll's result: positive when ready, 0 on timeout, negative on error. Callers treat
// anything not positive as not ready.
int poll_one(int fd, short events, milliseconds limit) {
  pollfd entry{fd, events, 0};
  return ::poll(&entry, 1, static_cast<int>(limit.count()));
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = loopback_address();
  address.sin_port = htons(port);
  return address;
}

}  // namespace

// INADDR_LOOPBACK in network byte order, ready for sin_addr.
std::uint32_t loopback_address() { return htonl(INADDR_LOOPBACK); }

// Checks done every millisecond. It returns false only after the deadline has passed with done
// still false, so done is checked at least once.
bool wait_until(const std::function<bool()>& done, milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

peer_socket::~peer_socket() { close(); }

// Leaving -1 in the source means only one object ever closes the descriptor.
peer_socket::peer_socket(peer_socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// The self-check keeps self-assignment from closing the descriptor it would then keep.
peer_socket& peer_socket::operator=(peer_socket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void peer_socket::send_all(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A partial send
    // loops on the rest, while 0 or an error throws.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) {
      throw std::runtime_error("peer_socket::send_all failed");
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string peer_socket::read_exactly(std::size_t count, milliseconds limit) {
  std::string data;
  const auto end = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  while (data.size() < count) {
    // The time left is recomputed on each pass, so the total wait stays within the limit. Timeout,
    // error or the peer closing returns what was read so far, possibly fewer than count bytes.
    const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll_one(fd_, POLLIN, left) <= 0) {
      break;
    }
    // Never asks for more than is still missing, so bytes beyond count stay queued in the socket.
    const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - data.size()), 0);
    if (n <= 0) {
      break;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

// Sets eof only on a zero-length recv. A timeout or error returns what arrived with eof still
// false.
std::string peer_socket::read_to_end(bool& eof, milliseconds limit) {
  std::string data;
  eof = false;
  const auto end = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll_one(fd_, POLLIN, left) <= 0) {
      return data;
    }
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n == 0) {
      eof = true;
      return data;
    }
    if (n < 0) {
      return data;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

void peer_socket::shutdown_write() { ::shutdown(fd_, SHUT_WR); }

void peer_socket::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

loopback_listener::loopback_listener(int backlog) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  // Port 0 lets the kernel choose; getsockname then reveals which port, stored in port_.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, backlog) != 0) {
    throw std::runtime_error("loopback_listener: cannot listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

loopback_listener::~loopback_listener() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

peer_socket loopback_listener::accept(milliseconds limit) {
  // On timeout the result holds no descriptor. If accept4 fails, the -1 it returns is held and
  // close skips it.
  if (poll_one(fd_, POLLIN, limit) <= 0) {
    return peer_socket();
  }
  return peer_socket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);  // bound but never listening: nothing answers on it now
  return ntohs(address.sin_port);
}

peer_socket connect_nonblocking(std::uint16_t port) {
  // Being non-blocking, connect returns at once. Its result is ignored and wait_connected reports
  // the outcome.
  peer_socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_in address = loopback(port);
  ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  return socket;
}

bool wait_connected(const peer_socket& socket, milliseconds limit) {
  int error = 0;
  socklen_t length = sizeof error;
  // Writable means the connect has finished either way; SO_ERROR of 0 then tells success from
  // refusal.
  return poll_one(socket.fd(), POLLOUT, limit) > 0 &&
         ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace net_test
