/*
 * Implements a two-arrow stepper over a SliderModel, which holds the position and range. Mouse
 * presses, auto-repeat ticks and arrow keys all go through Step, which changes the position by
 * one, repaints, and posts to the dialog only when the model reports a change. Auto-repeat runs on
 * timers_, whose window handle TimerHandle creates on first use; timer messages come back through
 * OnMessage to OnTimer. Together, pressed_ and hover_ decide both the painting and whether a
 * repeat tick steps. Releasing the button, disabling the control or losing the focus clears
 * pressed_ and stops the timers.
 */
#include "toolkit/controls/up_down.h"

#include "toolkit/container.h"
#include "toolkit/controls/skin_pieces.h"
#include "toolkit/host.h"
#include "toolkit/messages.h"

namespace toolkit {

namespace {

// A small solid triangle pointing up (or right) or down (or left).
void DrawTriangle(platform::Surface& dc, const platform::Rect& r, bool up, bool horizontal, std::uint32_t colour) {
  // The triangle is centred on the rectangle; each of the four passes draws one row, or one column
  // when horizontal, of a 7-pixel-wide shape.
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  for (int i = 0; i < 4; ++i) {
    if (horizontal) {
      // Column i from the tip: i pixels each side of the middle.
      const int x = up ? cx + 1 - i : cx - 2 + i;
      dc.FillRect(platform::Rect{x, cy - i, x + 1, cy + i + 1}, colour);
    } else {
      // Pointing up, row 0 at cy - 2 is 1 pixel wide and row 3 at cy + 1 is 7 pixels wide;
      // pointing down reverses the widths.
      const int row = up ? i : 3 - i;
      const int y = cy - 2 + i;
      dc.FillRect(platform::Rect{cx - row, y, cx + row + 1, y + 1}, colour);
    }
  }
}

}  // namespace

CUpDownTS::CUpDownTS() = default;

CUpDownTS::~CUpDownTS() {
  // The timer window is destroyed only if one was made and the host still has a message loop.
  platform::MessageLoop* loop = Host() != nullptr ? Host()->GetMessageLoop() : nullptr;
  if (handle_ != 0 && loop != nullptr) loop->DestroyWindow(handle_);
}

platform::WindowHandle CUpDownTS::TimerHandle(bool make) {
  platform::MessageLoop* loop = Host() != nullptr ? Host()->GetMessageLoop() : nullptr;
  // The window is created only when make is set and none exists yet; with make false the current
  // handle, 0 if none, is returned without creating one.
  if (make && handle_ == 0 && loop != nullptr) handle_ = loop->CreateWindow(this);
  return handle_;
}

void CUpDownTS::SetRange(int minimum, int maximum) {
  model_.SetRange(minimum, maximum);
  // Repaints every time, since a new range can change which arrows are drawn muted.
  Repaint();
}

void CUpDownTS::SetPos(int position) {
  // Repaints only on a change and, unlike Step, posts nothing to the dialog.
  if (model_.SetPosition(position)) Repaint();
}

bool CUpDownTS::IsHorizontal() const {
  const platform::Rect g = GetWindowRect();
  // A square control counts as vertical.
  return g.Width() > g.Height();
}

platform::Rect CUpDownTS::ArrowRect(Arrow arrow) const {
  const platform::Rect g = GetWindowRect();
  const int w = g.Width();
  const int h = g.Height();
  if (arrow == Arrow::kNone) return platform::Rect{};
  // Up is the upper half, or the right half of a horizontal one.
  if (IsHorizontal()) {
    // The rectangles are relative to the control's own origin. For an odd height such as 21, up
    // gets rows 0 to 9 and down gets rows 10 to 20.
    return arrow == Arrow::kUp ? platform::Rect{w / 2, 0, w, h} : platform::Rect{0, 0, w / 2, h};
  }
  return arrow == Arrow::kUp ? platform::Rect{0, 0, w, h / 2} : platform::Rect{0, h / 2, w, h};
}

CUpDownTS::Arrow CUpDownTS::ArrowAt(platform::Point p) const {
  if (ArrowRect(Arrow::kUp).Contains(p.x, p.y)) return Arrow::kUp;
  if (ArrowRect(Arrow::kDown).Contains(p.x, p.y)) return Arrow::kDown;
  return Arrow::kNone;
}

void CUpDownTS::Step(int by) {
  // When SetPosition reports no change, for example at an end of the range, nothing is repainted
  // or posted, so a held arrow at the limit sends no messages.
  if (!model_.SetPosition(model_.Position() + by)) return;
  Repaint();
  // Carries the control id and the new position.
  PostToDialog(kMsgUpDownChanged, static_cast<std::uintptr_t>(GetId()), model_.Position());
}

std::intptr_t CUpDownTS::OnMessage(const platform::Message& message) {
  // Only timer messages are acted on; every message returns 0.
  if (message.id == platform::kMsgTimer) OnTimer(message.wparam);
  return 0;
}

void CUpDownTS::OnTimer(std::uintptr_t id) {
  // Timer ids that AutoRepeat does not claim are ignored.
  if (AutoRepeat::OnTimer(timers_, id) == AutoRepeat::Fired::kOther) return;
  // Steps only while the pointer stays on the pressed arrow.
  if (pressed_ != Arrow::kNone && hover_ == pressed_) Step(pressed_ == Arrow::kUp ? 1 : -1);
}

void CUpDownTS::ShowFocusCues(bool show) {
  if (cues_ == show) return;
  cues_ = show;
  Repaint();
}

void CUpDownTS::SetValue(const std::wstring& value, std::int32_t access) {
  // The position comes from the text's leading integer. Because this goes through SetPos, the
  // dialog is not notified.
  SetPos(LeadingInteger(value));
  ApplyAccess(*this, access);
}

std::wstring CUpDownTS::GetValue() const { return std::to_wstring(model_.Position()); }

void CUpDownTS::Enable(bool enable) {
  CObjectWndTS::Enable(enable);
  // Disabling during a press drops the press and stops the repeat, so no later tick steps a
  // disabled control.
  if (!enable) {
    pressed_ = Arrow::kNone;
    AutoRepeat::Stop(timers_);
  }
  Repaint();
}

void CUpDownTS::OnResize(platform::Size) { Repaint(); }

void CUpDownTS::PaintControl(platform::Surface& dc, const platform::Rect& all) {
  IToolkitHost* host = Host();
  const bool enabled = IsEnabled();
  const bool horizontal = IsHorizontal();
  for (Arrow arrow : {Arrow::kUp, Arrow::kDown}) {
    const platform::Rect r = ArrowRect(arrow);
    // An arrow looks pressed only while the pointer is still over it.
    const bool pressed = enabled && pressed_ == arrow && hover_ == arrow;
    const bool over = enabled && hover_ == arrow;
    const std::wstring_view back = pressed ? pieces::kUpDownBackPressed : over ? pieces::kUpDownBackOver : pieces::kUpDownBack;
    // Without the skin piece, the fallback is a 1-pixel frame in the line colour filled with the
    // state's colour.
    if (!pieces::Draw(host, dc, back, r, 4, 4)) {
      dc.FillRect(r, pieces::kLines);
      dc.FillRect(platform::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, pressed ? pieces::kPress
                                                                                    : over  ? pieces::kHover
                                                                                            : pieces::kWhite);
    }
    // Up is at its end once the position reaches the maximum; down is at its end at the minimum.
    const bool at_end = arrow == Arrow::kUp ? model_.Position() >= model_.Maximum() : model_.Position() <= model_.Minimum();
    // An arrow that cannot step further is drawn muted.
    const bool muted = !enabled || at_end;
    std::wstring_view glyph;
    if (arrow == Arrow::kUp) {
      glyph = horizontal ? (muted ? pieces::kArrowRightDisabled : pieces::kArrowRight)
                         : (muted ? pieces::kArrowUpDisabled : pieces::kArrowUp);
    } else {
      glyph = horizontal ? (muted ? pieces::kArrowLeftDisabled : pieces::kArrowLeft)
                         : (muted ? pieces::kArrowDownDisabled : pieces::kArrowDown);
    }
    // The drawn triangle is used only when the skin has no glyph.
    if (!pieces::DrawCentred(host, dc, glyph, r)) {
      DrawTriangle(dc, r, arrow == Arrow::kUp, horizontal, muted ? pieces::kMuted : pieces::kSlate);
    }
  }
  // The focus outline needs both the cue flag and real focus.
  if (cues_ && window_ != nullptr && window_->HasFocus()) pieces::Outline(dc, all, pieces::kAccent);
}

void CUpDownTS::OnMousePress(const platform::MouseEvent& event) {
  // Only a left press on an enabled control counts.
  if (event.button != platform::MouseButton::kLeft || !IsEnabled()) return;
  const Arrow arrow = ArrowAt(event.pos);
  if (arrow == Arrow::kNone) return;
  if (window_ != nullptr) {
    window_->SetFocus();
    // Capture keeps move and release events coming after the pointer leaves the control, so the
    // release that ends the press still arrives.
    window_->SetMouseCapture(true);
  }
  pressed_ = arrow;
  hover_ = arrow;
  // The first step happens at once; AutoRepeat supplies the later ones.
  Step(arrow == Arrow::kUp ? 1 : -1);
  AutoRepeat::Start(timers_);
  Repaint();
}

void CUpDownTS::OnMouseMove(const platform::MouseEvent& event) {
  const Arrow over = ArrowAt(event.pos);
  if (over == hover_) return;
  hover_ = over;
  Repaint();
}

void CUpDownTS::OnMouseRelease(const platform::MouseEvent& event) {
  // A release with no press on an arrow is ignored.
  if (event.button != platform::MouseButton::kLeft || pressed_ == Arrow::kNone) return;
  if (window_ != nullptr) window_->SetMouseCapture(false);
  pressed_ = Arrow::kNone;
  // hover_ is recomputed from the release point, since the pointer may have left the arrow during
  // capture.
  hover_ = ArrowAt(event.pos);
  AutoRepeat::Stop(timers_);
  Repaint();
}

void CUpDownTS::OnMouseLeave() {
  if (hover_ == Arrow::kNone) return;
  hover_ = Arrow::kNone;
  Repaint();
}

bool CUpDownTS::OnKeyPress(const platform::KeyEvent& event) {
  // Combinations with Control or Alt are left to other handlers.
  if (!IsEnabled() || (event.modifiers & (platform::kModControl | platform::kModAlt)) != 0) return false;
  switch (event.key) {
    case platform::kKeyUp:
    case platform::kKeyRight:
    // Right and Page Up step up, matching up being the right half of a horizontal control.
    case platform::kKeyPrior: Step(1); return true;
    case platform::kKeyDown:
    case platform::kKeyLeft:
    case platform::kKeyNext: Step(-1); return true;
    default: return false;
  }
}

void CUpDownTS::OnFocusChange(bool focused) {
  // Losing the focus during a press cancels it the same way disabling does.
  if (!focused && pressed_ != Arrow::kNone) {
    pressed_ = Arrow::kNone;
    AutoRepeat::Stop(timers_);
  }
  Repaint();
}

}  // namespace toolkit
