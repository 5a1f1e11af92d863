/*
 * Unit tests for Surface and Icon covering the in-memory pixel byte order, stride handling of
 * wrapped buffers, clipping of writes and of the clip box, move semantics, and the packing of icon
 * mask bits.
 */
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/icon.h"

namespace platform {
namespace {

TEST(SurfaceTest, OwnedSurfaceStartsTransparentAndClipsToItself) {
  Surface s(5, 3);
  EXPECT_EQ(s.width(), 5);
  EXPECT_EQ(s.height(), 3);
  // Four bytes per pixel and no padding: 5 × 4 = 20.
  EXPECT_EQ(s.stride(), 20);
  EXPECT_EQ(s.ClipBox(), (Rect{0, 0, 5, 3}));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(s.Pixel(x, y), 0u);
  }
}

TEST(SurfaceTest, PixelsAreStoredBlueGreenRedAlpha) {
  Surface s(2, 1);
  s.SetPixel(1, 0, 0x80112233u);
  // Pixel 1 starts 4 bytes in; 0xAARRGGBB is laid out as B, G, R, A.
  const std::uint8_t* bytes = s.bits() + 4;
  EXPECT_EQ(bytes[0], 0x33);  // blue
  EXPECT_EQ(bytes[1], 0x22);  // green
  EXPECT_EQ(bytes[2], 0x11);  // red
  EXPECT_EQ(bytes[3], 0x80);  // alpha
}

TEST(SurfaceTest, WrappedBufferHonoursStrideAndOutOfRangeAccessIsHarmless) {
  // 3 pixels wide with 2 pixels of padding per row; the padding must never be written.
  std::vector<std::uint8_t> buffer(5 * 4 * 2, 0xEE);
  // Each row uses 12 bytes and leaves 8 bytes of padding before the next row at byte 20.
  Surface s = Surface::Wrap(buffer.data(), 3, 2, 5 * 4);
  s.FillRect(Rect{-10, -10, 100, 100}, 0xFF010203u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t* p = buffer.data() + y * 20 + x * 4;
      if (x < 3) {
        EXPECT_EQ(p[0], 0x03);
        EXPECT_EQ(p[3], 0xFF);
      } else {
        EXPECT_EQ(p[0], 0xEE) << "padding written at " << x << "," << y;
      }
    }
  }
  s.SetPixel(3, 0, 0);
  s.SetPixel(-1, 0, 0);
  s.SetPixel(0, 2, 0);
  // Byte 12 is the first padding byte of row 0, where the out-of-range pixel (3, 0) would fall.
  EXPECT_EQ(buffer[12], 0xEE);
  EXPECT_EQ(s.Pixel(3, 0), 0u);
  EXPECT_EQ(s.Pixel(0, -1), 0u);
}

TEST(SurfaceTest, ClipBoxStaysInsideTheSurfaceAndLimitsFills) {
  Surface s(6, 6);
  // Rect is {left, top, right, bottom}, so this box is clamped to the 6×6 surface.
  s.SetClipBox(Rect{-3, 2, 4, 20});
  EXPECT_EQ(s.ClipBox(), (Rect{0, 2, 4, 6}));
  // {0,2,4,6} ∩ {1,0,10,4} = {1,2,4,4}.
  s.IntersectClipBox(Rect{1, 0, 10, 4});
  EXPECT_EQ(s.ClipBox(), (Rect{1, 2, 4, 4}));

  s.FillRect(Rect{0, 0, 6, 6}, 0xFFFFFFFFu);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
      EXPECT_EQ(s.Pixel(x, y), inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
  }

  // {5,5,6,6} does not overlap {1,2,4,4}, so the box becomes empty.
  s.IntersectClipBox(Rect{5, 5, 6, 6});
  EXPECT_TRUE(s.ClipBox().IsEmpty());
  s.ResetClipBox();
  EXPECT_EQ(s.ClipBox(), (Rect{0, 0, 6, 6}));
}

TEST(SurfaceTest, MovingKeepsPixelsAndEmptiesTheSource) {
  Surface a(2, 2);
  a.SetPixel(1, 1, 0xFF00FF00u);
  a.SetClipBox(Rect{1, 1, 2, 2});
  Surface b(std::move(a));
  EXPECT_EQ(b.Pixel(1, 1), 0xFF00FF00u);
  EXPECT_EQ(b.ClipBox(), (Rect{1, 1, 2, 2}));
  EXPECT_EQ(a.width(), 0);  // NOLINT(bugprone-use-after-move): moved-from state is specified
  EXPECT_EQ(a.bits(), nullptr);
}

TEST(SurfaceTest, NegativeSizeGivesAnEmptySurface) {
  Surface s(-4, 3);
  EXPECT_EQ(s.width(), 0);
  EXPECT_TRUE(s.ClipBox().IsEmpty());
  s.FillRect(Rect{0, 0, 10, 10}, 1);  // nothing to write, must not crash
}

TEST(IconTest, MaskBitsArePackedPerRowMostSignificantFirst) {
  // Ten pixels need two mask bytes per row.
  Icon icon(10, 2, std::vector<std::uint32_t>(20, 0));
  EXPECT_EQ(icon.mask_stride(), 2);
  EXPECT_FALSE(icon.IsTransparent(0, 0));
  icon.SetTransparent(0, 0, true);
  icon.SetTransparent(9, 1, true);
  // Pixel (0, 0) is the top bit of byte 0. Pixel (9, 1) is in row 1 starting at byte 2, and is bit
  // 6 of byte 3.
  EXPECT_EQ(icon.mask()[0], 0x80);
  EXPECT_EQ(icon.mask()[3], 0x40);
  EXPECT_TRUE(icon.IsTransparent(9, 1));
  icon.SetTransparent(0, 0, false);
  EXPECT_FALSE(icon.IsTransparent(0, 0));
}

}  // namespace
}  // namespace platform
