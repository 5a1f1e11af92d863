/*
 * Runs a fixed pair of named worker threads for an owner object, each repeatedly calling the
 * owner's action() and then waiting the milliseconds it returns. start() creates one
 * action_thread_t body per thread; each body records its thread id in the owner's thread_ids_ so
 * on_thread() can tell which thread is calling. stop() sets the stop flag, lets the owner wake
 * waiting threads through on_stop_requested(), then joins them and drops the bodies. The stop flag
 * is never cleared, so an owner runs at most once.
 */
#include "net/action_thread.h"

#include <pthread.h>

#include <cassert>
#include <cstdio>

#include "net/clock.h"
#include "net/log.h"

namespace net {

namespace {

void set_os_thread_name(const char* name) {
  // Linux limits thread names to 15 characters; the log keeps the full name.
  char short_name[16] = {};
  // snprintf cuts the name to 15 characters plus the terminating NUL.
  std::snprintf(short_name, sizeof short_name, "%s", name);
  pthread_setname_np(pthread_self(), short_name);
}

}  // namespace

action_thread_t::action_thread_t(thread_action& owner, const char* name, int index)
    : owner_(owner), name_(name), index_(index) {}

action_thread_t::~action_thread_t() = default;

void action_thread_t::run() {
  set_os_thread_name(name_);
  log_line(log_threads, "threads: %s started", name_);
  const std::thread::id id = std::this_thread::get_id();
  // Stored both in the body and in the owner's slot for this index; a body whose index is outside
  // the two slots gets no slot.
  thread_id_.store(id);
  if (index_ >= 0 && index_ < static_cast<int>(owner_.thread_ids_.size())) {
    owner_.thread_ids_[static_cast<std::size_t>(index_)].store(id);
  }
  owner_.on_thread_started(id);
  while (!owner_.stop_requested()) {
    const int ms = owner_.action(index_);
    // The flag is checked again after action(), so a stop requested during a turn does not start a
    // wait.
    if (ms != 0 && !owner_.stop_requested()) {
      owner_.wait_for_work(index_, ms);
    }
  }
  log_line(log_threads, "threads: %s stopped", name_);
}

thread_action::thread_action() = default;

thread_action::~thread_action() {
  if (!group_.empty()) {
    // A usage error of the derived class: its destructor must stop first, or
    // the threads call into a half-destroyed object.
    log_line(log_errors, "threads: owner destroyed while its threads run");
    std::fprintf(stderr, "holvane/net: thread_action destroyed without stop()\n");
    assert(!"thread_action destroyed without stop(): call stop() in the derived destructor");
    // Qualified as the base's stop; during this destructor the derived overrides are already gone.
    thread_action::stop();
  }
}

void thread_action::start() {
  std::lock_guard lock(lifecycle_mutex_);
  if (started_.load() || stop_requested()) {
    return;  // never restarted
  }
  started_.store(true, std::memory_order_release);
  static constexpr struct {
    const char* name;
    int index;
  } k_threads[] = {{k_work_thread_name, k_work_thread}, {k_socket_thread_name, k_socket_thread}};
  for (const auto& entry : k_threads) {
    auto body = std::make_shared<action_thread_t>(*this, entry.name, entry.index);
    // The lambda holds its own shared_ptr, so the body lives as long as the thread runs, even
    // apart from threads_.
    group_.emplace_back([body] { body->run(); });  // throws std::system_error on failure
    threads_.push_back(std::move(body));
  }
}

void thread_action::stop() {
  std::lock_guard lock(lifecycle_mutex_);
  if (stop_requested()) {
    return;
  }
  stop_flag_.store(1, std::memory_order_release);
  on_stop_requested();
  for (std::thread& thread : group_) {
    // Joining the calling thread would throw std::system_error, so that thread is detached
    // instead.
    if (thread.get_id() == std::this_thread::get_id()) {
      log_line(log_errors, "threads: stop() called on an own thread; it is not joined");
      assert(!"thread_action::stop() must not be called from one of the owner's threads");
      thread.detach();
      continue;
    }
    thread.join();
  }
  // Emptying group_ is what lets the destructor's check pass after a proper stop.
  group_.clear();
  threads_.clear();
}

bool thread_action::on_thread(int index) const {
  if (index < 0 || index >= static_cast<int>(thread_ids_.size())) {
    return false;
  }
  return thread_ids_[static_cast<std::size_t>(index)].load() == std::this_thread::get_id();
}

void thread_action::on_thread_started(std::thread::id) {}

void thread_action::wait_for_work(int, int ms) { sleep_ms(ms); }

void thread_action::on_stop_requested() {}

}  // namespace net
