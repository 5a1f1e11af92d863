#pragma once
// The drawing surface: a 32-bit pixel buffer with a clip box. Each pixel is
// stored as B, G, R, A bytes, which on a little-endian machine is the 32-bit
// value 0xAARRGGBB (QImage::Format_ARGB32 can wrap the same buffer).
// Callers compose pixels themselves; the surface only clips and fills.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

static_assert(std::endian::native == std::endian::little,
              "surface pixels are read as 0xAARRGGBB words; a big-endian port must swap");

// Half-open rectangle: [left, right) x [top, bottom).
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  static Rect FromSize(int x, int y, int width, int height) {
    return Rect{x, y, x + width, y + height};
  }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  Rect Intersect(const Rect& other) const;
  // The smallest rectangle holding both; an empty one adds nothing.
  Rect Union(const Rect& other) const;
  Rect Offset(int dx, int dy) const { return Rect{left + dx, top + dy, right + dx, bottom + dy}; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const Rect&) const = default;
};

class Surface {
 public:
  // An empty 0 x 0 surface.
  Surface() = default;
  // Owns a zero-filled (transparent black) buffer. Negative sizes give 0.
  Surface(int width, int height);
  // Draws into a caller's buffer, which must outlive the surface. `stride`
  // is in bytes and at least width * 4.
  static Surface Wrap(std::uint8_t* pixels, int width, int height, int stride);

  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() = default;

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  std::uint8_t* bits() { return pixels_; }
  const std::uint8_t* bits() const { return pixels_; }

  std::uint32_t* Row(int y) { return reinterpret_cast<std::uint32_t*>(pixels_ + std::ptrdiff_t{y} * stride_); }
  const std::uint32_t* Row(int y) const {
    return reinterpret_cast<const std::uint32_t*>(pixels_ + std::ptrdiff_t{y} * stride_);
  }
  // 0xAARRGGBB. Out-of-range reads give 0; out-of-range writes are dropped.
  std::uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, std::uint32_t argb);

  // The clip box always lies inside the surface; a new surface clips to its
  // own bounds.
  Rect ClipBox() const { return clip_; }
  void SetClipBox(const Rect& box);
  void IntersectClipBox(const Rect& box);
  void ResetClipBox();

  // Writes `argb` to every pixel of `rect` inside the clip box, alpha included.
  void FillRect(const Rect& rect, std::uint32_t argb);

 private:
  Rect Bounds() const { return Rect{0, 0, width_, height_}; }

  std::vector<std::uint8_t> owned_;
  std::uint8_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  Rect clip_;
};

}  // namespace platform
