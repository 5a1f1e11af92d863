// PNG decoding against files written by ImageMagick, one per colour type,
// depth and interlacing, compared with ImageMagick's own reading of them.

#include "skin/png_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace skin {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 37;  // odd sizes so that every interlace pass has partial blocks
constexpr int kHeight = 29;

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file; a missing file gives an empty vector, which the size checks later catch.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stderr is discarded and only a zero exit status counts, so a missing command also reads as
// failure.
bool RunCommand(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// R, G, B, A bytes: gradients, a few grey pixels and four alpha levels.
std::vector<std::uint8_t> SourceRgba() {
  // Four bytes per pixel in row-major order, the raw rgba input Make gives convert with -depth 8.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      rgba.push_back(static_cast<std::uint8_t>(x * 7));
      rgba.push_back(static_cast<std::uint8_t>(y * 9));
      // Example: at x = 10, y = 6 the blue byte is 300 % 256 = 44.
      rgba.push_back(static_cast<std::uint8_t>((x * y * 5) % 256));
      static constexpr std::uint8_t kAlpha[] = {255, 0, 128, 64, 255};
      // (x + 2y) % 5 cycles the five entries, with 255 twice, giving four levels including fully
      // transparent.
      rgba.push_back(kAlpha[(x + 2 * y) % 5]);
    }
  }
  return rgba;
}

class PngDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp fills in the XXXXXX in place, so the array must be writable; every test in the suite
    // shares this folder.
    char pattern[] = "/tmp/holvane_png_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    WriteFile(dir_ / "source.rgba", SourceRgba());
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  void SetUp() override {
    // Skips rather than fails without convert, so test bodies may assume it.
    if (!RunCommand("convert -version >/dev/null")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }

  // Writes the source with `options`, which end in the output format ("PNG24:" ...).
  static fs::path Make(const std::string& name, const std::string& options) {
    const fs::path out = dir_ / name;
    // The output path follows the options with no space, so a closing option such as "PNG24:" acts
    // as a format prefix on the path.
    const std::string command = "convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                " -depth 8 rgba:" + (dir_ / "source.rgba").string() + " " + options +
                                out.string();
    EXPECT_TRUE(RunCommand(command)) << command;
    return out;
  }

  // ImageMagick's reading of `file` as 0xAARRGGBB words. It is asked for 16
  // bits per channel and rounded here, because its own 8-bit output truncates.
  static std::vector<std::uint32_t> Reference(const fs::path& file) {
    const fs::path raw = file.string() + ".rgba16";
    EXPECT_TRUE(RunCommand("convert " + file.string() + " -depth 16 rgba:" + raw.string()));
    const std::vector<std::uint8_t> bytes = ReadFile(raw);
    auto channel = [&](std::size_t i) -> std::uint32_t {
      // Samples are read low byte first and scaled to 8 bits with rounding: 32896 gives (32896 *
      // 255 + 32767) / 65535 = 128, and 65535 gives 255.
      const std::uint32_t wide = std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8;
      return (wide * 255 + 32767) / 65535;
    };
    std::vector<std::uint32_t> pixels;
    // Eight bytes per pixel, R, G, B and A at offsets 0, 2, 4 and 6; a trailing partial pixel is
    // dropped.
    for (std::size_t i = 0; i + 7 < bytes.size(); i += 8) {
      // Packed alpha, red, green, blue from the high byte down, the layout the decoded pixels are
      // compared in.
      pixels.push_back(channel(i + 6) << 24 | channel(i) << 16 | channel(i + 2) << 8 | channel(i + 4));
    }
    return pixels;
  }

  static fs::path dir_;
};

fs::path PngDecoderTest::dir_;

struct Kind {
  const char* name;
  const char* options;
  int depth;        // IHDR bit depth ImageMagick must have written
  int colour_type;  // IHDR colour type
  // IHDR interlace method: 0 for none, 1 for Adam7.
  int interlace;
};

