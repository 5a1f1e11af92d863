// Drawing an image onto a small surface, checked pixel by pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/surface.h"
#include "skin/image_engine.h"
#include "skin/image_ts.h"

namespace skin {
namespace {

using platform::Rect;
using platform::Surface;

// The background differs from every test colour, so any pixel left untouched is easy to tell
// apart.
constexpr std::uint32_t kBackground = 0xFF204060u;
constexpr std::uint32_t A = 0xFFFF0000u;
constexpr std::uint32_t B = 0xFF00FF00u;
constexpr std::uint32_t C = 0xFF0000FFu;
constexpr std::uint32_t D = 0xFFFFFFFFu;
constexpr std::uint32_t E = 0xFF101010u;
constexpr std::uint32_t F = 0xFF808080u;
constexpr std::uint32_t G = 0xFF00FFFFu;
constexpr std::uint32_t H = 0xFFFF00FFu;
constexpr std::uint32_t I = 0xFFFFFF00u;

// The fill covers the whole surface; the tests set their clip boxes only afterwards.
Surface Filled(int width, int height, std::uint32_t colour = kBackground) {
  Surface s(width, height);
  s.FillRect(Rect{0, 0, width, height}, colour);
  return s;
}

// Copies row y into a vector so that whole rows can be compared at once.
std::vector<std::uint32_t> Row(const Surface& s, int y) {
  return std::vector<std::uint32_t>(s.Row(y), s.Row(y) + s.width());
}

// Draws the whole image, with -1 as both source coordinates, untiled at the given size. split_x
// and split_y give the sizes of the fixed end slices.
void DrawScaled(CImageTS& image, Surface& s, int x, int y, int w, int h, Smooth smooth = Smooth::kNo,
                int split_x = 0, int split_y = 0) {
  image.Draw(s, -1, -1, x, y, w, h, Tile::kNo, smooth, split_x, split_y);
}

TEST(ImageDrawTest, CompositionByAlpha) {
  struct Case {
    std::uint32_t source;
    std::uint32_t result;
  };
  // For 0x80FFFFFF over 0xFF204060, red is (255*128 + 0x20*127) >> 8 = 143 = 0x8F. At alpha 1 the
  // source adds 255 >> 8 = 0, and at alpha 254 the destination adds 0x60 >> 8 = 0.
  const Case cases[] = {
      {0x00FFFFFFu, kBackground},  // alpha 0 keeps the destination
      {0xFF123456u, 0xFF123456u},  // alpha 255 replaces it
      // (s * 128 + d * 127) >> 8 per channel, destination alpha kept.
      {0x80FFFFFFu, 0xFF8F9FAFu},
      {0x01FFFFFFu, 0xFF204060u + 0x00000000u},
      {0xFE000000u, 0xFF000000u},
  };
  for (const Case& c : cases) {
    CImageTS image(1, 1, {c.source}, -1);
    Surface s = Filled(1, 1);
    image.DrawAll(s, 0, 0, 1, 1, Tile::kNo, Smooth::kNo);
    EXPECT_EQ(s.Pixel(0, 0), c.result) << std::hex << c.source;
  }

  // A blended pixel keeps a translucent destination's alpha.
  CImageTS image(1, 1, {0x80FFFFFFu}, -1);
  Surface s = Filled(1, 1, 0x40000000u);
  image.DrawAll(s, 0, 0, 1, 1, Tile::kNo, Smooth::kNo);
  // Red is (255*128 + 0*127) >> 8 = 127 = 0x7F, and the alpha 0x40 of the destination stays.
  EXPECT_EQ(s.Pixel(0, 0), 0x407F7F7Fu);
}

// Any negative size, -5 included, stands for the image's own size.
TEST(ImageDrawTest, NegativeSizeMeansTheImageSizeAndZeroDrawsNothing) {
  CImageTS image(2, 2, {A, B, C, D}, -1);
  Surface s = Filled(4, 4);
  image.DrawAll(s, 1, 1, -1, -5, Tile::kNo, Smooth::kNo);
  EXPECT_EQ(Row(s, 0), (std::vector<std::uint32_t>{kBackground, kBackground, kBackground, kBackground}));
  EXPECT_EQ(Row(s, 1), (std::vector<std::uint32_t>{kBackground, A, B, kBackground}));
  EXPECT_EQ(Row(s, 2), (std::vector<std::uint32_t>{kBackground, C, D, kBackground}));
  EXPECT_EQ(Row(s, 3), (std::vector<std::uint32_t>{kBackground, kBackground, kBackground, kBackground}));

  Surface untouched = Filled(4, 4);
  // A zero width or height draws nothing, tiled or not, and neither does a default-constructed
  // image.
  image.DrawAll(untouched, 0, 0, 0, 3, Tile::kNo, Smooth::kNo);
  image.DrawAll(untouched, 0, 0, 3, 0, Tile::kYes, Smooth::kNo);
  CImageTS not_loaded;
  not_loaded.DrawAll(untouched, 0, 0, 4, 4, Tile::kNo, Smooth::kNo);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(untouched, y), std::vector<std::uint32_t>(4, kBackground));
}

TEST(ImageDrawTest, ClipBoxAndSurfaceEdgesLimitTheDrawing) {
  CImageTS image(3, 3, {A, B, C, D, E, F, G, H, I}, -1);
  Surface s = Filled(4, 4);
  // The rows below show that the clip box covers columns 1 to 2 and rows 1 to 3.
  s.SetClipBox(Rect{1, 1, 3, 4});
  // Partly left of and above the surface: the visible part still shows the
  // right source pixels, and only inside the clip box.
  image.DrawAll(s, -1, -1, -1, -1, Tile::kNo, Smooth::kNo);
  // Drawn at (2,2), only the image's first column, A and D, falls inside the clip box.
  image.DrawAll(s, 2, 2, -1, -1, Tile::kNo, Smooth::kNo);
  EXPECT_EQ(Row(s, 0), (std::vector<std::uint32_t>{kBackground, kBackground, kBackground, kBackground}));
  EXPECT_EQ(Row(s, 1), (std::vector<std::uint32_t>{kBackground, I, kBackground, kBackground}));
  EXPECT_EQ(Row(s, 2), (std::vector<std::uint32_t>{kBackground, kBackground, A, kBackground}));
  EXPECT_EQ(Row(s, 3), (std::vector<std::uint32_t>{kBackground, kBackground, D, kBackground}));

  // Entirely outside the clip box, and at coordinates whose far edge would overflow.
  Surface t = Filled(4, 4);
  t.SetClipBox(Rect{0, 0, 2, 2});
  // This drawing starts exactly at the clip box's far corner, so nothing of it is visible.
  image.DrawAll(t, 2, 2, 5, 5, Tile::kYes, Smooth::kNo);
  // 2147483000 + 2000 exceeds the int range, and the surface must still be left untouched.
  image.DrawAll(t, 2147483000, 0, 2000, 2, Tile::kNo, Smooth::kYes);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(t, y), std::vector<std::uint32_t>(4, kBackground));
}

