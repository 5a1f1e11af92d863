#include "net/tcp_socket_in.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "net/clock.h"

namespace net {

tcp_socket_in::~tcp_socket_in() { close(); }

tcp_socket_in::tcp_socket_in(tcp_socket_in&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      close_deadline_s_(std::exchange(other.close_deadline_s_, 0)) {}

tcp_socket_in& tcp_socket_in::operator=(tcp_socket_in&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    close_deadline_s_ = std::exchange(other.close_deadline_s_, 0);
  }
  return *this;
}

tcp_socket_in::poll_result tcp_socket_in::poll() {
  if (handle_ < 0) {
    return {};
  }
  // poll() rather than select(): same answer with a zero time-out, and no
  // limit on descriptor numbers (select breaks on fds >= 1024).
  pollfd entry{handle_, POLLIN, 0};
  if (close_deadline_s_ == 0) {
    entry.events |= POLLOUT;
  } else if (now_ms() / 1000 > close_deadline_s_) {
    close();
    return {};
  }
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0 || (entry.revents & POLLNVAL) != 0) {
    close();
    return {};
  }
  // Like select(): an error or hang-up makes the socket readable (the read
  // then reports it) and, while sending is asked for, writable.
  const bool failed = (entry.revents & (POLLERR | POLLHUP)) != 0;
  poll_result result;
  result.ok = true;
  result.readable = (entry.revents & POLLIN) != 0 || failed;
  result.writable = close_deadline_s_ == 0 && ((entry.revents & POLLOUT) != 0 || failed);
  return result;
}

void tcp_socket_in::begin_graceful_close() {
  if (close_deadline_s_ != 0) {
    return;
  }
  close_deadline_s_ = now_ms() / 1000 + k_close_grace_s;
  if (handle_ >= 0) {
    ::shutdown(handle_, SHUT_WR);
  }
}

int tcp_socket_in::take_pending_error() {
  if (handle_ < 0) {
    return EBADF;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return errno;
  }
  return error;
}

ssize_t tcp_socket_in::send(const char* data, std::size_t length) {
  return ::send(handle_, data, length, MSG_NOSIGNAL);
}

ssize_t tcp_socket_in::receive(char* buffer, std::size_t length) {
  const ssize_t n = ::recv(handle_, buffer, length, 0);
  if (n > 0) {
    // Acknowledge at once: a peer that writes two small records in a row
    // (Nagle on) holds the second until it sees this acknowledgement, which
    // Linux would otherwise delay by up to 40 ms. The option does not stick,
    // so it is set again after every read.
    const int one = 1;
    ::setsockopt(handle_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
  }
  return n;
}

void tcp_socket_in::close() {
  if (handle_ >= 0) {
    ::close(handle_);
    handle_ = -1;
  }
}

}  // namespace net
