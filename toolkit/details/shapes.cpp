/*
 * Software drawing helpers: pixel-aligned rounded fills (FillRoundedRows, FillRoundedSheet) and
 * antialiased rounded rectangles, outlines, corner masks and lines. The antialiased shapes take
 * the signed distance from each pixel centre to the shape's edge and turn it into a coverage
 * between 0 and 1. BlendPixel then mixes the colour into the existing pixel by that coverage,
 * inside the clip box, and writes it opaque. The rounded fills and outlines use plain rectangles
 * for the straight parts and measure distance only inside the four corner squares.
 */
#include "toolkit/details/shapes.h"

#include <algorithm>
#include <cmath>

namespace toolkit::details {

namespace {

// Signed distance from the pixel centre to a rounded rectangle's edge;
// negative inside.
float RoundRectDistance(const platform::Rect& r, float radius, float px, float py) {
  // The box is shrunk by the radius on each side, and q measures how far the pixel lies past that
  // inner box on each axis. For a 20 by 20 rectangle at 0,0 with radius 5 and pixel centre (0.5,
  // 0.5): q = (4.5, 4.5), outside = 6.36, distance = 1.36, so the pixel is beyond the corner.
  const float cx = (static_cast<float>(r.left) + static_cast<float>(r.right)) / 2;
  const float cy = (static_cast<float>(r.top) + static_cast<float>(r.bottom)) / 2;
  const float hx = static_cast<float>(r.Width()) / 2 - radius;
  const float hy = static_cast<float>(r.Height()) / 2 - radius;
  const float qx = std::fabs(px - cx) - hx;
  const float qy = std::fabs(py - cy) - hy;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  const float inside = std::min(std::max(qx, qy), 0.0f);
  return outside + inside - radius;
}

// A distance of 0 (edge through the pixel centre) gives half coverage; -0.5 or less gives full
// coverage, and 0.5 or more gives none.
float Coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

// How far row `y` of `height` rows is inset at each end for a corner of
// `radius`: the circle's x at the row's middle, rounded.
int CornerInset(int y, int height, int radius) {
  // Rows are counted from the nearer of the top or bottom, so both ends get the same inset.
  const int from_edge = std::min(y, height - 1 - y);
  if (from_edge >= radius) return 0;
  // For radius 4, row 0 gives dy = 3.5, dx = 1.94 and an inset of 2; row 3 gives dy = 0.5, dx =
  // 3.97 and an inset of 0.
  const double dy = radius - from_edge - 0.5;
  const double dx = std::sqrt(std::max(0.0, double(radius) * radius - dy * dy));
  return static_cast<int>(radius - dx + 0.5);
}

}  // namespace

void FillRoundedRows(platform::Surface& dc, const platform::Rect& rect, int radius, std::uint32_t argb) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    const int inset = CornerInset(y - rect.top, rect.Height(), radius);
    dc.FillRect(platform::Rect{rect.left + inset, y, rect.right - inset, y + 1}, argb);
  }
}

void FillRoundedSheet(platform::Surface& dc, const platform::Rect& rect, int radius, std::uint32_t border,
                      std::uint32_t fill) {
  FillRoundedRows(dc, rect, radius, border);
  // The inner rows, one pixel in and with radius - 1, cover the border rows except for a 1-pixel
  // ring.
  FillRoundedRows(dc, platform::Rect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, radius - 1, fill);
}

void BlendPixel(platform::Surface& dc, int x, int y, std::uint32_t argb, float coverage) {
  // Pixels outside the clip box and zero coverage are skipped; coverage is capped at 1.
  if (!dc.ClipBox().Contains(x, y) || coverage <= 0) return;
  // The source alpha is scaled by the coverage. The result is written fully opaque whatever the
  // destination's alpha was.
  const float a = static_cast<float>(argb >> 24) / 255.0f * std::min(coverage, 1.0f);
  const std::uint32_t d = dc.Pixel(x, y);
  auto mix = [a](std::uint32_t s, std::uint32_t t) {
    return static_cast<std::uint32_t>(std::lround(static_cast<float>(s) * a + static_cast<float>(t) * (1 - a)));
  };
  const std::uint32_t r = mix((argb >> 16) & 0xFF, (d >> 16) & 0xFF);
  const std::uint32_t g = mix((argb >> 8) & 0xFF, (d >> 8) & 0xFF);
  const std::uint32_t b = mix(argb & 0xFF, d & 0xFF);
  dc.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
}

void FillRectBlended(platform::Surface& dc, const platform::Rect& rect, std::uint32_t argb) {
  const platform::Rect r = rect.Intersect(dc.ClipBox());
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) BlendPixel(dc, x, y, argb, 1.0f);
  }
}

