/*
 * Provides the timers behind auto-repeat. ControlTimers passes each Start and Stop to the injected
 * timers when there are any, else to the message loop's timers on the control's handle. AutoRepeat
 * runs its delay-then-period pattern on any IControlTimers.
 */
#include "toolkit/auto_repeat.h"

#include "toolkit/host.h"
#include "toolkit/object.h"

namespace toolkit {

platform::MessageLoop* ControlTimers::Loop() const {
  IToolkitHost* host = control_.Host();
  return host != nullptr ? host->GetMessageLoop() : nullptr;
}

void ControlTimers::Start(std::uintptr_t id, unsigned interval_ms) {
  if (injected_ != nullptr) {
    injected_->Start(id, interval_ms);
    return;
  }
  platform::MessageLoop* loop = Loop();
  if (loop == nullptr) return;
  // Starting creates the handle if needed; with no host, loop or handle, nothing starts.
  if (const platform::WindowHandle handle = handle_(true); handle != 0) loop->SetTimer(handle, id, interval_ms);
}

void ControlTimers::Stop(std::uintptr_t id) {
  if (injected_ != nullptr) {
    injected_->Stop(id);
    return;
  }
  platform::MessageLoop* loop = Loop();
  if (loop == nullptr) return;
  // Stopping passes false for make, so no handle is created just to kill a timer.
  if (const platform::WindowHandle handle = handle_(false); handle != 0) loop->KillTimer(handle, id);
}

void AutoRepeat::Stop(IControlTimers& timers) {
  timers.Stop(kTimerDelay);
  timers.Stop(kTimerRepeat);
}

AutoRepeat::Fired AutoRepeat::OnTimer(IControlTimers& timers, std::uintptr_t id) {
  // The delay timer fires only once: it is stopped and the repeat timer is started with kPeriodMs
  // in its place.
  if (id == kTimerDelay) {
    timers.Stop(kTimerDelay);
    timers.Start(kTimerRepeat, kPeriodMs);
    return Fired::kDelayOver;
  }
  // Any id other than the two timers belongs to the control itself.
  return id == kTimerRepeat ? Fired::kRepeat : Fired::kOther;
}

}  // namespace toolkit