TEST_F(PngDecoderTest, EveryKindDecodesLikeImageMagickReadsIt) {
  const Kind kinds[] = {
      {"rgb8.png", "-alpha off PNG24:", 8, 2, 0},
      {"rgba8.png", "PNG32:", 8, 6, 0},
      {"palette.png", "PNG8:", 8, 3, 0},
      {"rgb16.png", "-alpha off PNG48:", 16, 2, 0},
      {"rgba16.png", "PNG64:", 16, 6, 0},
      {"grey8.png", "-alpha off -type Grayscale -define png:color-type=0 -define png:bit-depth=8 PNG:", 8, 0, 0},
      {"grey16.png", "-alpha off -type Grayscale -depth 16 -define png:color-type=0 PNG:", 16, 0, 0},
      {"grey1.png", "-alpha off -threshold 50% -type Bilevel -define png:color-type=0 -define png:bit-depth=1 PNG:", 1, 0, 0},
      {"greyalpha8.png", "-type GrayscaleAlpha -define png:color-type=4 PNG:", 8, 4, 0},
      {"rgb8_interlaced.png", "-alpha off -interlace PNG PNG24:", 8, 2, 1},
      {"rgba8_interlaced.png", "-interlace PNG PNG32:", 8, 6, 1},
      {"palette_interlaced.png", "-interlace PNG PNG8:", 8, 3, 1},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const fs::path file = Make(kind.name, kind.options);
    const std::vector<std::uint8_t> bytes = ReadFile(file);
    // 33 bytes cover the signature and the whole IHDR chunk; after the 8-byte signature and the
    // chunk's length and type, depth sits at 24, colour type at 25 and interlace at 28.
    ASSERT_GT(bytes.size(), 33u);
    // Make sure ImageMagick wrote the kind this case is about.
    ASSERT_EQ(bytes[24], kind.depth);
    ASSERT_EQ(bytes[25], kind.colour_type);
    ASSERT_EQ(bytes[28], kind.interlace);

    DecodedPng decoded;
    ASSERT_TRUE(DecodePng(bytes, decoded));
    EXPECT_EQ(decoded.width, kWidth);
    EXPECT_EQ(decoded.height, kHeight);
    const std::vector<std::uint32_t> expected = Reference(file);
    ASSERT_EQ(decoded.pixels.size(), expected.size());
    int mismatches = 0;
    // At most five mismatches are reported per kind, so one systematic error does not flood the
    // output.
    for (std::size_t i = 0; i < expected.size() && mismatches < 5; ++i) {
      if (decoded.pixels[i] != expected[i]) {
        ++mismatches;
        // i % kWidth and i / kWidth turn the flat index back into x and y.
        ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": got " << std::hex
                      << decoded.pixels[i] << " expected " << expected[i];
      }
    }
  }
}

TEST_F(PngDecoderTest, TrueColourPixelsMatchTheSourceExactly) {
  // Guards the reference itself: 8- and 16-bit RGBA keep every source byte.
  const std::vector<std::uint8_t> source = SourceRgba();
  for (const char* options : {"PNG32:", "PNG64:", "-interlace PNG PNG32:"}) {
    SCOPED_TRACE(options);
    DecodedPng decoded;
    ASSERT_TRUE(DecodePng(ReadFile(Make("exact.png", options)), decoded));
    for (int i = 0; i < kWidth * kHeight; ++i) {
      if (source[i * 4 + 3] == 0) continue;  // colour of invisible pixels is not kept by every writer
      // Source bytes run R, G, B, A; the expected word moves alpha to the top byte.
      const std::uint32_t want = std::uint32_t{source[i * 4 + 3]} << 24 | std::uint32_t{source[i * 4]} << 16 |
                                 std::uint32_t{source[i * 4 + 1]} << 8 | source[i * 4 + 2];
      ASSERT_EQ(decoded.pixels[static_cast<std::size_t>(i)], want) << "pixel " << i;
    }
  }
}

TEST_F(PngDecoderTest, DamagedInputLeavesNothingDecoded) {
  const std::vector<std::uint8_t> good = ReadFile(Make("damaged.png", "PNG32:"));
  std::vector<std::vector<std::uint8_t>> cases;
  cases.emplace_back();                                         // empty
  cases.emplace_back(good.begin(), good.begin() + 8);           // signature only
  cases.emplace_back(good.begin(), good.begin() + good.size() / 2);  // cut inside the image data
  cases.emplace_back(good.begin(), good.end() - 20);            // cut near the end
  std::vector<std::uint8_t> garbage(300);
  // Deterministic filler: byte i is (i * 37 + 11) mod 256.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
  cases.push_back(garbage);
  // The real signature in front of the filler, so rejection has to come from chunk parsing.
  std::vector<std::uint8_t> signed_garbage(good.begin(), good.begin() + 8);
  signed_garbage.insert(signed_garbage.end(), garbage.begin(), garbage.end());
  cases.push_back(signed_garbage);
  std::vector<std::uint8_t> bad_crc = good;
  bad_crc[29] ^= 0xFF;  // IHDR's CRC
  cases.push_back(bad_crc);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    DecodedPng decoded;
    // Set beforehand so the check below shows that a failed decode resets width to zero.
    decoded.width = 99;
    EXPECT_FALSE(DecodePng(cases[i], decoded));
    EXPECT_EQ(decoded.width, 0);
    EXPECT_EQ(decoded.height, 0);
    EXPECT_TRUE(decoded.pixels.empty());
  }
}

