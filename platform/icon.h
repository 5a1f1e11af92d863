#pragma once
// A platform icon as the image engine hands it over: colour pixels plus a
// one-bit transparency mask. A backend turns it into its own icon type.

#include <cstdint>
#include <vector>

namespace platform {

class Icon {
 public:
  // `pixels` holds width * height values 0xAARRGGBB, top row first. The mask
  // starts fully opaque.
  Icon(int width, int height, std::vector<std::uint32_t> pixels);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }

  // Mask rows are (width + 7) / 8 bytes, most significant bit first; a set
  // bit marks a transparent pixel, as in an AND mask.
  int mask_stride() const { return (width_ + 7) / 8; }
  const std::vector<std::uint8_t>& mask() const { return mask_; }
  bool IsTransparent(int x, int y) const;
  void SetTransparent(int x, int y, bool transparent);

 private:
  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> mask_;
};

}  // namespace platform
