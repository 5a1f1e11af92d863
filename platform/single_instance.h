#pragma once
// One console per user. The first process takes an flock on "holvane.lock"
// in $XDG_RUNTIME_DIR (or the settings folder) and listens on the local
// socket "holvane.sock" beside it; a later process finds the lock taken, asks
// the first over the socket to show its room windows, and exits with 0.
//
// The lock decides, never the socket: a socket file left by a killed process
// is removed by the next process that holds the lock.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

class SingleInstance {
 public:
  enum class Role { kFirst, kSecond };

  // $XDG_RUNTIME_DIR when set, else the settings folder.
  static std::string DefaultFolder();

  // Takes the lock if it is free. A lock that cannot even be opened counts as
  // held by another instance (kSecond), so a second console never starts.
  explicit SingleInstance(std::string folder);
  // Stops listening, removes the socket file and releases the lock.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }

  // First instance. Starts a listener thread; `on_show` runs on it for each
  // valid request from another process of the user (post to the GUI thread
  // from there). False when the socket cannot be set up.
  bool Listen(std::function<void()> on_show);

  // Second instance. Asks the running one to show its windows and waits for
  // its answer until `deadline` passes (the first may still be starting).
  // True when it answered.
  bool AskToShow(std::chrono::milliseconds deadline = std::chrono::seconds(5));

 private:
  void Serve();

  std::string lock_path_;
  std::string socket_path_;
  Role role_ = Role::kSecond;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::function<void()> on_show_;
  std::thread listener_;
};

}  // namespace platform
