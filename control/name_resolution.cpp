/*
 * Turns host names into IPv4 addresses, given in network byte order as in `s_addr`. A dotted
 * literal is parsed directly; anything else goes through `getaddrinfo`, and only the first result
 * is used. `async_resolver` runs each lookup on its own detached thread, while a timer thread ends
 * jobs past their deadline with no address. Whichever reaches `finish` first runs the callback;
 * the other finds the job gone. The state lives in a shared_ptr that the lookup threads also hold.
 */
#include "control/name_resolution.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace control {

std::optional<std::uint32_t> dotted_ipv4(const std::string& host) {
  in_addr dotted{};
  if (inet_pton(AF_INET, host.c_str(), &dotted) != 1) return std::nullopt;
  return dotted.s_addr;
}

std::optional<std::uint32_t> resolve_ipv4(const std::string& host) {
  if (const auto dotted = dotted_ipv4(host)) return dotted;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

// Shared with the detached resolving threads, which may outlive the resolver.
struct async_resolver::shared {
  struct waiting {
    std::chrono::steady_clock::time_point deadline;
    done_function done;
  };
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, waiting> waiting_jobs;
  int running_callbacks = 0;

  // Takes the job's callback and runs it unlocked; nothing once closed.
  void finish(std::unique_lock<std::mutex>& lock, std::uint64_t id, std::optional<std::uint32_t> address) {
    const auto it = waiting_jobs.find(id);
    // A job already finished by the other side, or cleared at close, gets no second callback.
    if (it == waiting_jobs.end() || closed) return;
    done_function done = std::move(it->second.done);
    waiting_jobs.erase(it);
    // The count lets the destructor wait for callbacks running unlocked.
    ++running_callbacks;
    lock.unlock();
    done(address);
    lock.lock();
    --running_callbacks;
    changed.notify_all();
  }
};

async_resolver::async_resolver(std::chrono::milliseconds timeout, resolve_function resolve)
    : timeout_(timeout), resolve_(std::move(resolve)), shared_(std::make_shared<shared>()) {
  timer_ = std::thread([this] { run_timer(); });
}

async_resolver::~async_resolver() {
  {
    std::unique_lock lock(shared_->mutex);
    shared_->closed = true;
    shared_->waiting_jobs.clear();
    shared_->changed.notify_all();
    // Waiting releases the lock, which lets the timer thread wake, see `closed` and leave before
    // the join.
    shared_->changed.wait(lock, [this] { return shared_->running_callbacks == 0; });
  }
  timer_.join();
}

bool async_resolver::resolve(const std::string& host, done_function done) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(shared_->mutex);
    // Returns false and drops `done` when closed or when `max_waiting` jobs are already waiting.
    if (shared_->closed || shared_->waiting_jobs.size() >= max_waiting) return false;
    id = shared_->next_id++;
    shared_->waiting_jobs[id] = {std::chrono::steady_clock::now() + timeout_, std::move(done)};
    // Wakes the timer so it takes the new job's deadline into account.
    shared_->changed.notify_all();
  }
  // The thread copies `shared_` and `resolve_` and never touches `this`, so it can outlive the
  // resolver.
  std::thread([state = shared_, resolve = resolve_, host, id] {
    const std::optional<std::uint32_t> address = resolve(host);
    std::unique_lock lock(state->mutex);
    state->finish(lock, id, address);
  }).detach();
  return true;
}

// Resolver's own thread: ends the jobs whose time ran out.
void async_resolver::run_timer() {
  std::unique_lock lock(shared_->mutex);
  while (!shared_->closed) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::uint64_t> expired;
    auto next = std::chrono::steady_clock::time_point::max();
    for (const auto& [id, job] : shared_->waiting_jobs) {
      if (job.deadline <= now) {
        expired.push_back(id);
      } else {
        next = std::min(next, job.deadline);
      }
    }
    for (std::uint64_t id : expired) shared_->finish(lock, id, std::nullopt);
    // `finish` unlocked the mutex, so the jobs may have changed; the scan starts again.
    if (!expired.empty()) continue;  // the lock was let go: look again
    // With no deadline to wait for, the thread sleeps until a new job or close wakes it.
    if (next == std::chrono::steady_clock::time_point::max()) {
      shared_->changed.wait(lock);
    } else {
      shared_->changed.wait_until(lock, next);
    }
  }
}

}  // namespace control