// The tile phase starts at the destination's left edge x = 1, giving A at x 1, 3 and 5 and B at x
// 2 and 4. The clip box hides only column 1. With Smooth::kYes the tiles still show exact source
// colours.
TEST(ImageDrawTest, TilingRepeatsFromTheDestinationTopLeft) {
  CImageTS image(2, 2, {A, B, C, D}, -1);
  Surface s = Filled(6, 4);
  s.SetClipBox(Rect{2, 0, 6, 4});  // the phase must not follow the clip box
  image.DrawAll(s, 1, 1, 5, 3, Tile::kYes, Smooth::kYes);
  EXPECT_EQ(Row(s, 0), std::vector<std::uint32_t>(6, kBackground));
  EXPECT_EQ(Row(s, 1), (std::vector<std::uint32_t>{kBackground, kBackground, B, A, B, A}));
  EXPECT_EQ(Row(s, 2), (std::vector<std::uint32_t>{kBackground, kBackground, D, C, D, C}));
  EXPECT_EQ(Row(s, 3), (std::vector<std::uint32_t>{kBackground, kBackground, B, A, B, A}));
}

// Destination centres map to source x = (x + 0.5) * 2 / 5, giving 0.2, 0.6, 1.0, 1.4 and 1.8,
// hence A, A, B, B, B.
TEST(ImageDrawTest, NearestNeighbourScaling) {
  CImageTS wide(2, 1, {A, B}, -1);
  Surface up = Filled(5, 1);
  DrawScaled(wide, up, 0, 0, 5, 1);
  EXPECT_EQ(Row(up, 0), (std::vector<std::uint32_t>{A, A, B, B, B}));

  // Shrinking samples the source at the destination pixels' centres.
  CImageTS four(4, 1, {A, B, C, D}, -1);
  // The centres (x + 0.5) * 4 / 2 give source columns 1 and 3.
  Surface down = Filled(2, 1);
  DrawScaled(four, down, 0, 0, 2, 1);
  EXPECT_EQ(Row(down, 0), (std::vector<std::uint32_t>{B, D}));

  CImageTS tall(1, 2, {A, C}, -1);
  Surface stretched = Filled(2, 4);
  // The row centres land at 0.25, 0.75, 1.25 and 1.75, hence A, A, C, C.
  DrawScaled(tall, stretched, 0, 0, 2, 4);
  EXPECT_EQ(Row(stretched, 0), (std::vector<std::uint32_t>{A, A}));
  EXPECT_EQ(Row(stretched, 1), (std::vector<std::uint32_t>{A, A}));
  EXPECT_EQ(Row(stretched, 2), (std::vector<std::uint32_t>{C, C}));
  EXPECT_EQ(Row(stretched, 3), (std::vector<std::uint32_t>{C, C}));
}

