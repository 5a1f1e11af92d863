#pragma once
// CImageSetTS (type 4): an animation on a window of its own; while shown
// and with an interval, timer 1 steps the frame and each paint draws the
// current frame stretched over the whole window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_loop.h"
#include "toolkit/auto_repeat.h"
#include "toolkit/window_object.h"

namespace toolkit {

class CImageSetTS final : public CObjectWndTS, private platform::IWindowProc {
 public:
  static constexpr std::uintptr_t kTimerFrame = 1;

  CImageSetTS();
  ~CImageSetTS() override;

  void Load(const skin::__packet& record, WithPlacement placement) override;
  void SetVisible(bool visible) override;

  std::size_t FrameCount() const { return frames_.size(); }
  std::size_t CurrentFrame() const { return current_; }
  // Shows one frame (a meter's level, say); the last one for an index past
  // the end. An animated set moves on from it at its next tick.
  void ShowFrame(std::size_t index);
  unsigned Interval() const { return interval_ms_; }
  void SetTimers(IControlTimers* timers) { timers_ = timers; }
  void OnTimer(std::uintptr_t id);

 private:
  class Frame;

  void PaintControl(platform::Surface& dc, const platform::Rect& all) override;
  std::intptr_t OnMessage(const platform::Message& message) override;
  void UpdateTimer();

  std::vector<std::unique_ptr<Frame>> frames_;
  std::size_t current_ = 0;
  unsigned interval_ms_ = 0;
  bool running_ = false;
  IControlTimers* timers_ = nullptr;
  platform::MessageLoop* loop_ = nullptr;
  platform::WindowHandle handle_ = 0;
};

}  // namespace toolkit
