/*
 * SliderModel keeps a position clamped to [minimum, maximum]; CSliderTS maps it onto a thumb
 * moving across the client width, draws track, accent fill, focus ring and thumb, and turns mouse,
 * wheel and key input into position changes. Each change goes through Step or a direct
 * SetPosition, is repainted, and is reported to the dialog as a SliderNotification under
 * kMsgSliderNotify. Every gesture ends with kEndTrack: on mouse release after a drag or page,
 * after each wheel step, and on the key release following a handled key. The dragging_, paging_,
 * hover_ and key_moved_ flags carry state from press and key handlers to the matching move and
 * release handlers.
 */
#include "toolkit/controls/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "toolkit/container.h"
#include "toolkit/controls/skin_pieces.h"
#include "toolkit/messages.h"

namespace toolkit {

namespace {

constexpr int kTrackHeight = 4;

// A 2-pixel ring just outside the circle in `box`, its edges smoothed.
void DrawRing(platform::Surface& dc, const platform::Rect& box, std::uint32_t colour) {
  // The ring's inner radius is half the box width, so the box is taken as square, as the thumb is.
  const double cx = (box.left + box.right) / 2.0;
  const double cy = (box.top + box.bottom) / 2.0;
  const double inner = box.Width() / 2.0;
  const double outer = inner + 2.0;
  // Blends the three colour bytes at shifts 0, 8 and 16 by `a`; the result is always opaque.
  const auto mix = [](std::uint32_t under, std::uint32_t over, double a) {
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      const double u = (under >> shift) & 0xFF;
      const double o = (over >> shift) & 0xFF;
      out |= static_cast<std::uint32_t>(u + (o - u) * a + 0.5) << shift;
    }
    return out;
  };
  // A 3-pixel margin covers the 2-pixel ring plus its half-pixel smoothing; pixels outside the
  // surface are skipped.
  for (int y = box.top - 3; y < box.bottom + 3; ++y) {
    for (int x = box.left - 3; x < box.right + 3; ++x) {
      if (x < 0 || y < 0 || x >= dc.width() || y >= dc.height()) continue;
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // Coverage ramps over one pixel at each edge: a pixel centre at distance inner + 1 gets 1,
      // one at exactly inner gets 0.5.
      const double a = std::clamp(outer - d + 0.5, 0.0, 1.0) * std::clamp(d - inner + 0.5, 0.0, 1.0);
      if (a > 0.0) dc.SetPixel(x, y, mix(dc.Pixel(x, y), colour, a));
    }
  }
}

}  // namespace

void SliderModel::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  // A maximum below the minimum collapses the range to the minimum.
  maximum_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, minimum_, maximum_);
}

bool SliderModel::SetPosition(int position) {
  position = std::clamp(position, minimum_, maximum_);
  if (position == position_) return false;
  position_ = position;
  return true;
}

platform::Rect CSliderTS::ClientRect() const {
  // Geometry comes from the window when there is one, else from GetRect; either way the origin
  // becomes 0, 0.
  const platform::Rect r = window_ != nullptr ? window_->Geometry() : GetRect();
  return platform::Rect{0, 0, r.Width(), r.Height()};
}

void CSliderTS::SetPos(int position) {
  if (model_.SetPosition(position)) Repaint();
}

void CSliderTS::SetRange(int minimum, int maximum) {
  model_.SetRange(minimum, maximum);
  Repaint();
}

void CSliderTS::SetFocusRectShown(bool shown) {
  if (focus_rect_ == shown) return;
  focus_rect_ = shown;
  Repaint();
}

void CSliderTS::SetValue(const std::wstring& value, std::int32_t access) {
  SetPos(LeadingInteger(value));
  ApplyAccess(*this, access);
}

std::wstring CSliderTS::GetValue() const { return std::to_wstring(model_.Position()); }

platform::Rect CSliderTS::ThumbRect() const {
  const platform::Rect c = ClientRect();
  const int travel = std::max(c.Width() - kThumb, 0);
  const long long span = static_cast<long long>(model_.Maximum()) - model_.Minimum();
  const int offset =
      span > 0 ? static_cast<int>(travel * (static_cast<long long>(model_.Position()) - model_.Minimum()) / span) : 0;
  const int top = (c.Height() - kThumb) / 2;
  return platform::Rect::FromSize(offset, top, kThumb, kThumb);
}

