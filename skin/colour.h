#pragma once
// Pixel arithmetic of the image engine: grey levels and HSV recolouring.
// Pixels are 0xAARRGGBB words (B, G, R, A bytes in memory); alpha is never
// touched here.

#include <cstdint>

namespace skin {

// A colour group's recolouring: hue shift (in turns), saturation and value
// factors.
struct HsvAdjustment {
  float hue = 0.0f;
  float saturation = 1.0f;
  float value = 1.0f;

  // True when the triple is within 0.000001 of (0, 1, 1) and so changes nothing.
  bool IsIdentity() const;
};

// grey = ((g * 75) >> 7) + ((b * 29) >> 8) + ((r * 19) >> 6), each term masked.
std::uint8_t GreyLevel(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Red, green and blue become the pixel's grey level.
std::uint32_t GreyPixel(std::uint32_t argb);

// Hexcone HSV round trip with the adjustment applied; rounds halves up.
// Does not check IsIdentity: callers skip identity triples themselves.
std::uint32_t AdjustPixelHsv(std::uint32_t argb, const HsvAdjustment& adjustment);

// Blends red, green and blue of `dst` towards `src` with `alpha`:
// (s * a + d * (255 - a)) >> 8. Alpha 0 keeps `dst`; `dst`'s alpha is kept.
inline std::uint32_t BlendRgb(std::uint32_t dst, std::uint32_t src, std::uint32_t alpha) {
  const std::uint32_t inv = 255 - alpha;
  const std::uint32_t rb = ((src & 0xFF00FFu) * alpha + (dst & 0xFF00FFu) * inv) >> 8;
  const std::uint32_t g = ((src & 0x00FF00u) * alpha + (dst & 0x00FF00u) * inv) >> 8;
  return (dst & 0xFF000000u) | (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

}  // namespace skin