TEST(ImageDrawTest, SmoothScalingBlendsNeighboursAndKeepsAlpha) {
  CImageTS ramp(2, 1, {0xFF000000u, 0xFFFFFFFFu}, -1);
  Surface s = Filled(8, 1);
  // The ends stay exact black and white. In between, the levels must never fall, must stay grey
  // and opaque, and at least four of them must lie strictly between black and white.
  DrawScaled(ramp, s, 0, 0, 8, 1, Smooth::kYes);
  EXPECT_EQ(s.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(s.Pixel(7, 0), 0xFFFFFFFFu);
  std::uint32_t previous = 0;
  int intermediate = 0;
  for (int x = 0; x < 8; ++x) {
    const std::uint32_t level = s.Pixel(x, 0) & 0xFF;
    EXPECT_GE(level, previous) << x;
    EXPECT_EQ(s.Pixel(x, 0), 0xFF000000u | level * 0x010101u) << x;
    if (level != 0 && level != 255) ++intermediate;
    previous = level;
  }
  EXPECT_GE(intermediate, 4);  // nearest neighbour would give none

  // A half-transparent image composes as half-transparent when smoothed.
  CImageTS faint(2, 2, std::vector<std::uint32_t>(4, 0x80FF0000u), -1);
  Surface onto_black = Filled(5, 5, 0xFF000000u);
  DrawScaled(faint, onto_black, 0, 0, 5, 5, Smooth::kYes);
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(Row(onto_black, y), std::vector<std::uint32_t>(5, 0xFF7F0000u)) << y;
  }

  // Invisible pixels fade a visible one's edge out without darkening its
  // colour: over white, red stays at its maximum while green and blue fall.
  CImageTS edge(2, 1, {0xFFFF0000u, 0x00000000u}, -1);
  Surface onto_white = Filled(6, 1, 0xFFFFFFFFu);
  DrawScaled(edge, onto_white, 0, 0, 6, 1, Smooth::kYes);
  int faded = 0;
  for (int x = 0; x < 6; ++x) {
    const std::uint32_t pixel = onto_white.Pixel(x, 0);
    EXPECT_GE((pixel >> 16) & 0xFF, 254u) << x;
    if ((pixel & 0xFF) != 0 && (pixel & 0xFF) < 254) ++faded;
  }
  EXPECT_GE(faded, 1);
}

TEST(ImageDrawTest, ThreeSliceKeepsTheEndsAndStretchesTheMiddle) {
  CImageTS image(5, 1, {A, B, C, D, E}, -1);
  Surface s = Filled(9, 1);
  // The 1-pixel ends A and E stay put, and the middle B C D stretches from 3 to 7 pixels. Its
  // centres (x + 0.5) * 3 / 7 give B B C C C D D.
  DrawScaled(image, s, 0, 0, 9, 1, Smooth::kNo, 1, 0);
  EXPECT_EQ(Row(s, 0), (std::vector<std::uint32_t>{A, B, B, C, C, C, D, D, E}));

  // Tiled, the middle repeats instead.
  Surface tiled = Filled(9, 1);
  // Tiled, the middle B C D repeats from its start and is cut after the seventh pixel.
  image.Draw(tiled, -1, -1, 0, 0, 9, 1, Tile::kYes, Smooth::kNo, 1, 0);
  EXPECT_EQ(Row(tiled, 0), (std::vector<std::uint32_t>{A, B, C, D, B, C, D, B, E}));

  // Narrower than both ends: each end shows its outer part.
  CImageTS caps(4, 1, {A, B, C, D}, -1);
  Surface narrow = Filled(3, 1);
  // The left end keeps both its columns, A and B; the right end shows only its outer column, D, so
  // C is dropped.
  DrawScaled(caps, narrow, 0, 0, 3, 1, Smooth::kNo, 2, 0);
  EXPECT_EQ(Row(narrow, 0), (std::vector<std::uint32_t>{A, B, D}));
}

