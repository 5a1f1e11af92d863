/*
 * Runs a message loop with no display. PostMessage and PostQuit may be called from any thread:
 * they append to a queue guarded by `lock_` and wake the waiting loop. Run drains the queue in
 * order, fires due timers, runs the idle handlers once the queue is empty, and then sleeps until a
 * post or the earliest timer deadline. Timers live in an unlocked map, so SetTimer, KillTimer and
 * window destruction must happen on the loop's thread. After the destructor sets `closed_`, posts
 * are refused.
 */
#include "platform/headless_message_loop.h"

#include <algorithm>

namespace platform {

HeadlessMessageLoop::~HeadlessMessageLoop() {
  std::lock_guard guard(lock_);
  closed_ = true;
}

bool HeadlessMessageLoop::PostMessage(Message message) {
  {
    std::lock_guard guard(lock_);
    // Once the destructor has run, posts return false instead of queueing.
    if (closed_) return false;
    queue_.push_back(Entry{std::move(message)});
  }
  wake_.notify_one();
  return true;
}

// The quit entry waits behind messages already queued, so those are dispatched before Run returns
// its code; anything posted later stays in the queue.
void HeadlessMessageLoop::PostQuit(int code) {
  {
    std::lock_guard guard(lock_);
    Entry entry;
    entry.quit = true;
    entry.code = code;
    queue_.push_back(std::move(entry));
  }
  wake_.notify_one();
}

bool HeadlessMessageLoop::SetTimer(WindowHandle window, std::uintptr_t id, unsigned interval_ms) {
  if (!IsWindow(window)) return false;
  // A zero interval becomes 1 ms, so a timer never fires continuously. Setting an existing window
  // and id pair again replaces it and restarts its countdown.
  auto interval = std::chrono::milliseconds(std::max(1u, interval_ms));
  timers_[{window, id}] = Timer{interval, Clock::now() + interval};
  return true;
}

bool HeadlessMessageLoop::KillTimer(WindowHandle window, std::uintptr_t id) { return timers_.erase({window, id}) > 0; }

void HeadlessMessageLoop::OnWindowDestroyed(WindowHandle window) {
  std::erase_if(timers_, [window](const auto& timer) { return timer.first.first == window; });
}

HeadlessMessageLoop::Clock::time_point HeadlessMessageLoop::FireDueTimers() {
  Clock::time_point now = Clock::now();
  std::vector<std::pair<WindowHandle, std::uintptr_t>> due;
  for (auto& [key, timer] : timers_) {
    if (timer.due <= now) {
      due.push_back(key);
      // The next due time counts from now rather than from the missed deadline, so a late timer
      // fires once instead of repeatedly catching up.
      timer.due = now + timer.interval;
    }
  }
  // A handler may kill or restart timers, so each is looked up again.
  for (const auto& key : due) {
    if (timers_.contains(key)) DispatchRetrieved(Message{key.first, kMsgTimer, key.second, 0, nullptr});
  }
  // A max value tells Run that no timer exists and it can wait with no deadline.
  Clock::time_point next = Clock::time_point::max();
  for (const auto& [key, timer] : timers_) next = std::min(next, timer.due);
  return next;
}

int HeadlessMessageLoop::Run() {
  for (;;) {
    // Messages first, in order; then timers; idle handlers once the queue is empty.
    for (;;) {
      Entry entry;
      {
        std::lock_guard guard(lock_);
        if (queue_.empty()) break;
        entry = std::move(queue_.front());
        queue_.pop_front();
      }
      // The quit code is returned immediately; entries behind the quit are left undispatched.
      if (entry.quit) return entry.code;
      DispatchRetrieved(std::move(entry.message));
    }
    Clock::time_point next = FireDueTimers();
    {
      std::lock_guard guard(lock_);
      // Messages posted during timer handlers are handled before the idle handlers run.
      if (!queue_.empty()) continue;
    }
    RunIdleHandlers();
    std::unique_lock guard(lock_);
    if (next == Clock::time_point::max()) {
      // The predicate ignores spurious wakeups; when a timed wait returns at its deadline with the
      // queue still empty, the next pass fires the due timer.
      wake_.wait(guard, [this] { return !queue_.empty(); });
    } else {
      wake_.wait_until(guard, next, [this] { return !queue_.empty(); });
    }
  }
}

}  // namespace platform
