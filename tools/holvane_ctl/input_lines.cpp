/*
 * Splits bytes read from one descriptor into lines, keeping the unfinished tail in buffer_ between
 * calls. It returns early once a raised wake_pipe's read end is passed as wake_fd.
 */
#include "tools/holvane_ctl/input_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace holvane_ctl {

std::optional<std::string> input_lines::next(int wake_fd) {
  for (;;) {
    if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    if (ended_) {
      if (buffer_.empty()) return std::nullopt;
      return std::exchange(buffer_, std::string());
    }
    pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (poll(watched, wake_fd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // A raised wake wins over waiting input, though lines already buffered are returned first.
    if (wake_fd >= 0 && (watched[1].revents & (POLLIN | POLLHUP))) return std::nullopt;
    if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char chunk[4096];
    const ssize_t n = read(fd_, chunk, sizeof(chunk));
    // EAGAIN goes back to poll. End of input and read errors both set ended_, after which the tail
    // is returned once.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      ended_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

wake_pipe::wake_pipe() {
  int fds[2];
  // If pipe2 fails, both ends stay -1: raise does nothing, and next treats fd() as no wake
  // descriptor.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
}

wake_pipe::~wake_pipe() {
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
}

void wake_pipe::raise() {
  // One byte is enough and nobody drains it; a full pipe already wakes.
  if (write_fd_ < 0) return;
  [[maybe_unused]] const ssize_t n = write(write_fd_, "x", 1);
}

}  // namespace holvane_ctl
