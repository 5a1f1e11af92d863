/*
 * Implements the rectangle maths and the pixel buffer. A Surface either owns its zero-filled bytes
 * in owned_ or points pixels_ at a caller's buffer; the move operations carry that choice over.
 * Rows are addressed through the stride, so padded wrapped rows work too. The clip box starts as
 * the bounds, and every setter intersects, so it stays inside them. FillRect meets the clip box,
 * while Pixel and SetPixel check only the bounds.
 */
#include "platform/surface.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace platform {

Rect Rect::Intersect(const Rect& other) const {
  Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
         std::min(bottom, other.bottom)};
  // Any empty result becomes Rect{}, so empty rectangles compare equal: {0,0,10,10} with
  // {20,20,30,30} gives {20,20,10,10}, which is returned as {0,0,0,0}.
  if (r.IsEmpty()) return Rect{};
  return r;
}

Rect Rect::Union(const Rect& other) const {
  // Two empty rectangles give Rect{}, not either operand.
  if (other.IsEmpty()) return IsEmpty() ? Rect{} : *this;
  if (IsEmpty()) return other;
  return Rect{std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
              std::max(bottom, other.bottom)};
}

Surface::Surface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), stride_(width_ * 4) {
  // The buffer holds stride * height bytes: 3 x 2 gives stride 12 and 24 zero bytes. A zero size
  // leaves the vector empty and pixels_ null.
  owned_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_), 0);
  pixels_ = owned_.empty() ? nullptr : owned_.data();
  clip_ = Bounds();
}

Surface Surface::Wrap(std::uint8_t* pixels, int width, int height, int stride) {
  assert(pixels != nullptr || width <= 0 || height <= 0);
  assert(stride >= width * 4 && "a wrapped buffer's stride must hold a whole row");
  Surface s;
  s.pixels_ = pixels;
  s.width_ = std::max(width, 0);
  s.height_ = std::max(height, 0);
  // The stride is kept as given, so it may exceed width * 4. owned_ stays empty, which marks the
  // buffer as not owned.
  s.stride_ = stride;
  s.clip_ = s.Bounds();
  return s;
}

Surface::Surface(Surface&& other) noexcept { *this = std::move(other); }

Surface& Surface::operator=(Surface&& other) noexcept {
  if (this == &other) return *this;
  // Decided before owned_ is moved. The null check keeps an empty surface from counting as owning.
  const bool other_owns = other.pixels_ != nullptr && other.pixels_ == other.owned_.data();
  owned_ = std::move(other.owned_);
  // Moving a vector keeps its heap block, but re-derive the pointer anyway.
  pixels_ = other_owns ? owned_.data() : other.pixels_;
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  stride_ = std::exchange(other.stride_, 0);
  clip_ = std::exchange(other.clip_, Rect{});
  // The source is left as an empty 0 x 0 surface with no pixels.
  other.pixels_ = nullptr;
  other.owned_.clear();
  return *this;
}

std::uint32_t Surface::Pixel(int x, int y) const {
  // Checks the surface bounds only; the clip box does not limit single-pixel access.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Row(y)[x];
}

void Surface::SetPixel(int x, int y, std::uint32_t argb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Row(y)[x] = argb;
}

void Surface::SetClipBox(const Rect& box) { clip_ = box.Intersect(Bounds()); }

// clip_ already lies inside the bounds, so narrowing it keeps that rule.
void Surface::IntersectClipBox(const Rect& box) { clip_ = clip_.Intersect(box); }

void Surface::ResetClipBox() { clip_ = Bounds(); }

void Surface::FillRect(const Rect& rect, std::uint32_t argb) {
  // An empty clip box gives an empty r, so no row is touched. Bytes past width * 4 in a padded row
  // are never written.
  const Rect r = rect.Intersect(clip_);
  for (int y = r.top; y < r.bottom; ++y) std::fill(Row(y) + r.left, Row(y) + r.right, argb);
}

}  // namespace platform
