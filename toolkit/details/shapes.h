#pragma once
// Anti-aliased shapes for what the toolkit draws itself (the skinned frame,
// caption glyphs): coverage is computed per pixel and the colour blended
// over the surface, inside its clip box.

#include <cstdint>

#include "platform/surface.h"

namespace toolkit::details {

// Blends 0xAARRGGBB `argb` over the pixel with `coverage` (0..1) times its
// alpha; the result is opaque where the destination was.
void BlendPixel(platform::Surface& dc, int x, int y, std::uint32_t argb, float coverage);
void FillRectBlended(platform::Surface& dc, const platform::Rect& rect, std::uint32_t argb);
// A rectangle with corners of `radius` pixels (float geometry, so half
// pixels line up with 1 px strokes).
void FillRoundRect(platform::Surface& dc, const platform::Rect& rect, float radius, std::uint32_t argb);
// The one-pixel outline of the same shape.
void StrokeRoundRect(platform::Surface& dc, const platform::Rect& rect, float radius, std::uint32_t argb);
// Blends `argb` over what lies outside the rounded shape in its corners.
void FillRoundRectCorners(platform::Surface& dc, const platform::Rect& rect, float radius, std::uint32_t argb);
// A rounded rectangle of whole pixels, no anti-aliasing: each row inset at
// the corners of `radius`, so a window mask cut by the same rule matches.
void FillRoundedRows(platform::Surface& dc, const platform::Rect& rect, int radius, std::uint32_t argb);
// The sheet of menus and tooltips: `fill` inside a 1 px `border`, both of
// whole-pixel rows with corners of `radius`.
void FillRoundedSheet(platform::Surface& dc, const platform::Rect& rect, int radius, std::uint32_t border,
                      std::uint32_t fill);
// A line of `width` pixels between two points with round ends.
void StrokeLine(platform::Surface& dc, float x0, float y0, float x1, float y1, float width, std::uint32_t argb);

}  // namespace toolkit::details
