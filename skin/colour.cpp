/*
 * Transforms skin pixels one at a time. It offers a fixed-point grey level, a grey pixel, and a
 * hue, saturation and value adjustment that converts RGB to HSV, shifts and scales it, and
 * converts back. Both pixel transforms keep alpha unchanged.
 */
#include "skin/colour.h"

#include <algorithm>
#include <cmath>

namespace skin {
namespace {

// An adjustment within one millionth of hue 0 and factors 1 counts as identity.
constexpr double kIdentityTolerance = 0.000001;

std::uint32_t ToByte(double unit) {
  // Halves round up; the factors are already limited to 1, but rounding
  // error must not reach 256 either.
  const double scaled = std::floor(unit * 255.0 + 0.5);
  return static_cast<std::uint32_t>(std::clamp(scaled, 0.0, 255.0));
}

}  // namespace

bool HsvAdjustment::IsIdentity() const {
  return std::fabs(hue) <= kIdentityTolerance && std::fabs(saturation - 1.0) <= kIdentityTolerance &&
         std::fabs(value - 1.0) <= kIdentityTolerance;
}

std::uint8_t GreyLevel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Red weighs 19/64 (about 0.297), green 75/128 (about 0.586) and blue 29/256 (about 0.113). For
  // 8-bit inputs the masks never cut bits. Pure red 255 gives 75.
  const unsigned grey = (((green * 75u) >> 7) & 0xFFu) + (((blue * 29u) >> 8) & 0x1Fu) +
                        (((red * 19u) >> 6) & 0x7Fu);
  // At most 149 + 28 + 75 = 252 for 8-bit inputs.
  return static_cast<std::uint8_t>(grey);
}

std::uint32_t GreyPixel(std::uint32_t argb) {
  const std::uint32_t grey = GreyLevel(static_cast<std::uint8_t>(argb >> 16),
                                       static_cast<std::uint8_t>(argb >> 8),
                                       static_cast<std::uint8_t>(argb));
  // The grey level is copied into red, green and blue.
  return (argb & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
}

std::uint32_t AdjustPixelHsv(std::uint32_t argb, const HsvAdjustment& adjustment) {
  const double r = ((argb >> 16) & 0xFF) / 255.0;
  const double g = ((argb >> 8) & 0xFF) / 255.0;
  const double b = (argb & 0xFF) / 255.0;

  // Pure red (1,0,0) gives hue 0, saturation 1 and value 1. Shifting hue by 1/3 gives sector 2
  // with f = 0, which outputs (0,1,0), pure green.
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  double hue = 0.0;
  if (delta > 0.0) {
    if (max == r) {
      hue = (g - b) / delta;
      // Red is largest but blue exceeds green, so the hue is negative and one full turn of 6 is
      // added.
      if (hue < 0.0) hue += 6.0;
    } else if (max == g) {
      hue = (b - r) / delta + 2.0;
    } else {
      hue = (r - g) / delta + 4.0;
    }
    hue /= 6.0;
  }
  // Black has saturation 0, and greys keep hue 0 because delta is 0.
  double saturation = max > 0.0 ? delta / max : 0.0;
  double value = max;

  // Hue wraps into [0, 1) whatever the shift, so a negative or whole-turn
  // shift cannot land outside the six sectors below.
  hue += adjustment.hue;
  hue -= std::floor(hue);
  saturation = std::clamp(saturation * adjustment.saturation, 0.0, 1.0);
  value = std::clamp(value * adjustment.value, 0.0, 1.0);

  double out_r = value;
  double out_g = value;
  double out_b = value;
  // With zero saturation all three channels equal value, giving a grey.
  if (saturation > 0.0) {
    const double sector = hue * 6.0;
    // A tiny negative hue can round to exactly 1 after the wrap, which makes sector 6. The cap
    // keeps that case in the last sector.
    const int index = std::min(static_cast<int>(sector), 5);
    const double f = sector - index;
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));
    switch (index) {
      case 0: out_r = value; out_g = t; out_b = p; break;
      case 1: out_r = q; out_g = value; out_b = p; break;
      case 2: out_r = p; out_g = value; out_b = t; break;
      case 3: out_r = p; out_g = q; out_b = value; break;
      case 4: out_r = t; out_g = p; out_b = value; break;
      default: out_r = value; out_g = p; out_b = q; break;
    }
  }
  return (argb & 0xFF000000u) | (ToByte(out_r) << 16) | (ToByte(out_g) << 8) | ToByte(out_b);
}

}  // namespace skin
