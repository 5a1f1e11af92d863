#pragma once
// Control timers on a clock the test moves by hand: due timers fire in time
// order as it passes, so repeat intervals are checked without waiting. And a
// tooltip timer that never fires, for tests that show tips by hand.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "toolkit/button.h"
#include "toolkit/tooltip.h"

namespace toolkit::testing {

class FakeTimers final : public IControlTimers {
 public:
  explicit FakeTimers(CButtonTS& button) : fire_([&button](std::uintptr_t id) { button.OnTimer(id); }) {}
  explicit FakeTimers(std::function<void(std::uintptr_t)> fire) : fire_(std::move(fire)) {}
  void Start(std::uintptr_t id, unsigned interval_ms) override { timers_[id] = {interval_ms, now_ + interval_ms}; }
  void Stop(std::uintptr_t id) override { timers_.erase(id); }
  bool Running(std::uintptr_t id) const { return timers_.count(id) != 0; }
  void AdvanceTo(std::uint64_t t) {
    for (;;) {
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due <= t && (next == timers_.end() || it->second.due < next->second.due)) next = it;
      }
      if (next == timers_.end()) break;
      now_ = next->second.due;
      next->second.due += next->second.interval;
      fire_(next->first);
    }
    now_ = t;
  }

 private:
  struct Timer {
    unsigned interval;
    std::uint64_t due;
  };
  std::function<void(std::uintptr_t)> fire_;
  std::map<std::uintptr_t, Timer> timers_;
  std::uint64_t now_ = 0;
};

class IdleTipTimer final : public ITipTimer {
 public:
  void Start(unsigned) override {}
  void Stop() override {}
};

}  // namespace toolkit::testing
