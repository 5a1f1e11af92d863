#pragma once
// PNG in and out of memory, for skin images. Pixels are 0xAARRGGBB words
// (B, G, R, A bytes), top row first, alpha not premultiplied.

#include <cstdint>
#include <span>
#include <vector>

namespace skin {

// Outside input: larger images are refused before any pixel memory is taken.
inline constexpr int kMaxPngSide = 16384;
inline constexpr std::int64_t kMaxPngPixels = 64ll * 1024 * 1024;

struct DecodedPng {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Every PNG colour type, bit depth and interlacing is accepted and widened
// to 8-bit B, G, R, A (images without alpha get 255). False, with `out`
// emptied, on any error: bad signature, damaged or truncated data, or a size
// beyond the bounds above.
bool DecodePng(std::span<const std::uint8_t> bytes, DecodedPng& out);

// Writes an 8-bit RGBA PNG. `stride` is in bytes. False if libpng fails.
bool EncodePng(const std::uint8_t* bgra, int width, int height, int stride,
               std::vector<std::uint8_t>& out);

}  // namespace skin
