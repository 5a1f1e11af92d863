/*
 * Splits the control's area into a first pane, a bar and a second pane that are found by name in
 * Load. Until the first layout, split_ holds -1. Arrange picks the orientation from the control's
 * current shape, fixes split_ on its first run and places the three panes. A press on the bar
 * starts a drag with mouse capture. Each move goes through SetSplit, which clamps and lays the
 * panes out again, and the release posts the final split to the dialog.
 */
#include "toolkit/controls/splitter.h"

#include <algorithm>

#include "toolkit/controls/skin_pieces.h"
#include "toolkit/flags.h"
#include "toolkit/messages.h"

namespace toolkit {

namespace {

// Width for side by side, height for stacked: the extent along which the panes follow one another.
int Along(CSplitterCtrlsTS::Orientation o, const Position& p) {
  return o == CSplitterCtrlsTS::Orientation::kSideBySide ? p.width : p.height;
}

}  // namespace

void CSplitterCtrlsTS::Load(const skin::__packet& record, WithPlacement placement) {
  CFamilyContainerTS::Load(record, placement);
  first_ = FindChild(L"splitter_pane_lt");
  bar_ = FindChild(L"splitter_pane_center");
  second_ = FindChild(L"splitter_pane_rb");
  if (record.Has(skin::field::splitter::kMinFirst)) {
    // A negative minimum in the record is raised to 0.
    min_first_ = std::max(0, record.GetNumber(skin::field::splitter::kMinFirst));
  }
  if (record.Has(skin::field::splitter::kMinSecond)) {
    min_second_ = std::max(0, record.GetNumber(skin::field::splitter::kMinSecond));
  }
  // The shape is known once placed; the records' sizes along either axis
  // are read when the first layout picks the orientation.
  split_ = -1;
}

CSplitterCtrlsTS::Orientation CSplitterCtrlsTS::GetOrientation() const {
  const platform::Rect r = ContainerRect();
  return r.Width() >= r.Height() ? Orientation::kSideBySide : Orientation::kStacked;
}

int CSplitterCtrlsTS::Length() const {
  const platform::Rect r = ContainerRect();
  return GetOrientation() == Orientation::kSideBySide ? r.Width() : r.Height();
}

// The upper limit leaves room for the bar and the second pane's minimum, and min_first_ is applied
// last, so it wins when both cannot fit. For example, length 300, bar 6 and min_second_ 20 give a
// high of 274, so 290 becomes 274 and 5 becomes 20; with length 30 the high is 4 and the result is
// still 20.
int CSplitterCtrlsTS::Clamp(int split) const {
  const int high = Length() - bar_size_ - min_second_;
  return std::max(std::min(split, high), min_first_);
}

void CSplitterCtrlsTS::SetSplit(int split) {
  // Clamping comes before the comparison, so a drag past a limit that lands on the current split
  // does no layout.
  split = Clamp(split);
  if (split == split_) return;
  split_ = split;
  Arrange();
  Relayout();
}

platform::Rect CSplitterCtrlsTS::BarRect() const {
  const platform::Rect r = ContainerRect();
  if (GetOrientation() == Orientation::kSideBySide) {
    return platform::Rect{r.left + split_, r.top, r.left + split_ + bar_size_, r.bottom};
  }
  return platform::Rect{r.left, r.top + split_, r.right, r.top + split_ + bar_size_};
}

void CSplitterCtrlsTS::Arrange() {
  const platform::Rect r = ContainerRect();
  const Orientation o = GetOrientation();
  if (split_ < 0) {
    // First layout: the record sizes along the split.
    if (bar_ != nullptr && Along(o, bar_->GetPosition()) > 0) bar_size_ = Along(o, bar_->GetPosition());
    // A first pane whose record gives no size along the axis starts at half the length, e.g. 200
    // of 400.
    split_ = first_ != nullptr && Along(o, first_->GetPosition()) > 0 ? Along(o, first_->GetPosition()) : Length() / 2;
  }
  split_ = Clamp(split_);
  const int length = Length();
  // Missing panes are skipped and negative sizes become 0; each pane is aligned left and top, then
  // given a position measured from the control's origin.
  const auto place = [&](CObjectTS* pane, int from, int size) {
    if (pane == nullptr) return;
    pane->SetAlign(kAlignLeft | kAlignTop);
    if (o == Orientation::kSideBySide) {
      pane->SetPosition(Position{from, 0, std::max(size, 0), r.Height()});
    } else {
      pane->SetPosition(Position{0, from, r.Width(), std::max(size, 0)});
    }
  };
  place(first_, 0, split_);
  place(bar_, split_, bar_size_);
  // The second pane takes the rest: length 300, split 100 and bar 6 put it at 106 with size 194.
  place(second_, split_ + bar_size_, length - split_ - bar_size_);
}

void CSplitterCtrlsTS::OnResize(platform::Size size) {
  // The panes get their new positions before the base class handles the resize.
  Arrange();
  CFamilyContainerTS::OnResize(size);
}

void CSplitterCtrlsTS::EraseBackground(platform::Surface& dc, const platform::Rect& rect) {
  CFamilyContainerTS::EraseBackground(dc, rect);
  if (split_ < 0) return;
  // The grip in the middle of the bar, under whatever the bar pane draws.
  const platform::Rect bar = BarRect();
  const bool side = GetOrientation() == Orientation::kSideBySide;
  // Without the skin's grip picture, three 2-by-2 dots 5 pixels apart run along the bar's centre
  // line: vertically for side by side, horizontally for stacked.
  if (!pieces::DrawCentred(GetEngine(), dc, side ? pieces::kSplitterGripVertical : pieces::kSplitterGrip, bar)) {
    const int cx = (bar.left + bar.right) / 2;
    const int cy = (bar.top + bar.bottom) / 2;
    for (int i = -1; i <= 1; ++i) {
      const int x = side ? cx - 1 : cx + i * 5 - 1;
      const int y = side ? cy + i * 5 - 1 : cy - 1;
      dc.FillRect(platform::Rect{x, y, x + 2, y + 2}, pieces::kThumbOver);
    }
  }
}

void CSplitterCtrlsTS::OnMousePress(const platform::MouseEvent& event) {
  CFamilyContainerTS::OnMousePress(event);
  if (event.button != platform::MouseButton::kLeft || !IsEnabled() || split_ < 0) return;
  if (!BarRect().Contains(event.pos.x, event.pos.y)) return;
  dragging_ = true;
  // The grab offset keeps the bar from jumping under the pointer: with split 100, a press at 103
  // gives 3, and a move to 150 asks for 147.
  grab_ = (GetOrientation() == Orientation::kSideBySide ? event.pos.x : event.pos.y) - split_;
  if (window_ != nullptr) window_->SetMouseCapture(true);
}

void CSplitterCtrlsTS::OnMouseMove(const platform::MouseEvent& event) {
  CFamilyContainerTS::OnMouseMove(event);
  const bool side = GetOrientation() == Orientation::kSideBySide;
  if (dragging_) {
    SetSplit((side ? event.pos.x : event.pos.y) - grab_);
    return;
  }
  // The cursor changes only while no drag is in progress and the split is known.
  if (window_ != nullptr && split_ >= 0) {
    const bool over = BarRect().Contains(event.pos.x, event.pos.y);
    window_->SetCursor(!over ? platform::CursorShape::kArrow
                       : side ? platform::CursorShape::kSizeWE
                              : platform::CursorShape::kSizeNS);
  }
}

void CSplitterCtrlsTS::OnMouseRelease(const platform::MouseEvent& event) {
  if (!dragging_ || event.button != platform::MouseButton::kLeft) return;
  dragging_ = false;
  if (window_ != nullptr) window_->SetMouseCapture(false);
  // The dialog receives the control's id and the clamped split as it stands after the last move.
  PostToDialog(kMsgSplitterMoved, static_cast<std::uintptr_t>(GetId()), split_);
}

}  // namespace toolkit
