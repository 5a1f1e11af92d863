#include "skin/colour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "skin/image_ts.h"

namespace skin {
namespace {

TEST(GreyLevelTest, WeightsEachChannelWithItsShiftedFactor) {
  struct Case {
    std::uint8_t r, g, b;
    std::uint8_t grey;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {255, 0, 0, 75},      // (255 * 19) >> 6
      {0, 255, 0, 149},     // (255 * 75) >> 7
      {0, 0, 255, 28},      // (255 * 29) >> 8
      {255, 255, 255, 252}, // the terms truncate separately, so white is not 255
      {100, 150, 200, 138}, // 29 + 87 + 22
      {1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GreyLevel(c.r, c.g, c.b), c.grey) << int{c.r} << "," << int{c.g} << "," << int{c.b};
  }
}

TEST(GreyLevelTest, GreyPixelKeepsAlpha) {
  EXPECT_EQ(GreyPixel(0x40FF0000u), 0x404B4B4Bu);
  EXPECT_EQ(GreyPixel(0x00646496u), 0x00676767u);  // 29 + 58 + 16
}

TEST(AdjustHsvTest, KnownColours) {
  struct Case {
    std::uint32_t in;
    HsvAdjustment adjustment;
    std::uint32_t out;
  };
  const Case cases[] = {
      {0xFFFF0000u, {1.0f / 3, 1, 1}, 0xFF00FF00u},    // red turned a third: green
      {0xFFFF0000u, {2.0f / 3, 1, 1}, 0xFF0000FFu},    // two thirds: blue
      {0xFF0000FFu, {1.0f / 3, 1, 1}, 0xFFFF0000u},    // blue past a whole turn wraps to red
      {0xFFFF0000u, {-1.0f / 3, 1, 1}, 0xFF0000FFu},   // a negative shift wraps backwards
      {0xFFC86432u, {0, 1, 0.5f}, 0xFF643219u},       // value halved: (200,100,50) -> (100,50,25)
      {0xFFC86432u, {0, 0, 1}, 0xFFC8C8C8u},          // no saturation: grey at the value
      {0xFFC89696u, {0, 2, 1}, 0xFFC86464u},          // saturation .25 -> .5
      {0xFFC86432u, {0, 1, 4}, 0xFFFF8040u},          // value limited to 1, hue and saturation kept
      {0xFFC86432u, {0, 5, 1}, 0xFFC84300u},          // saturation limited to 1, hue kept
      {0x80C86432u, {0, 1, 0.5f}, 0x80643219u},       // alpha untouched
      {0xFF000000u, {0.5f, 2, 2}, 0xFF000000u},       // black stays black
      {0xFF808080u, {0.25f, 3, 1}, 0xFF808080u},      // grey has no hue to turn
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdjustPixelHsv(c.in, c.adjustment), c.out)
        << std::hex << c.in << " (" << c.adjustment.hue << "," << c.adjustment.saturation << ","
        << c.adjustment.value << ")";
  }
}

TEST(AdjustHsvTest, RoundTripWithoutChangeKeepsEveryColour) {
  // The conversion itself must be exact for all colours, or recolouring by a
  // near-identity group would drift.
  for (std::uint32_t r = 0; r < 256; r += 5) {
    for (std::uint32_t g = 0; g < 256; g += 3) {
      for (std::uint32_t b = 0; b < 256; b += 7) {
        const std::uint32_t pixel = 0xFF000000u | r << 16 | g << 8 | b;
        ASSERT_EQ(AdjustPixelHsv(pixel, HsvAdjustment{0, 1, 1}), pixel) << std::hex << pixel;
      }
    }
  }
}

TEST(AdjustHsvTest, IdentityTripleLeavesTheImageAlone) {
  const HsvAdjustment near_identity{0.0000005f, 1.0000005f, 0.9999995f};
  EXPECT_TRUE(near_identity.IsIdentity());
  EXPECT_FALSE((HsvAdjustment{0.00001f, 1, 1}.IsIdentity()));
  EXPECT_FALSE((HsvAdjustment{0, 1, 1.00001f}.IsIdentity()));

  const std::vector<std::uint32_t> pixels = {0xFF123456u, 0x00ABCDEFu};
  CImageTS image(2, 1, pixels, -1);
  image.AdjustHsv(0, 1, 1);
  EXPECT_EQ(image.pixels(), pixels);
  image.AdjustHsv(0, 1, 0.5f);
  EXPECT_NE(image.pixels(), pixels);
}

TEST(BlendRgbTest, WeighsSourceAndDestinationAndKeepsDestinationAlpha) {
  EXPECT_EQ(BlendRgb(0x7FFFFFFFu, 0xFFFF0000u, 128), 0x7FFE7E7Eu);
  EXPECT_EQ(BlendRgb(0xFF102030u, 0x00F0E0D0u, 0), 0xFF0F1F2Fu);  // >> 8 rounds down
  EXPECT_EQ(BlendRgb(0x00000000u, 0xFFFFFFFFu, 255), 0x00FEFEFEu);
}

}  // namespace
}  // namespace skin
