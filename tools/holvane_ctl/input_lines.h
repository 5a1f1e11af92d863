#pragma once
// Lines from a file descriptor that a second descriptor can interrupt, so the
// command loop ends when the session does instead of waiting for input.

#include <optional>
#include <string>

namespace holvane_ctl {

class input_lines {
 public:
  explicit input_lines(int fd) : fd_(fd) {}

  // The next line without its newline; nothing at the end of input, on a
  // read error, or once `wake_fd` is readable. A last line without a
  // newline still counts.
  std::optional<std::string> next(int wake_fd);

 private:
  int fd_;
  bool ended_ = false;
  std::string buffer_;
};

// A pipe whose read end becomes readable for good once `raise` was called
// (any thread, any number of times).
class wake_pipe {
 public:
  wake_pipe();
  ~wake_pipe();
  wake_pipe(const wake_pipe&) = delete;
  wake_pipe& operator=(const wake_pipe&) = delete;

  void raise();
  int fd() const { return read_fd_; }

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace holvane_ctl
