#pragma once
// Host names to IPv4 addresses for the network clients.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace control {

// A dotted IPv4 address in network byte order; nullopt for anything else.
// Never blocks.
std::optional<std::uint32_t> dotted_ipv4(const std::string& host);

// Any thread; blocks the caller. The first IPv4 address of `host` (a dotted
// address is taken as it is), in network byte order. Not serialised:
// getaddrinfo is thread-safe, and one lookup stuck on a name server must not
// hold up the others.
std::optional<std::uint32_t> resolve_ipv4(const std::string& host);

// Resolves names off the network threads. A stuck system resolver cannot be
// interrupted, so each resolution runs on a detached thread of its own; its
// answer, or nullopt once `timeout` has passed, reaches `done` exactly once,
// on that thread or on the resolver's timer thread. After the destructor
// returns no `done` runs any more (it waits for one that is running, so
// `done` must not wait for the destroying thread).
class async_resolver {
 public:
  using resolve_function = std::function<std::optional<std::uint32_t>(const std::string&)>;
  using done_function = std::function<void(std::optional<std::uint32_t>)>;

  // At most this many resolutions wait at once; more are refused.
  static constexpr std::size_t max_waiting = 16;

  explicit async_resolver(std::chrono::milliseconds timeout, resolve_function resolve = resolve_ipv4);
  ~async_resolver();
  async_resolver(const async_resolver&) = delete;
  async_resolver& operator=(const async_resolver&) = delete;

  // Any thread. False (and `done` never runs) when too many are waiting.
  bool resolve(const std::string& host, done_function done);

 private:
  struct shared;
  void run_timer();

  const std::chrono::milliseconds timeout_;
  const resolve_function resolve_;
  std::shared_ptr<shared> shared_;
  std::thread timer_;
};

}  // namespace control
