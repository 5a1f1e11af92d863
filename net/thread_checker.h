#pragma once
// A checked thread label. A function commented "GUI thread" or "work thread"
// asserts it with HOLVANE_ASSERT_ON_THREAD(checker): the checker binds to
// the first thread that asks and fails every later asker on another thread.
// Debug builds only; with NDEBUG the checker is empty and the assertion
// compiles to nothing.
//
// Binding on first use rather than to a named thread keeps the checks
// usable where the threads are someone else's: a test or fuzz harness that
// drives a work thread's handlers from its own thread binds the checker to
// that thread instead.

#include <cassert>
#include <mutex>
#include <thread>

namespace net {

class thread_checker {
 public:
#ifndef NDEBUG
  // True on the bound thread; binds to the caller when unbound.
  bool on_bound_thread() const {
    std::lock_guard lock(mutex_);
    if (bound_ == std::thread::id()) bound_ = std::this_thread::get_id();
    return bound_ == std::this_thread::get_id();
  }
  // The next asker binds anew (a thread that ended and its successor).
  void unbind() {
    std::lock_guard lock(mutex_);
    bound_ = std::thread::id();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::thread::id bound_;
#else
  bool on_bound_thread() const { return true; }
  void unbind() {}
#endif
};

}  // namespace net

#ifndef NDEBUG
#define HOLVANE_ASSERT_ON_THREAD(checker) assert((checker).on_bound_thread() && "called on the wrong thread")
#else
#define HOLVANE_ASSERT_ON_THREAD(checker) static_cast<void>(0)
#endif
