#include "net/details/wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace net::details {

wake_signal::wake_signal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

wake_signal::~wake_signal() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

void wake_signal::signal() {
  const std::uint64_t one = 1;
  // A full counter (EAGAIN) still leaves the descriptor readable: nothing lost.
  [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

void wake_signal::clear() {
  std::uint64_t value = 0;
  [[maybe_unused]] const auto read = ::read(fd_, &value, sizeof value);
}

}  // namespace net::details
