/*
 * Draws two progress bars from one SliderModel: the windowed CProgressBarTS paints a flat track
 * and fill, and the container CProgressBarExTS paints picture layers from fields 18 and 19, or the
 * flat look when it has neither. ProgressFillRect gives both the filled share of the rectangle.
 */
#include "toolkit/controls/progress.h"

#include <algorithm>

#include "toolkit/controls/picture_layer.h"
#include "toolkit/controls/skin_pieces.h"

namespace toolkit {

namespace {

// The track and the fill when the skin has no pictures of them: flat, with
// the ends rounded by the slices.
void DrawPlain(IToolkitHost* host, platform::Surface& dc, const SliderModel& model, const platform::Rect& rect,
               bool enabled) {
  pieces::DrawOrFill(host, dc, pieces::kProgressTrack, rect, pieces::kTrack, 4, 4);
  const platform::Rect fill = ProgressFillRect(model, rect);
  if (fill.IsEmpty()) return;
  if (!enabled) {
    // A disabled bar fills in kMuted without using the skin piece.
    dc.FillRect(fill, pieces::kMuted);
  } else {
    // The first 4 is capped at half the fill's width, so a 6-pixel fill passes 3.
    pieces::DrawOrFill(host, dc, pieces::kProgressFill, fill, pieces::kAccent, std::min(4, fill.Width() / 2), 4);
  }
}

}  // namespace

platform::Rect ProgressFillRect(const SliderModel& model, const platform::Rect& rect) {
  // Computed in long long so the range and its product with the width cannot overflow int: range
  // 0..200, position 50 and width 300 give 300*50/200 = 75 pixels.
  const long long span = static_cast<long long>(model.Maximum()) - model.Minimum();
  const long long done = static_cast<long long>(model.Position()) - model.Minimum();
  // An empty or inverted range gives no fill.
  const int width = span > 0 ? static_cast<int>(rect.Width() * done / span) : 0;
  return platform::Rect{rect.left, rect.top, rect.left + width, rect.bottom};
}

void CProgressBarTS::SetRange(int minimum, int maximum) {
  model_.SetRange(minimum, maximum);
  Repaint();
}

void CProgressBarTS::SetPos(int position) {
  // Repaints only when SetPosition reports a change.
  if (model_.SetPosition(position)) Repaint();
}

void CProgressBarTS::SetValue(const std::wstring& value, std::int32_t access) {
  // Only the number at the start of the value is used.
  SetPos(LeadingInteger(value));
  ApplyAccess(*this, access);
}

std::wstring CProgressBarTS::GetValue() const { return std::to_wstring(model_.Position()); }

void CProgressBarTS::Enable(bool enable) {
  CObjectWndTS::Enable(enable);
  Repaint();
}

void CProgressBarTS::OnResize(platform::Size) { Repaint(); }

void CProgressBarTS::PaintControl(platform::Surface& dc, const platform::Rect& all) {
  IToolkitHost* host = Host();
  DrawPlain(host, dc, model_, all, IsEnabled());
}

CProgressBarExTS::CProgressBarExTS() = default;
CProgressBarExTS::~CProgressBarExTS() = default;

void CProgressBarExTS::Load(const skin::__packet& record, WithPlacement placement) {
  CFamilyContainerTS::Load(record, placement);
  IToolkitHost* host = GetEngine();
  track_ = PictureLayer::FromField(host, record, 18);
  fill_ = PictureLayer::FromField(host, record, 19);
  const int maximum = record.GetNumber(skin::field::progress_ex::kMaximum);
  // A missing or non-positive maximum in the record falls back to 0..100.
  model_.SetRange(0, maximum > 0 ? maximum : 100);
}

void CProgressBarExTS::SetRange(int minimum, int maximum) {
  model_.SetRange(minimum, maximum);
  Redraw();
}

void CProgressBarExTS::SetPos(int position) {
  if (model_.SetPosition(position)) Redraw();
}

void CProgressBarExTS::SetValue(const std::wstring& value, std::int32_t access) {
  SetPos(LeadingInteger(value));
  ApplyAccess(*this, access);
}

std::wstring CProgressBarExTS::GetValue() const { return std::to_wstring(model_.Position()); }

void CProgressBarExTS::EraseBackground(platform::Surface& dc, const platform::Rect& rect) {
  CFamilyContainerTS::EraseBackground(dc, rect);
  const bool enabled = IsEnabled();
  // Without either layer the flat look is drawn, with the engine as host.
  if (track_ == nullptr && fill_ == nullptr) {
    DrawPlain(GetEngine(), dc, model_, rect, enabled);
    return;
  }
  if (track_ != nullptr) track_->DrawAt(dc, rect, enabled);
  // The fill layer is laid out in the filled part only, so its pictures fit within that width.
  if (fill_ != nullptr) fill_->DrawAt(dc, ProgressFillRect(model_, rect), enabled);
}

}  // namespace toolkit
