#pragma once
// Auto-repeat of a held control (auto-repeat buttons, an up-down's arrows)
// and the timers it runs on. IControlTimers is what a control's timers are:
// the message layer's by default, a hand-moved clock in tests. GUI thread
// only.

#include <cstdint>
#include <functional>

#include "platform/message_loop.h"

namespace toolkit {

class CObjectTS;

// Repeating timers of a control, by id.
class IControlTimers {
 public:
  virtual ~IControlTimers() = default;
  // (Re)starts timer `id`: the control's OnTimer(id) every `interval_ms`.
  virtual void Start(std::uintptr_t id, unsigned interval_ms) = 0;
  virtual void Stop(std::uintptr_t id) = 0;
};

// A control's timers: the injected ones when there are, else the message
// layer's on the control's handle there.
class ControlTimers final : public IControlTimers {
 public:
  // `handle` gives the control's handle in the message layer, made first
  // when `make` (0 when there is none).
  using HandleOf = std::function<platform::WindowHandle(bool make)>;
  ControlTimers(const CObjectTS& control, HandleOf handle) : control_(control), handle_(std::move(handle)) {}

  void Inject(IControlTimers* timers) { injected_ = timers; }
  void Start(std::uintptr_t id, unsigned interval_ms) override;
  void Stop(std::uintptr_t id) override;

 private:
  platform::MessageLoop* Loop() const;

  const CObjectTS& control_;
  HandleOf handle_;
  IControlTimers* injected_ = nullptr;
};

// While held: the control steps once itself, again after the delay, then
// every period until Stop.
class AutoRepeat {
 public:
  static constexpr std::uintptr_t kTimerDelay = 111;
  static constexpr std::uintptr_t kTimerRepeat = 112;
  static constexpr unsigned kDelayMs = 500;
  static constexpr unsigned kPeriodMs = 200;

  enum class Fired { kOther, kDelayOver, kRepeat };

  static void Start(IControlTimers& timers) { timers.Start(kTimerDelay, kDelayMs); }
  static void Stop(IControlTimers& timers);
  // What timer `id` of the control means; the delay's end starts the period.
  static Fired OnTimer(IControlTimers& timers, std::uintptr_t id);
};

}  // namespace toolkit
