#include "platform/single_instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/paths.h"

namespace platform {
namespace {

constexpr std::string_view kRequest = "show\n";
constexpr std::string_view kAnswer = "ok\n";

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int64_t MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : left.count();
}

// Reads exactly `expected.size()` bytes before the deadline and compares.
bool ReadExactly(int fd, std::string_view expected, std::chrono::steady_clock::time_point deadline) {
  char buffer[16];
  std::size_t got = 0;
  while (got < expected.size()) {
    pollfd wait{fd, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(MillisecondsLeft(deadline)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = recv(fd, buffer + got, expected.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return std::string_view(buffer, got) == expected;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string SingleInstance::DefaultFolder() {
  std::string runtime = RuntimeDir();
  return runtime.empty() ? SettingsFolder() : runtime;
}

SingleInstance::SingleInstance(std::string folder)
    : lock_path_(folder + "/holvane.lock"), socket_path_(folder + "/holvane.sock") {
  MakePrivateFolder(folder);
  // Only our own regular file is the lock: never a link's target, never a FIFO.
  lock_fd_ = open(lock_path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (lock_fd_ < 0) return;
  struct stat info {};
  if (fstat(lock_fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(lock_fd_);
    lock_fd_ = -1;
    return;
  }
  int result;
  do {
    result = flock(lock_fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) role_ = Role::kFirst;
}

SingleInstance::~SingleInstance() {
  if (listener_.joinable()) {
    char stop = 1;
    ssize_t ignored = write(stop_pipe_[1], &stop, 1);
    (void)ignored;
    listener_.join();
  }
  for (int fd : stop_pipe_) {
    if (fd >= 0) close(fd);
  }
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) close(lock_fd_);
}

bool SingleInstance::Listen(std::function<void()> on_show) {
  if (role_ != Role::kFirst || listen_fd_ >= 0) return false;
  sockaddr_un address{};
  if (!MakeAddress(socket_path_, address)) return false;
  // Only the lock holder gets here, so whatever socket file exists is stale.
  unlink(socket_path_.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The folder is the user's alone and peers are checked by uid; the mode
  // is narrowed as well for folders that are not.
  bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
               chmod(socket_path_.c_str(), 0600) == 0;
  if (!bound || listen(fd, 8) != 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    close(fd);
    return false;
  }
  listen_fd_ = fd;
  on_show_ = std::move(on_show);
  listener_ = std::thread([this] { Serve(); });
  return true;
}

void SingleInstance::Serve() {
  for (;;) {
    pollfd waits[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[1].revents != 0) return;
    if ((waits[0].revents & POLLIN) == 0) continue;
    int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ucred peer{};
    socklen_t size = sizeof peer;
    bool same_user = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
    // A peer gets one second to say its one word; nothing else is accepted.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    if (same_user && ReadExactly(client, kRequest, deadline)) {
      if (on_show_) on_show_();
      SendAll(client, kAnswer);
    }
    close(client);
  }
}

bool SingleInstance::AskToShow(std::chrono::milliseconds timeout) {
  sockaddr_un address{};
  if (!MakeAddress(socket_path_, address)) return false;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      bool answered = SendAll(fd, kRequest) && ReadExactly(fd, kAnswer, deadline);
      close(fd);
      return answered;
    }
    close(fd);
    if (MillisecondsLeft(deadline) == 0) return false;
    // The first instance holds the lock but may not listen yet; wait for its
    // socket to appear, in short steps bounded by the deadline.
    pollfd none{-1, 0, 0};
    poll(&none, 0, 20);
  }
}

}  // namespace platform
