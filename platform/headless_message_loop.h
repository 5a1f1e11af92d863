#pragma once
// The message loop without a display: a locked queue, timers on the steady
// clock. Used by tests and by tools that run the engine without windows.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/message_loop.h"

namespace platform {

class HeadlessMessageLoop final : public MessageLoop {
 public:
  HeadlessMessageLoop() = default;
  ~HeadlessMessageLoop() override;

  bool PostMessage(Message message) override;
  using MessageLoop::PostMessage;
  bool SetTimer(WindowHandle window, std::uintptr_t id, unsigned interval_ms) override;
  bool KillTimer(WindowHandle window, std::uintptr_t id) override;
  int Run() override;
  void PostQuit(int code) override;

 protected:
  void OnWindowDestroyed(WindowHandle window) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    Message message;
    bool quit = false;
    int code = 0;
  };
  struct Timer {
    std::chrono::milliseconds interval;
    Clock::time_point due;
  };

  // Fires the timers that are due; returns the earliest next due time.
  Clock::time_point FireDueTimers();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Entry> queue_;  // under lock_
  bool closed_ = false;      // under lock_
  std::map<std::pair<WindowHandle, std::uintptr_t>, Timer> timers_;  // GUI thread
};

}  // namespace platform
