#pragma once
// CUpDownTS (type 20): two arrow buttons, up above down (left beside right
// when the control is wider than high), stepping a position in a range (0
// to 100 unless set) by one. A press steps at once and, held over the same
// arrow, again after 500 ms and then every 200 ms, as auto-repeat buttons
// do (timers 111 and 112, on injected timers or the message layer's). Up,
// Right and Page Up step up when it has the focus; Down, Left and Page
// Down step down. Each change posts kMsgUpDownChanged to the dialog around.
// Its value is the position as a decimal number. GUI thread only.

#include <cstdint>

#include "toolkit/auto_repeat.h"
#include "toolkit/controls/slider.h"
#include "toolkit/dialog.h"
#include "toolkit/value.h"
#include "toolkit/window_object.h"

namespace toolkit {

class CUpDownTS final : public CObjectWndTS, public IDialogControl, public IObjectValueTS, private platform::IWindowProc {
 public:
  enum class Arrow { kNone, kUp, kDown };

  CUpDownTS();
  ~CUpDownTS() override;

  void SetRange(int minimum, int maximum);
  void SetPos(int position);
  int GetPos() const { return model_.Position(); }
  const SliderModel& Model() const { return model_; }
  bool IsHorizontal() const;
  Arrow ArrowAt(platform::Point p) const;
  platform::Rect ArrowRect(Arrow arrow) const;
  Arrow Pressed() const { return pressed_; }

  void SetTimers(IControlTimers* timers) { timers_.Inject(timers); }
  void OnTimer(std::uintptr_t id);

  Role ControlRole() const override { return Role::kSlider; }
  void ShowFocusCues(bool show) override;

  void SetValue(const std::wstring& value, std::int32_t access) override;
  std::wstring GetValue() const override;

  void Enable(bool enable) override;
  void OnMousePress(const platform::MouseEvent& event) override;
  void OnMouseMove(const platform::MouseEvent& event) override;
  void OnMouseRelease(const platform::MouseEvent& event) override;
  void OnMouseLeave() override;
  bool OnKeyPress(const platform::KeyEvent& event) override;
  void OnFocusChange(bool focused) override;
  void OnResize(platform::Size size) override;

 private:
  void PaintControl(platform::Surface& dc, const platform::Rect& all) override;
  std::intptr_t OnMessage(const platform::Message& message) override;
  void Step(int by);
  // The handle exists only for the repeat's timers: made for the first.
  platform::WindowHandle TimerHandle(bool make);

  SliderModel model_;
  Arrow pressed_ = Arrow::kNone;
  Arrow hover_ = Arrow::kNone;
  bool cues_ = false;
  platform::WindowHandle handle_ = 0;
  ControlTimers timers_{*this, [this](bool make) { return TimerHandle(make); }};
};

}  // namespace toolkit
