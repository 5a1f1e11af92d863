/*
 * Plays a skin animation on a window of its own. Each frame is a windowless container holding one
 * scaled picture, and a paint stretches the current frame over the control. Load rebuilds the
 * frames and reads the interval; UpdateTimer runs a frame timer only while the control is visible,
 * has an interval and has more than one frame. Each tick or ShowFrame call moves current_, makes
 * that frame ask for its image again and invalidates the window.
 */
#include "toolkit/image_set.h"

#include <algorithm>

#include "skin/layout/packet.h"
#include "toolkit/container.h"
#include "toolkit/host.h"
#include "toolkit/picture.h"

namespace toolkit {

// One frame: a scaled picture filling a windowless container of the
// window's size, so that the picture rules (and the image cache) apply.
class CImageSetTS::Frame final : public CContainerTS {
 public:
  // Builds a pane record whose one-item list holds the picture, then lets the container create the
  // picture child from it.
  Frame(IToolkitHost* host, const std::wstring& reference) {
    SetEngine(host);
    SetAlign(0x30);
    SetVisible(true);
    skin::__packet picture(skin::kPictureType);
    picture.SetText(skin::field::kName, L"frame");
    picture.SetNumber(skin::field::kAlign, 0x30);
    picture.SetNumber(skin::field::kFlags, 0x308);  // visible, scaled smoothly
    picture.SetText(skin::field::picture::kImage, reference);
    skin::__packet list(skin::kListType);
    list.SetRecord(skin::kFirstItem, picture);
    skin::__packet holder(skin::kPaneType);
    holder.SetRecord(skin::field::container::kChildren, list);
    CreateChildren(holder);
  }

  // Sizes the container to the target at the origin, fits every child to the client area, then
  // draws offset to the target's top-left corner.
  void DrawAt(platform::Surface& dc, const platform::Rect& rect) {
    Place(platform::Rect{0, 0, rect.Width(), rect.Height()});
    const platform::Rect client = GetClientRect();
    for (std::size_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Place(client);
    DrawChildren(dc, rect.left, rect.top);
  }

  // The image is asked for again after each step.
  void RequestAgain() {
    for (std::size_t i = 0; i < GetChildCount(); ++i) {
      if (auto* p = dynamic_cast<CPictureTS*>(GetChildAt(i))) p->ReloadImage();
    }
  }
};

CImageSetTS::CImageSetTS() = default;

CImageSetTS::~CImageSetTS() {
  if (handle_ != 0 && loop_ != nullptr) loop_->DestroyWindow(handle_);
}

// Frame list items without an image reference are skipped, so frame indexes count only items that
// have one. A negative interval reads as 0, which keeps the animation still. The loop window is
// created once and reused on later loads.
void CImageSetTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectWndTS::Load(record, placement);
  IToolkitHost* host = Host();
  frames_.clear();
  current_ = 0;
  const skin::__packet list = record.GetRecord(skin::field::image_set::kFrames);
  if (list.GetType() == skin::kListType) {
    for (const skin::__packet& item : list.RecordItems()) {
      const std::wstring reference = item.GetText(skin::field::picture::kImage);
      if (!reference.empty()) frames_.push_back(std::make_unique<Frame>(host, reference));
    }
  }
  interval_ms_ = static_cast<unsigned>(std::max(0, record.GetNumber(skin::field::image_set::kInterval)));
  if (handle_ == 0 && host != nullptr && host->GetMessageLoop() != nullptr) {
    loop_ = host->GetMessageLoop();
    handle_ = loop_->CreateWindow(this);
  }
  UpdateTimer();
}

void CImageSetTS::SetVisible(bool visible) {
  CObjectWndTS::SetVisible(visible);
  UpdateTimer();
}

// Only a change of the run state starts or stops a timer. Control timers given through SetTimers
// take precedence over the loop window's timer.
void CImageSetTS::UpdateTimer() {
  const bool run = IsVisible() && interval_ms_ != 0 && frames_.size() > 1;
  if (run == running_) return;
  running_ = run;
  if (timers_ != nullptr) {
    if (run) {
      timers_->Start(kTimerFrame, interval_ms_);
    } else {
      timers_->Stop(kTimerFrame);
    }
  } else if (loop_ != nullptr && handle_ != 0) {
    if (run) {
      loop_->SetTimer(handle_, kTimerFrame, interval_ms_);
    } else {
      loop_->KillTimer(handle_, kTimerFrame);
    }
  }
}

void CImageSetTS::OnTimer(std::uintptr_t id) {
  if (id != kTimerFrame || frames_.empty()) return;
  // Wraps around: with three frames, frame 2 steps to frame 0.
  current_ = (current_ + 1) % frames_.size();
  frames_[current_]->RequestAgain();
  if (window_ != nullptr) window_->InvalidateAll();
}

std::intptr_t CImageSetTS::OnMessage(const platform::Message& message) {
  if (message.id == platform::kMsgTimer) OnTimer(message.wparam);
  return 0;
}

void CImageSetTS::ShowFrame(std::size_t index) {
  if (frames_.empty()) return;
  // Clamped: with five frames, index 9 shows frame 4. Showing the current frame again neither
  // reloads nor repaints.
  const std::size_t frame = std::min(index, frames_.size() - 1);
  if (frame == current_) return;
  current_ = frame;
  frames_[current_]->RequestAgain();
  if (window_ != nullptr) window_->InvalidateAll();
}

void CImageSetTS::PaintControl(platform::Surface& dc, const platform::Rect& all) {
  if (!frames_.empty()) frames_[current_]->DrawAt(dc, all);
}

}  // namespace toolkit
