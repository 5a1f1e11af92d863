/*
 * Copies pixels between surfaces, clipping first to the source's bounds and then to the
 * destination's clip box, one row at a time with std::copy.
 */
#include "toolkit/details/blit.h"

#include <algorithm>

namespace toolkit::details {

void Blit(platform::Surface& dest, int x, int y, const platform::Surface& source, const platform::Rect& source_rect) {
  const platform::Rect from = source_rect.Intersect(platform::Rect{0, 0, source.width(), source.height()});
  if (from.IsEmpty()) return;
  // If clipping moved the source's left or top edge, the target moves by the same amount:
  // source_rect.left -3 clipped to 0 shifts dx 3 to the right.
  const int dx = x + (from.left - source_rect.left);
  const int dy = y + (from.top - source_rect.top);
  const platform::Rect to = platform::Rect::FromSize(dx, dy, from.Width(), from.Height()).Intersect(dest.ClipBox());
  for (int row = to.top; row < to.bottom; ++row) {
    const std::uint32_t* in = source.Row(from.top + (row - dy)) + from.left + (to.left - dx);
    std::copy(in, in + to.Width(), dest.Row(row) + to.left);
  }
}

}  // namespace toolkit::details
