/*
 * Turns alignment flags and a stored position into a rectangle inside a parent, and keeps the
 * placement state that drives it. PlaceRect picks one rule per axis, applies the half-width column
 * rules when kAlignCentreX is set, then stops sides from crossing. CPlacementTS holds the flags,
 * the position and the last computed rectangle. SetPosition clears that rectangle, so GetRect
 * reads empty until Place runs again.
 */
#include "toolkit/placement.h"

#include <algorithm>

#include "toolkit/flags.h"

namespace toolkit {

platform::Rect PlaceRect(std::int32_t a, const Position& p, const platform::Rect& parent) {
  // An empty parent yields an empty rectangle, whatever the flags.
  if (parent.IsEmpty()) return platform::Rect{};
  const platform::Rect& P = parent;
  platform::Rect r;

  // Within each axis the first matching flag wins: left or top, then right or bottom, then
  // stretch, then centre. With no flag set, the axis is placed like left or top.
  if (a & kAlignLeft) {
    r.left = P.left + p.x;
    r.right = r.left + p.width;
  } else if (a & kAlignRight) {
    r.left = P.right - p.x;  // x runs from the parent's right edge to the object's left edge
    r.right = r.left + p.width;
  } else if (a & kAlignStretchX) {
    r.left = P.left + p.x;
    r.right = P.right - p.width;  // width is the right margin
  } else if (a & kAlignCentreX) {
    // Centring example: parent left 10 and right 110, width 20, x 5 gives left (110 - 20 - 10) / 2
    // + 5 + 10 = 55 and right 75.
    r.left = (P.right - p.width - P.left) / 2 + p.x + P.left;
    r.right = r.left + p.width;
  } else {
    r.left = P.left + p.x;
    r.right = r.left + p.width;
  }

  if (a & kAlignTop) {
    r.top = P.top + p.y;
    r.bottom = r.top + p.height;
  } else if (a & kAlignBottom) {
    r.top = P.bottom - p.y;
    r.bottom = r.top + p.height;
  } else if (a & kAlignStretchY) {
    r.top = P.top + p.y;
    r.bottom = P.bottom - p.height;
  } else if (a & kAlignCentreY) {
    r.top = (P.bottom - p.height - P.top) / 2 + p.y + P.top;
    r.bottom = r.top + p.height;
  } else {
    r.top = P.top + p.y;
    r.bottom = r.top + p.height;
  }

  // Half-width layouts: two columns split at the middle of the parent's
  // width, which deliberately leaves out the parent's left edge.
  if (a & kAlignCentreX) {
    // half is measured from 0, not from P.left. For a parent spanning 0 to 200,
    // stretch|left|centre ends at 100 - width.
    const int half = (P.right - P.left) / 2;
    if ((a & kAlignStretchX) && (a & kAlignLeft)) {
      r.right = half - p.width;
    } else if ((a & kAlignStretchX) && (a & kAlignRight)) {
      r.left = half + p.x;
      r.right = P.right - p.width;
    } else if ((a & kAlignLeft) && !(a & kAlignStretchX)) {
      r.left = half + p.x;
      r.right = r.left + p.width;
    }
  }

  // A stretch whose margins exceed the parent gives zero size instead of a negative one. Example:
  // parent width 50, x 30 and margin 30 give left 30 and right 20, so right becomes 30.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

std::int32_t CPlacementTS::ModifyAlign(std::int32_t clear, std::int32_t set) {
  // Bits are cleared before they are set, so a bit named in both arguments ends up set.
  align_ = (align_ & ~clear) | set;
  return align_;
}

void CPlacementTS::SetPosition(const Position& position) {
  position_ = position;
  rect_ = platform::Rect{};
}

}  // namespace toolkit
