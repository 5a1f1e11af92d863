#include "skin/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <utility>

namespace skin {
namespace {

struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->position) png_error(png, "Read Error");
  std::memcpy(out, reader->data + reader->position, length);
  reader->position += length;
}

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  // No exception may cross libpng's C frames; report it as a libpng error
  // once the handler has finished.
  bool failed = false;
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) png_error(png, "Out of memory");
}

void FlushNothing(png_structp) {}

// libpng's default handlers print to stderr; skin images fail quietly.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// libpng sizes some chunk buffers (sPLT, for one) from the declared length
// before reading the data, so a few bytes declaring a 2 GB chunk make it
// take 2 GB. Every chunk up to IEND must therefore lie inside the bytes we
// have; anything else is truncated or forged and could not decode anyway.
bool ChunksLieInside(std::span<const std::uint8_t> bytes) {
  std::size_t position = 8;
  while (bytes.size() - position >= 12) {
    const std::uint8_t* header = bytes.data() + position;
    const std::size_t length = std::size_t{header[0]} << 24 | std::size_t{header[1]} << 16 |
                               std::size_t{header[2]} << 8 | header[3];
    if (length > bytes.size() - position - 12) return false;
    if (std::memcmp(header + 4, "IEND", 4) == 0) return true;
    position += 12 + length;
  }
  return false;
}

class ReadStructs {
 public:
  ReadStructs() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~ReadStructs() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
  ReadStructs(const ReadStructs&) = delete;
  ReadStructs& operator=(const ReadStructs&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

class WriteStructs {
 public:
  WriteStructs() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~WriteStructs() { png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr); }
  WriteStructs(const WriteStructs&) = delete;
  WriteStructs& operator=(const WriteStructs&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// The three functions below hold setjmp: libpng errors longjmp back into
// them, so nothing with a destructor may live in their frames.

// Reads the header and sets up the transforms that turn every colour type,
// depth and interlacing into 8-bit B, G, R, A rows.
bool ReadHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);

  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > static_cast<png_uint_32>(kMaxPngSide) ||
      h > static_cast<png_uint_32>(kMaxPngSide) ||
      static_cast<std::int64_t>(w) * static_cast<std::int64_t>(h) > kMaxPngPixels) {
    return false;
  }

  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (has_trns) png_set_tRNS_to_alpha(png);
  // Scaling rounds (v * 255 / 65535); stripping the low byte would make
  // most 16-bit values one level too dark.
  if (depth == 16) png_set_scale_16(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  if ((colour_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4 ||
      png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) {
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // A file cut after its image data is still damaged.
  png_read_end(png, nullptr);
  return true;
}

bool WriteRows(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height,
               png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool DecodePng(std::span<const std::uint8_t> bytes, DecodedPng& out) {
  out = DecodedPng{};
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return false;
  if (!ChunksLieInside(bytes)) return false;

  ReadStructs structs;
  if (structs.png() == nullptr || structs.info() == nullptr) return false;
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  png_set_read_fn(structs.png(), &reader, ReadFromMemory);
  // libpng's own guard as well, so an absurd header fails before our check.
  png_set_user_limits(structs.png(), kMaxPngSide, kMaxPngSide);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  if (!ReadHeader(structs.png(), structs.info(), &width, &height)) return false;

  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(y) * width);
  }
  if (!ReadRows(structs.png(), rows.data())) return false;

  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels = std::move(pixels);
  return true;
}

bool EncodePng(const std::uint8_t* bgra, int width, int height, int stride,
               std::vector<std::uint8_t>& out) {
  out.clear();
  if (bgra == nullptr || width <= 0 || height <= 0 || stride < width * 4) return false;
  WriteStructs structs;
  if (structs.png() == nullptr || structs.info() == nullptr) return false;
  png_set_write_fn(structs.png(), &out, WriteToVector, FlushNothing);

  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // libpng's row type is not const, but writing only reads the rows.
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(bgra + std::ptrdiff_t{y} * stride);
  }
  if (!WriteRows(structs.png(), structs.info(), static_cast<png_uint_32>(width),
                 static_cast<png_uint_32>(height), rows.data())) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace skin