namespace {

// Fills the rectangle but its four r x r corner squares, where `corner`
// draws pixel by pixel.
template <typename Corner>
void RoundedShape(platform::Surface& dc, const platform::Rect& rect, int r, std::uint32_t argb, Corner corner) {
  // An opaque colour can use plain FillRect; a translucent one has to blend pixel by pixel.
  const bool opaque = (argb >> 24) == 0xFF;
  auto fill = [&](const platform::Rect& part) {
    if (opaque) {
      dc.FillRect(part, argb);
    } else {
      FillRectBlended(dc, part, argb);
    }
  };
  // The radius is clamped to half the smaller side so the corner squares do not overlap. The three
  // fills are the top strip between the corners, the full-width middle, and the bottom strip.
  r = std::min({r, rect.Width() / 2, rect.Height() / 2});
  fill(platform::Rect{rect.left + r, rect.top, rect.right - r, rect.top + r});
  fill(platform::Rect{rect.left, rect.top + r, rect.right, rect.bottom - r});
  fill(platform::Rect{rect.left + r, rect.bottom - r, rect.right - r, rect.bottom});
  for (const int cy : {rect.top, rect.bottom - r}) {
    for (const int cx : {rect.left, rect.right - r}) {
      for (int y = cy; y < cy + r; ++y) {
        for (int x = cx; x < cx + r; ++x) corner(x, y);
      }
    }
  }
}

}  // namespace

void FillRoundRect(platform::Surface& dc, const platform::Rect& rect, float radius, std::uint32_t argb) {
  if (rect.IsEmpty()) return;
  // The radius is rounded up so the corner squares hold the whole curve; the distance still uses
  // the exact float radius.
  RoundedShape(dc, rect, static_cast<int>(std::ceil(std::max(radius, 0.0f))), argb, [&](int x, int y) {
    const float d = RoundRectDistance(rect, radius, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    BlendPixel(dc, x, y, argb, Coverage(d));
  });
}

void StrokeRoundRect(platform::Surface& dc, const platform::Rect& rect, float radius, std::uint32_t argb) {
  if (rect.IsEmpty()) return;
  // A band one pixel wide just inside the edge: straight sides as lines,
  // the corners pixel by pixel.
  const int r = std::min({static_cast<int>(std::ceil(std::max(radius, 0.0f))), rect.Width() / 2, rect.Height() / 2});
  FillRectBlended(dc, platform::Rect{rect.left + r, rect.top, rect.right - r, rect.top + 1}, argb);
  FillRectBlended(dc, platform::Rect{rect.left + r, rect.bottom - 1, rect.right - r, rect.bottom}, argb);
  FillRectBlended(dc, platform::Rect{rect.left, rect.top + r, rect.left + 1, rect.bottom - r}, argb);
  FillRectBlended(dc, platform::Rect{rect.right - 1, rect.top + r, rect.right, rect.bottom - r}, argb);
  for (const int cy : {rect.top, rect.bottom - r}) {
    for (const int cx : {rect.left, rect.right - r}) {
      for (int y = cy; y < cy + r; ++y) {
        for (int x = cx; x < cx + r; ++x) {
          const float d = RoundRectDistance(rect, radius, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
          // The band's centre line lies half a pixel inside the edge. fabs(d + 0.5) - 0.5 is the
          // distance to the outside of that 1-pixel band, so pixels on the centre line get full
          // coverage.
          BlendPixel(dc, x, y, argb, Coverage(std::fabs(d + 0.5f) - 0.5f));
        }
      }
    }
  }
}

void FillRoundRectCorners(platform::Surface& dc, const platform::Rect& rect, float radius, std::uint32_t argb) {
  // Only the four corner squares are touched. The inverted coverage paints the pixels outside the
  // rounded edge and skips those fully inside, which masks the corners.
  const int r = static_cast<int>(std::ceil(radius));
  const int xs[] = {rect.left, rect.right - r};
  const int ys[] = {rect.top, rect.bottom - r};
  for (int cy : ys) {
    for (int cx : xs) {
      for (int y = cy; y < cy + r; ++y) {
        for (int x = cx; x < cx + r; ++x) {
          const float d = RoundRectDistance(rect, radius, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
          BlendPixel(dc, x, y, argb, 1.0f - Coverage(d));
        }
      }
    }
  }
}

void StrokeLine(platform::Surface& dc, float x0, float y0, float x1, float y1, float width, std::uint32_t argb) {
  // The pixel box around the segment is padded by half the width plus one, so edge pixels that get
  // partial coverage are included.
  const float pad = width / 2 + 1;
  const int left = static_cast<int>(std::floor(std::min(x0, x1) - pad));
  const int right = static_cast<int>(std::ceil(std::max(x0, x1) + pad));
  const int top = static_cast<int>(std::floor(std::min(y0, y1) - pad));
  const int bottom = static_cast<int>(std::ceil(std::max(y0, y1) + pad));
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  const float length2 = dx * dx + dy * dy;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      // t projects the pixel centre onto the segment and is clamped to its ends, which gives round
      // caps; a zero-length line becomes a dot at (x0, y0).
      float t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0;
      t = std::clamp(t, 0.0f, 1.0f);
      // Distance from the nearest point on the segment, less half the width, so pixels within the
      // stroke get full coverage.
      const float d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy)) - width / 2;
      BlendPixel(dc, x, y, argb, Coverage(d));
    }
  }
}

}  // namespace toolkit::details