// A grey PNG of the given size whose rows are all zero.
std::vector<std::uint8_t> BlankGreyPng(std::uint32_t width, std::uint32_t height) {
  // The 8-byte PNG signature; chunk then writes each chunk's length, type, data and CRC-32.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    // The CRC starts at `start`, just past the length field, so it covers the 4 type bytes and the
    // data.
    put32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
  };
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  // Bit depth 8, colour type 0 (grey), then compression, filter and interlace methods of 0.
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  chunk("IHDR", ihdr);
  // Each row is one filter byte (0, none) and width grey bytes, all zero, so every pixel decodes
  // as opaque black.
  const std::vector<std::uint8_t> raw(static_cast<std::size_t>(width + 1) * height, 0);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> idat(size);
  // compress writes the zlib stream IDAT carries; size is then cut to the bytes actually written.
  compress(idat.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  idat.resize(size);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return png;
}

TEST(PngDecoderBoundsTest, ImagesBeyondTheSizeBoundsAreRefused) {
  DecodedPng decoded;
  // A side of exactly kMaxPngSide is accepted.
  ASSERT_TRUE(DecodePng(BlankGreyPng(kMaxPngSide, 2), decoded));
  EXPECT_EQ(decoded.width, kMaxPngSide);
  // Grey 0 without alpha decodes to black with a full alpha byte.
  EXPECT_EQ(decoded.pixels[5], 0xFF000000u);

  // One past the bound on either side is refused.
  EXPECT_FALSE(DecodePng(BlankGreyPng(kMaxPngSide + 1, 2), decoded));
  EXPECT_FALSE(DecodePng(BlankGreyPng(2, kMaxPngSide + 1), decoded));
  // Both sides within bounds, but more pixels than allowed: refused from the
  // header alone (the image data here covers only a sliver).
  EXPECT_FALSE(DecodePng(BlankGreyPng(kMaxPngSide, 4097), decoded));
  // The failed decode leaves pixels empty even though the earlier success had filled it.
  EXPECT_TRUE(decoded.pixels.empty());
}

TEST_F(PngDecoderTest, EncodedImagesRoundTripAndImageMagickReadsThem) {
  std::vector<std::uint32_t> pixels;
  // Pixel 0 is all zero, so fully transparent; the later pixels vary in every byte.
  for (int i = 0; i < 6 * 4; ++i) pixels.push_back(0x01000000u * static_cast<std::uint32_t>(i * 11) + 0x00102030u * static_cast<std::uint32_t>(i));
  std::vector<std::uint8_t> png;
  // The stride 6 * 4 is bytes per row: six pixels of four bytes.
  ASSERT_TRUE(EncodePng(reinterpret_cast<const std::uint8_t*>(pixels.data()), 6, 4, 6 * 4, png));
  DecodedPng decoded;
  ASSERT_TRUE(DecodePng(png, decoded));
  EXPECT_EQ(decoded.pixels, pixels);

  WriteFile(dir_ / "encoded.png", png);
  const std::vector<std::uint32_t> seen = Reference(dir_ / "encoded.png");
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Colour under zero alpha is not compared, since a reader need not keep it.
    if (pixels[i] >> 24 != 0) {
      EXPECT_EQ(seen[i], pixels[i]) << i;
    }
  }

  // Zero width is refused and the output vector cleared.
  EXPECT_FALSE(EncodePng(reinterpret_cast<const std::uint8_t*>(pixels.data()), 0, 4, 0, png));
  EXPECT_TRUE(png.empty());
}

}  // namespace
}  // namespace skin
