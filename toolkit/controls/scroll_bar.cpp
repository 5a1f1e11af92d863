/*
 * Keeps a scroll position in the owner's units, clamped to [0, total - page], and maps it to a
 * thumb whose length is proportional to page / total within the bar's rectangle. OnPress, OnMove
 * and OnRelease turn mouse input back into position changes: a press on the thumb records where it
 * was grabbed, and later moves convert the pixels moved since then into units through Travel. Draw
 * chooses the thumb's picture from the drag, hover or forced look.
 */
#include "toolkit/controls/scroll_bar.h"

#include <algorithm>

#include "toolkit/controls/skin_pieces.h"

namespace toolkit {

// A negative total counts as empty and a page below 1 as 1, so MaxPosition never goes negative;
// the position is then pulled into the new range, e.g. position 90 with total 100 and page 20
// becomes 80.
void CScrollBarTS::SetRange(int total, int page) {
  total_ = std::max(total, 0);
  page_ = std::max(page, 1);
  position_ = std::clamp(position_, 0, MaxPosition());
}

bool CScrollBarTS::SetPosition(int position) {
  position = std::clamp(position, 0, MaxPosition());
  if (position == position_) return false;
  position_ = position;
  return true;
}

// The track height less the thumb's length, never below 0.
int CScrollBarTS::Travel() const {
  return std::max(rect_.Height() - ThumbRect().Height(), 0);
}

platform::Rect CScrollBarTS::ThumbRect() const {
  if (!IsNeeded() || rect_.IsEmpty()) return platform::Rect{};
  const int track = rect_.Height();
  // Proportional, but never too small to grab; 64-bit so that 50,000 rows
  // times a tall window do not overflow.
  int length = static_cast<int>(static_cast<long long>(track) * page_ / total_);
  // E.g. a 300-pixel track with page 20 of total 1000 gives 6, raised to kMinThumb; on a track
  // shorter than kMinThumb the thumb fills the whole track.
  length = std::clamp(length, std::min(kMinThumb, track), track);
  const int travel = track - length;
  // MaxPosition is above 0 here because IsNeeded holds; e.g. travel 280 at position 490 of 980
  // gives offset 140.
  const int offset = static_cast<int>(static_cast<long long>(travel) * position_ / MaxPosition());
  return platform::Rect{rect_.left, rect_.top + offset, rect_.right, rect_.top + offset + length};
}

CScrollBarTS::Part CScrollBarTS::HitTest(platform::Point p) const {
  if (!IsNeeded() || !rect_.Contains(p.x, p.y)) return Part::kNone;
  const platform::Rect thumb = ThumbRect();
  if (p.y < thumb.top) return Part::kBefore;
  if (p.y >= thumb.bottom) return Part::kAfter;
  return Part::kThumb;
}

// Clicks on the track move one page, clamped by SetPosition; a thumb press only records the grab
// point and position, so it reports no change.
bool CScrollBarTS::OnPress(platform::Point p) {
  switch (HitTest(p)) {
    case Part::kBefore: return SetPosition(position_ - page_);
    case Part::kAfter: return SetPosition(position_ + page_);
    case Part::kThumb:
      dragging_ = true;
      grab_y_ = p.y;
      grab_position_ = position_;
      return false;
    case Part::kNone: return false;
  }
  return false;
}

bool CScrollBarTS::OnMove(platform::Point p) {
  if (!dragging_) return false;
  const int travel = Travel();
  if (travel <= 0) return false;
  // Rounded to the nearest unit so that the thumb follows the mouse both ways.
  const long long moved = static_cast<long long>(p.y - grab_y_) * MaxPosition();
  const long long units = moved >= 0 ? (moved + travel / 2) / travel : -((-moved + travel / 2) / travel);
  return SetPosition(grab_position_ + static_cast<int>(units));
}

bool CScrollBarTS::OnRelease(platform::Point p) {
  // The last point is applied before dragging_ is cleared, since OnMove ignores input once it is.
  const bool changed = OnMove(p);
  dragging_ = false;
  return changed;
}

bool CScrollBarTS::SetHover(bool over_thumb) {
  if (hover_ == over_thumb) return false;
  hover_ = over_thumb;
  return true;
}

void CScrollBarTS::Draw(platform::Surface& dc, IToolkitHost* host) const {
  if (!IsNeeded() || rect_.IsEmpty()) return;
  // Track and thumb keep 6 pixels at their top and bottom ends when stretched.
  pieces::DrawOrFill(host, dc, pieces::kScrollTrack, rect_, pieces::kTrack, 0, 6);
  const platform::Rect thumb = ThumbRect();
  if (dragging_ || forced_ == ControlLook::kPressed) {
    pieces::DrawOrFill(host, dc, pieces::kScrollThumbPressed, thumb, pieces::kThumbPressed, 0, 6);
  } else if (hover_ || forced_ == ControlLook::kHover) {
    pieces::DrawOrFill(host, dc, pieces::kScrollThumbOver, thumb, pieces::kThumbOver, 0, 6);
  } else {
    pieces::DrawOrFill(host, dc, pieces::kScrollThumb, thumb, pieces::kThumb, 0, 6);
  }
}

}  // namespace toolkit