TEST(ImageDrawTest, NineSliceKeepsCornersAndStretchesEdgesAlongTheirLength) {
  CImageTS image(3, 3, {A, B, C, D, E, F, G, H, I}, -1);
  for (Smooth smooth : {Smooth::kNo, Smooth::kYes}) {
    Surface s = Filled(7, 6);
    // The clip box contains the whole destination, columns 1 to 5 and rows 1 to 4.
    s.SetClipBox(Rect{0, 0, 6, 5});
    DrawScaled(image, s, 1, 1, 5, 4, smooth, 1, 1);
    // A single-pixel source band scales to a flat colour either way.
    EXPECT_EQ(Row(s, 0), std::vector<std::uint32_t>(7, kBackground));
    EXPECT_EQ(Row(s, 1), (std::vector<std::uint32_t>{kBackground, A, B, B, B, C, kBackground}));
    EXPECT_EQ(Row(s, 2), (std::vector<std::uint32_t>{kBackground, D, E, E, E, F, kBackground}));
    EXPECT_EQ(Row(s, 3), (std::vector<std::uint32_t>{kBackground, D, E, E, E, F, kBackground}));
    EXPECT_EQ(Row(s, 4), (std::vector<std::uint32_t>{kBackground, G, H, H, H, I, kBackground}));
    EXPECT_EQ(Row(s, 5), std::vector<std::uint32_t>(7, kBackground));
  }
}

TEST(ImageDrawTest, SourceCellOfASpriteSheet) {
  // Two 2x2 cells side by side.
  CImageTS sheet(4, 2, {A, B, C, D, E, F, G, H}, 2);
  EXPECT_EQ(sheet.GetCellWidth(), 2);
  EXPECT_EQ(sheet.GetCellHeight(), 2);
  Surface s = Filled(3, 2);
  // Source position (2,0) selects columns 2 to 3 of both rows.
  sheet.Draw(s, 2, 0, 0, 0, -1, -1, Tile::kNo, Smooth::kNo, 0, 0);
  EXPECT_EQ(Row(s, 0), (std::vector<std::uint32_t>{C, D, kBackground}));
  EXPECT_EQ(Row(s, 1), (std::vector<std::uint32_t>{G, H, kBackground}));

  // One coordinate -1: the whole sheet. A cell outside the sheet: nothing.
  Surface whole = Filled(4, 2);
  sheet.Draw(whole, 2, -1, 0, 0, -1, -1, Tile::kNo, Smooth::kNo, 0, 0);
  EXPECT_EQ(Row(whole, 0), (std::vector<std::uint32_t>{A, B, C, D}));
  Surface none = Filled(2, 2);
  // Source x 8 lies beyond the sheet's width of 4.
  sheet.Draw(none, 8, 0, 0, 0, -1, -1, Tile::kNo, Smooth::kNo, 0, 0);
  EXPECT_EQ(Row(none, 0), std::vector<std::uint32_t>(2, kBackground));

  // Without cells the source position is ignored.
  CImageTS plain(2, 1, {A, B}, -1);
  // With -1 as the last argument there are no cells, so the cell size is the image size.
  EXPECT_EQ(plain.GetCellWidth(), 2);
  EXPECT_EQ(plain.GetCellHeight(), 1);
  Surface p = Filled(2, 1);
  plain.Draw(p, 1, 0, 0, 0, -1, -1, Tile::kNo, Smooth::kNo, 0, 0);
  EXPECT_EQ(Row(p, 0), (std::vector<std::uint32_t>{A, B}));
}

TEST(ImageIconTest, MaskIsOpaqueAboveAlpha63AndIconsAreMadeOncePerPosition) {
  // The mask threshold lies between alpha 0x3F, which is transparent, and 0x40, which is opaque.
  CImageTS image(4, 1, {0x00FFFFFFu, 0x3FFFFFFFu, 0x40000000u, 0xFF000000u}, -1);
  const platform::Icon* icon = image.GetWholeIcon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width(), 4);
  EXPECT_EQ(icon->pixels(), image.pixels());
  EXPECT_TRUE(icon->IsTransparent(0, 0));
  EXPECT_TRUE(icon->IsTransparent(1, 0));
  EXPECT_FALSE(icon->IsTransparent(2, 0));
  EXPECT_FALSE(icon->IsTransparent(3, 0));
  // Repeated requests, including -1 as both coordinates, return the same cached icon object.
  EXPECT_EQ(image.GetIcon(-1, -1), icon);
  EXPECT_EQ(image.GetIcon(2, 0), icon);  // no cells: always the whole image

  CImageTS sheet(4, 2, {A, B, C, D, E, F, G, H}, 2);
  const platform::Icon* cell = sheet.GetIcon(2, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->pixels(), (std::vector<std::uint32_t>{C, D, G, H}));
  // Each position's icon is made once and then handed out again; a position outside the sheet
  // gives null.
  EXPECT_EQ(sheet.GetIcon(2, 0), cell);
  EXPECT_NE(sheet.GetIcon(0, 0), cell);
  EXPECT_EQ(sheet.GetIcon(6, 0), nullptr);
  EXPECT_EQ(sheet.GetWholeIcon()->width(), 4);

  CImageTS not_loaded;
  EXPECT_EQ(not_loaded.GetWholeIcon(), nullptr);
  EXPECT_EQ(not_loaded.GetMemoryDC(), nullptr);
}

