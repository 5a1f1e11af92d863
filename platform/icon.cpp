/*
 * Holds an icon's colour pixels beside a transparency mask that packs eight pixels per byte, with
 * the leftmost pixel in the most significant bit.
 */
#include "platform/icon.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace platform {

Icon::Icon(int width, int height, std::vector<std::uint32_t> pixels)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(std::move(pixels)) {
  assert(pixels_.size() == static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) &&
         "an icon needs exactly width * height pixels");
  mask_.assign(static_cast<std::size_t>(mask_stride()) * static_cast<std::size_t>(height_), 0);
}

bool Icon::IsTransparent(int x, int y) const {
  // Coordinates outside the icon read as transparent, and SetTransparent ignores them.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return true;
  const std::uint8_t byte = mask_[static_cast<std::size_t>(y) * mask_stride() + x / 8];
  // For example, x = 10 uses byte 1 of the row and bit 0x80 >> 2 = 0x20.
  return (byte & (0x80 >> (x % 8))) != 0;
}

void Icon::SetTransparent(int x, int y, bool transparent) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t& byte = mask_[static_cast<std::size_t>(y) * mask_stride() + x / 8];
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  byte = transparent ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

}  // namespace platform
