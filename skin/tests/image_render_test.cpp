// RenderReference, the drawing half of the skin tool's "render" command.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "skin/colour.h"
#include "skin/image_engine.h"
#include "skin/png_decoder.h"

namespace skin {
namespace {

// Encodes row-major pixels as PNG bytes with a stride of width * 4, recording any encoding failure
// without stopping the test.
std::vector<std::uint8_t> Png(int width, int height, const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> png;
  EXPECT_TRUE(EncodePng(reinterpret_cast<const std::uint8_t*>(pixels.data()), width, height, width * 4, png));
  return png;
}

// Answers names exactly as the engine asks for them.
class MapSource : public ISkinFileSource {
 public:
  // Keys must match the exact name the engine requests: the parsed path, a dot and the upper-cased
  // extension, so "skin:base\\mark.png" asks for "base\\mark.PNG".
  std::map<std::wstring, std::vector<std::uint8_t>> entries;
  bool LoadSkinArchive(std::span<const std::uint8_t>) override { return true; }
  bool ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) override {
    auto it = entries.find(std::wstring(name));
    if (it == entries.end()) return false;
    out = it->second;
    return true;
  }
  // XML extraction always fails here, since these tests never use it.
  bool ExtractXmlEntries(std::span<const std::uint8_t>, std::vector<std::vector<std::uint8_t>>&) override {
    return false;
  }
  void SetExtractFolder(std::wstring) override {}
  std::wstring GetRealFile(std::wstring_view) override { return {}; }
};

class ImageRenderTest : public ::testing::Test {
 protected:
  ImageRenderTest() {
    auto source = std::make_unique<MapSource>();
    source->entries[L"base\\mark.PNG"] = Png(2, 1, {0x80FF0000u, 0xFF00FF00u});
    // A 32x16 sheet whose left 16 columns hold one colour and right 16 another, so the two
    // 16-pixel cells can be told apart.
    std::vector<std::uint32_t> sheet(32 * 16);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 32; ++x) sheet[static_cast<std::size_t>(y * 32 + x)] = x < 16 ? 0xFF0000FFu : 0xFFFFFF00u;
    }
    source->entries[L"sprites\\statuses_16.PNG"] = Png(32, 16, sheet);
    // Bytes that are not a PNG, so this entry is found but cannot be decoded.
    source->entries[L"base\\broken.PNG"] = {1, 2, 3};
    engine_ = std::make_unique<CImageEngine>(std::move(source));
  }
  std::unique_ptr<CImageEngine> engine_;
};

TEST_F(ImageRenderTest, DrawsOverWhiteAtTheImageSize) {
  platform::Surface out;
  // The output takes the image's size and is drawn over white, so the half-transparent first pixel
  // comes out opaque, blended with white.
  ASSERT_TRUE(RenderReference(*engine_, L"skin:base\\mark.png", out));
  ASSERT_EQ(out.width(), 2);
  ASSERT_EQ(out.height(), 1);
  EXPECT_EQ(out.Pixel(0, 0), 0xFFFE7E7Eu);  // half red over white
  EXPECT_EQ(out.Pixel(1, 0), 0xFF00FF00u);

  // What the command writes reads back as the same pixels.
  std::vector<std::uint8_t> png;
  // An encode and decode round trip checks that the surface's bits, size and stride form an image
  // that reads back with the same pixels.
  ASSERT_TRUE(EncodePng(out.bits(), out.width(), out.height(), out.stride(), png));
  DecodedPng decoded;
  ASSERT_TRUE(DecodePng(png, decoded));
  EXPECT_EQ(decoded.pixels, (std::vector<std::uint32_t>{0xFFFE7E7Eu, 0xFF00FF00u}));
}

TEST_F(ImageRenderTest, AppliesFlagsAndColourGroups) {
  engine_->AddColourGroup(L"table", 1.0f / 3, 1, 1);
  platform::Surface out;
  // The group's third of a turn is applied during rendering, which moves the opaque green pixel to
  // blue.
  ASSERT_TRUE(RenderReference(*engine_, L"skin:base\\mark.png#table", out));
  EXPECT_EQ(out.Pixel(1, 0), 0xFF0000FFu);  // green turned a third: blue
  ASSERT_TRUE(RenderReference(*engine_, L"skin:base\\mark.png#disable", out));
  // The disable flag greys the opaque pixel exactly as GreyPixel does.
  EXPECT_EQ(out.Pixel(1, 0), GreyPixel(0xFF00FF00u));
}

TEST_F(ImageRenderTest, SpritePositionRendersOneCell) {
  platform::Surface out;
  // Column 1, row 0 with 16-pixel cells selects x from 16 to 31 of the sheet, so both corners of
  // the 16x16 output hold the right-half colour.
  ASSERT_TRUE(RenderReference(*engine_, L"skin:sprites\\statuses_16.png#sprite_pos='1,0'", out));
  EXPECT_EQ(out.width(), 16);
  EXPECT_EQ(out.height(), 16);
  EXPECT_EQ(out.Pixel(0, 0), 0xFFFFFF00u);
  EXPECT_EQ(out.Pixel(15, 15), 0xFFFFFF00u);
}

TEST_F(ImageRenderTest, MissingOrUndecodableImagesRenderNothing) {
  platform::Surface out;
  EXPECT_FALSE(RenderReference(*engine_, L"skin:base\\none.png", out));
  EXPECT_FALSE(RenderReference(*engine_, L"skin:base\\broken.png", out));
  // A failed render leaves the output surface empty, with width 0.
  EXPECT_EQ(out.width(), 0);
}

}  // namespace
}  // namespace skin
