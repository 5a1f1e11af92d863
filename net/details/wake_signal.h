#pragma once
// A level-triggered wake-up signal that poll() can wait on together with
// sockets: signal() from any thread makes the descriptor readable until the
// waiting thread calls clear(). Linux eventfd; a pipe would do elsewhere.

namespace net::details {

class wake_signal {
 public:
  wake_signal();
  ~wake_signal();
  wake_signal(const wake_signal&) = delete;
  wake_signal& operator=(const wake_signal&) = delete;

  // Any thread; async-signal-safe and lock-free.
  void signal();
  // The waiting thread.
  void clear();
  int handle() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace net::details