TEST(ImageCopyTest, MemoryDcAndCopyPixelsHoldBlueGreenRedAlpha) {
  CImageTS image(2, 1, {0x80112233u, 0xFF445566u}, -1);
  const Surface* dc = image.GetMemoryDC();
  ASSERT_NE(dc, nullptr);
  // The memory surface is made once, and its words match the image's 0xAARRGGBB pixels.
  EXPECT_EQ(dc, image.GetMemoryDC());
  EXPECT_EQ(dc->Pixel(0, 0), 0x80112233u);
  EXPECT_EQ(dc->Pixel(1, 0), 0xFF445566u);

  std::vector<std::uint8_t> bytes;
  image.CopyPixels(bytes);
  // CopyPixels writes the bytes B, G, R, A per pixel, so 0x80112233 becomes 33 22 11 80. An image
  // without pixels leaves the vector empty.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xFF}));
  CImageTS().CopyPixels(bytes);
  EXPECT_TRUE(bytes.empty());
}

TEST(FillAreaTest, OpaqueAndBlendedColourForms) {
  CImageEngine engine(nullptr);
  struct Case {
    std::uint32_t colour;
    std::uint32_t before;
    std::uint32_t after;
  };
  // A colour with alpha byte 0 is read as 0x00BBGGRR and drawn opaque. Any other colour is read as
  // 0xAARRGGBB and blended, and the pixel keeps its alpha. Over white, red is (255*128 + 255*127)
  // >> 8 = 254 = 0xFE and green is (255*127) >> 8 = 126 = 0x7E.
  const Case cases[] = {
      {0x00FF0000u, 0xFFFFFFFFu, 0xFF0000FFu},  // 0x00BBGGRR: solid blue
      {0x000000FFu, 0x00000000u, 0xFFFF0000u},  // solid red, made opaque
      {0x80FF0000u, 0xFFFFFFFFu, 0xFFFE7E7Eu},  // 0xAARRGGBB: half-way to red
      {0x80FF0000u, 0x40FFFFFFu, 0x40FE7E7Eu},  // the pixel keeps its alpha
      {0xFF00FF00u, 0x40FFFFFFu, 0x4000FF00u},  // alpha 255 replaces the colour only
      {0x01FFFFFFu, 0xFF000000u, 0xFF000000u},  // faintest alpha rounds away
  };
  for (const Case& c : cases) {
    Surface s = Filled(3, 2, c.before);
    s.SetClipBox(Rect{0, 0, 2, 2});
    // The area covers rows -5 to 0 from x = 1, and the clip box ends at x = 2, so only pixel (1,0)
    // may change.
    engine.FillArea(s, 1, -5, 10, 6, c.colour);
    EXPECT_EQ(s.Pixel(1, 0), c.after) << std::hex << c.colour;
    EXPECT_EQ(s.Pixel(0, 0), c.before) << "left of the area";
    EXPECT_EQ(s.Pixel(1, 1), c.before) << "below the area";
    EXPECT_EQ(s.Pixel(2, 0), c.before) << "outside the clip box";
  }

  Surface s = Filled(2, 2);
  // A zero width, a negative width and a far edge past the int range must leave every pixel as it
  // was.
  engine.FillArea(s, 0, 0, 0, 2, 0x00FF0000u);
  engine.FillArea(s, 0, 0, -2, 2, 0x80FF0000u);
  engine.FillArea(s, 2147483000, 0, 2000, 2, 0x80FF0000u);
  for (int y = 0; y < 2; ++y) EXPECT_EQ(Row(s, y), std::vector<std::uint32_t>(2, kBackground));
}

}  // namespace
}  // namespace skin