int CSliderTS::PositionAt(int x) const {
  // Travel is floored at 1 so the division below cannot be by zero.
  const int travel = std::max(ClientRect().Width() - kThumb, 1);
  const long long span = static_cast<long long>(model_.Maximum()) - model_.Minimum();
  const long long along = std::clamp(x - kThumb / 2, 0, travel);
  // The inverse of ThumbRect, with `x` read as the thumb's centre and rounded to the nearest
  // position: travel 180, range 0..100, x - kThumb / 2 = 91 gives (9100 + 90) / 180 = 51.
  return model_.Minimum() + static_cast<int>((along * span + travel / 2) / travel);
}

void CSliderTS::Send(SliderEvent event) {
  const SliderNotification notification{event, GetId(), model_.Position(), this};
  SendToDialog(kMsgSliderNotify, static_cast<std::uintptr_t>(GetId()), reinterpret_cast<std::intptr_t>(&notification));
}

void CSliderTS::Step(int position, SliderEvent event) {
  // The event is sent even when the position was already at its limit and did not change.
  if (model_.SetPosition(position)) Repaint();
  Send(event);
}

void CSliderTS::Enable(bool enable) {
  CObjectWndTS::Enable(enable);
  Repaint();
}

void CSliderTS::PaintControl(platform::Surface& dc, const platform::Rect& rect) {
  IToolkitHost* host = Host();
  const bool enabled = IsEnabled();
  const int track_top = rect.top + (rect.Height() - kTrackHeight) / 2;
  const platform::Rect thumb = ThumbRect().Offset(rect.left, rect.top);
  const int centre = (thumb.left + thumb.right) / 2;
  // The track reaches 2 pixels past the thumb centre's extremes, so it shows under the thumb at
  // the minimum and maximum.
  const platform::Rect track{rect.left + kThumb / 2 - 2, track_top, rect.right - kThumb / 2 + 2, track_top + kTrackHeight};
  pieces::DrawOrFill(host, dc, pieces::kSliderTrack, track, pieces::kTrack, 2, 0);
  // The accent up to the value, only while the slider can be used.
  const platform::Rect fill{track.left, track.top, std::max(centre, track.left), track.bottom};
  if (enabled) pieces::DrawOrFill(host, dc, pieces::kSliderFill, fill, pieces::kAccent, 2, 0);
  const bool dragging = dragging_ || forced_ == ControlLook::kPressed;
  const bool hover = hover_ || forced_ == ControlLook::kHover;
  if ((has_focus_ && focus_rect_) || forced_ == ControlLook::kFocused) {
    // The focus ring: the accent two pixels around the round thumb.
    DrawRing(dc, thumb, pieces::kAccent);
  }
  const std::wstring_view look = !enabled   ? pieces::kSliderThumbDisabled
                                 : dragging  ? pieces::kSliderThumbPressed
                                 : hover     ? pieces::kSliderThumbOver
                                             : pieces::kSliderThumb;
  if (!pieces::Draw(host, dc, look, thumb)) {
    const std::uint32_t colour = !enabled ? pieces::kMuted : dragging ? pieces::kThumbPressed : pieces::kSlate;
    // The three overlapping fills approximate a rounded square, cutting the corners by 3 and 1
    // pixels.
    dc.FillRect(platform::Rect{thumb.left + 3, thumb.top, thumb.right - 3, thumb.bottom}, colour);
    dc.FillRect(platform::Rect{thumb.left, thumb.top + 3, thumb.right, thumb.bottom - 3}, colour);
    dc.FillRect(platform::Rect{thumb.left + 1, thumb.top + 1, thumb.right - 1, thumb.bottom - 1}, colour);
  }
}

bool CSliderTS::ForceLook(ControlLook look) {
  forced_ = look;
  Repaint();
  return true;
}

void CSliderTS::Draw(platform::Surface&, int, int) {
  // The window shows the slider; the container's buffer keeps its own background.
}

void CSliderTS::OnResize(platform::Size) { Repaint(); }

void CSliderTS::OnMousePress(const platform::MouseEvent& e) {
  if (e.button != platform::MouseButton::kLeft || !IsEnabled()) return;
  if (window_ != nullptr) {
    window_->SetFocus();
    window_->SetMouseCapture(true);
  }
  const platform::Rect thumb = ThumbRect();
  if (thumb.Contains(e.pos.x, e.pos.y)) {
    dragging_ = true;
    // The distance from the thumb's centre is kept so that dragging does not make the thumb jump
    // to the mouse.
    grab_offset_ = e.pos.x - (thumb.left + kThumb / 2);
    Repaint();
    return;
  }
  // Marks a page press so that the release sends kEndTrack; each press moves one page only.
  paging_ = true;
  if (e.pos.x < thumb.left) {
    Step(model_.Position() - model_.PageSize(), SliderEvent::kPageUp);
  } else {
    Step(model_.Position() + model_.PageSize(), SliderEvent::kPageDown);
  }
}

void CSliderTS::OnMouseMove(const platform::MouseEvent& e) {
  if (dragging_) {
    // Subtracting grab_offset_ gives PositionAt the thumb centre's x; kThumbTrack is sent only
    // when the position changed.
    if (model_.SetPosition(PositionAt(e.pos.x - grab_offset_))) {
      Repaint();
      Send(SliderEvent::kThumbTrack);
    }
    return;
  }
  const bool over = ThumbRect().Contains(e.pos.x, e.pos.y);
  if (over != hover_) {
    hover_ = over;
    Repaint();
  }
}

void CSliderTS::OnMouseRelease(const platform::MouseEvent& e) {
  // A release with no drag or page started by a press sends nothing.
  if (e.button != platform::MouseButton::kLeft || (!dragging_ && !paging_)) return;
  if (window_ != nullptr) window_->SetMouseCapture(false);
  if (dragging_) {
    dragging_ = false;
    // The release point sets the final position, and kThumbPosition is sent even if it did not
    // change.
    model_.SetPosition(PositionAt(e.pos.x - grab_offset_));
    Repaint();
    Send(SliderEvent::kThumbPosition);
  }
  paging_ = false;
  Send(SliderEvent::kEndTrack);
}

void CSliderTS::OnMouseLeave() {
  // The hover look stays while dragging, since the thumb is still held.
  if (hover_ && !dragging_) {
    hover_ = false;
    Repaint();
  }
}

void CSliderTS::OnMouseWheel(const platform::MouseEvent&, int delta) {
  if (!IsEnabled() || delta == 0) return;
  // Away from the user is up, as on the desktop's own sliders.
  if (delta > 0) {
    Step(model_.Position() + model_.LineSize(), SliderEvent::kLineDown);
  } else {
    Step(model_.Position() - model_.LineSize(), SliderEvent::kLineUp);
  }
  Send(SliderEvent::kEndTrack);
}

bool CSliderTS::OnKeyPress(const platform::KeyEvent& e) {
  if (!IsEnabled()) return false;
  const int p = model_.Position();
  switch (e.key) {
    case platform::kKeyLeft:
    case platform::kKeyUp: Step(p - model_.LineSize(), SliderEvent::kLineUp); break;
    case platform::kKeyRight:
    case platform::kKeyDown: Step(p + model_.LineSize(), SliderEvent::kLineDown); break;
    case platform::kKeyPrior: Step(p - model_.PageSize(), SliderEvent::kPageUp); break;
    case platform::kKeyNext: Step(p + model_.PageSize(), SliderEvent::kPageDown); break;
    case platform::kKeyHome: Step(model_.Minimum(), SliderEvent::kTop); break;
    case platform::kKeyEnd: Step(model_.Maximum(), SliderEvent::kBottom); break;
    default: return false;
  }
  // Only handled keys set this, so a key release sends one kEndTrack however many repeats moved
  // the slider.
  key_moved_ = true;
  return true;
}

bool CSliderTS::OnKeyRelease(const platform::KeyEvent&) {
  if (!key_moved_) return false;
  key_moved_ = false;
  Send(SliderEvent::kEndTrack);
  return true;
}

void CSliderTS::OnFocusChange(bool focused) {
  has_focus_ = focused;
  Repaint();
}

}  // namespace toolkit
