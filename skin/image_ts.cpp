/*
 * Holds one decoded image as 0xAARRGGBB pixels and draws it onto platform surfaces with optional
 * cells, three-slice splitting, tiling and bilinear smoothing. Draw picks the source rectangle (a
 * cell or the whole image), splits each axis into up to three bands with MakeBands, and hands each
 * band pair to BlitNearest or BlitSmooth. Both of these write through Compose, only inside the
 * surface's clip box. MakeGrey and AdjustHsv change pixels_ in place, while GetIcon and
 * GetMemoryDC copy the pixels on their first call and reuse that copy afterwards. A
 * default-constructed image is not loaded and draws nothing.
 */
#include "skin/image_ts.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>

#include "skin/colour.h"
#include "skin/image_reference.h"

namespace skin {
namespace {

using platform::Rect;

// Source over destination: alpha 0 keeps, 255 replaces, else blends the
// colour channels and keeps the destination's alpha. Surfaces drawn on are
// opaque back buffers, so only fully opaque pixels make a pixel opaque.
inline void Compose(std::uint32_t& dst, std::uint32_t src) {
  const std::uint32_t alpha = src >> 24;
  if (alpha == 0) return;
  if (alpha == 255) {
    // Full alpha replaces the whole word, alpha included.
    dst = src;
    return;
  }
  dst = BlendRgb(dst, src, alpha);
}

int ClampToInt(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// One band of a three-slice split along one axis: source span -> destination span.
struct Band {
  int src_start;
  int src_len;
  int dst_start;
  int dst_len;
};

// Splits an axis into end caps of `split` pixels kept at their size and a
// stretched (or tiled) middle. When the destination is shorter than both
// caps, each cap shows only its outer part.
int MakeBands(int src_len, int dst_len, int split, Band* out) {
  // The caps are limited to half the source so they never overlap; e.g. split 10 on a 12-pixel
  // source gives cap 6. A split of 0, or a 1-pixel source, gives one band over everything.
  const int cap = std::min(split, src_len / 2);
  if (cap <= 0) {
    out[0] = Band{0, src_len, 0, dst_len};
    return 1;
  }
  int count = 0;
  auto add = [&](Band band) {
    // Empty bands are dropped; e.g. the middle band vanishes when the destination is exactly two
    // caps long.
    if (band.src_len > 0 && band.dst_len > 0) out[count++] = band;
  };
  // E.g. source 30, destination 100, split 8: 0..8 maps to 0..8, 8..22 is stretched onto 8..92,
  // and 22..30 maps to 92..100.
  if (dst_len >= 2 * cap) {
    add(Band{0, cap, 0, cap});
    add(Band{cap, src_len - 2 * cap, cap, dst_len - 2 * cap});
    add(Band{src_len - cap, cap, dst_len - cap, cap});
  } else {
    // E.g. destination 5 with cap 8 on a 30-pixel source: the first 3 source pixels go to 0..3,
    // and source 28..30 goes to 3..5.
    const int left = (dst_len + 1) / 2;
    const int right = dst_len - left;
    add(Band{0, left, 0, left});
    add(Band{src_len - right, right, left, right});
  }
  return count;
}

struct SourceView {
  const std::uint32_t* pixels;
  int stride;  // in pixels
};

// Repeats (tile) or maps (nearest neighbour, pixel centres) the source
// rectangle onto the destination rectangle, inside `clip` only.
void BlitNearest(platform::Surface& dc, const Rect& clip, const SourceView& source,
                 const Rect& src, const Rect& dst, Tile tile) {
  const Rect visible = dst.Intersect(clip);
  if (visible.IsEmpty()) return;
  const long long src_w = src.Width();
  const long long src_h = src.Height();
  const long long dst_w = dst.Width();
  const long long dst_h = dst.Height();

  auto map = [&](long long offset, long long src_len, long long dst_len) -> int {
    // Tiling wraps the offset modulo the source length; offsets are never negative because visible
    // lies inside dst.
    if (tile == Tile::kYes || src_len == dst_len) return static_cast<int>(offset % src_len);
    // Maps by pixel centres, floor((offset + 0.5) * src / dst) in integers; with source 4 and
    // destination 8, offsets 0 and 1 read 0, and offsets 2 and 3 read 1.
    return static_cast<int>(((2 * offset + 1) * src_len) / (2 * dst_len));
  };

  // The column mapping is built once and reused for every row.
  std::vector<int> columns(static_cast<std::size_t>(visible.Width()));
  for (int i = 0; i < visible.Width(); ++i) {
    columns[static_cast<std::size_t>(i)] = src.left + map(visible.left + i - dst.left, src_w, dst_w);
  }
  for (int y = visible.top; y < visible.bottom; ++y) {
    const int sy = src.top + map(y - dst.top, src_h, dst_h);
    const std::uint32_t* in = source.pixels + std::ptrdiff_t{sy} * source.stride;
    std::uint32_t* out = dc.Row(y) + visible.left;
    for (std::size_t i = 0; i < columns.size(); ++i) Compose(out[i], in[columns[i]]);
  }
}

struct Tap {
  int first;
  int second;
  std::uint32_t weight;  // of `second`, in 1/256
};

// Bilinear taps along one axis, sampling at pixel centres and clamping at
// the source's edges.
std::vector<Tap> MakeTaps(int visible_start, int visible_len, int dst_start, int dst_len,
                          int src_start, int src_len) {
  std::vector<Tap> taps(static_cast<std::size_t>(visible_len));
  const double scale = static_cast<double>(src_len) / dst_len;
  for (int i = 0; i < visible_len; ++i) {
    // E.g. source 2 and destination 4: outputs 0..3 sit at -0.25, 0.25, 0.75 and 1.25, giving
    // first 0, 0, 0 and 1 with weights 0, 64, 192 and 0 after clamping.
    const double position = (visible_start + i - dst_start + 0.5) * scale - 0.5;
    const double clamped = std::clamp(position, 0.0, static_cast<double>(src_len - 1));
    const int first = static_cast<int>(clamped);
    // At the last pixel both taps read the same pixel, so the edge colour is repeated rather than
    // read past the end.
    const int second = std::min(first + 1, src_len - 1);
    const auto weight = static_cast<std::uint32_t>(std::lround((clamped - first) * 256.0));
    taps[static_cast<std::size_t>(i)] = Tap{src_start + first, src_start + second, weight};
  }
  return taps;
}

// One source row filtered horizontally: sums weighted by the taps and by
// alpha, so that transparent pixels do not bleed their (meaningless) colour
// into the edges of visible ones.
struct WeightedPixel {
  std::uint32_t a;  // alpha * weight, at most 255 * 256
  std::uint32_t r;  // red * alpha * weight, at most 255 * 255 * 256
  std::uint32_t g;
  std::uint32_t b;
};

void FilterRow(const std::uint32_t* row, const std::vector<Tap>& columns, std::vector<WeightedPixel>& out) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::uint32_t p0 = row[columns[i].first];
    const std::uint32_t p1 = row[columns[i].second];
    // The weights are multiplied by alpha, so colour sums are premultiplied; opaque p0 next to a
    // transparent p1 at weight 128 gives a = 255 * 128, with colour from p0 alone.
    const std::uint32_t a0 = (p0 >> 24) * (256 - columns[i].weight);
    const std::uint32_t a1 = (p1 >> 24) * columns[i].weight;
    out[i] = WeightedPixel{a0 + a1, ((p0 >> 16) & 0xFF) * a0 + ((p1 >> 16) & 0xFF) * a1,
                           ((p0 >> 8) & 0xFF) * a0 + ((p1 >> 8) & 0xFF) * a1,
                           (p0 & 0xFF) * a0 + (p1 & 0xFF) * a1};
  }
}

// Bilinear resampling, done separably: each source row is filtered once
// and kept while consecutive destination rows still need it.
void BlitSmooth(platform::Surface& dc, const Rect& clip, const SourceView& source, const Rect& src,
                const Rect& dst) {
  const Rect visible = dst.Intersect(clip);
  if (visible.IsEmpty()) return;
  const std::vector<Tap> columns =
      MakeTaps(visible.left, visible.Width(), dst.left, dst.Width(), src.left, src.Width());
  const std::vector<Tap> rows =
      MakeTaps(visible.top, visible.Height(), dst.top, dst.Height(), src.top, src.Height());

  // Each output row needs two source rows, and consecutive output rows usually share one, so two
  // filtered rows are kept.
  std::vector<WeightedPixel> filtered[2] = {std::vector<WeightedPixel>(columns.size()),
                                            std::vector<WeightedPixel>(columns.size())};
  int filtered_row[2] = {-1, -1};
  auto filtered_for = [&](int source_row, int keep) -> const std::vector<WeightedPixel>& {
    for (int slot = 0; slot < 2; ++slot) {
      if (filtered_row[slot] == source_row) return filtered[slot];
    }
    // The slot holding `keep`, the other row this output row needs, is never evicted; otherwise
    // fetching the bottom row could overwrite the top row just returned by reference.
    const int slot = filtered_row[0] == keep ? 1 : 0;
    FilterRow(source.pixels + std::ptrdiff_t{source_row} * source.stride, columns, filtered[slot]);
    filtered_row[slot] = source_row;
    return filtered[slot];
  };

  // The alpha sum of an all-opaque 2x2 neighbourhood: 255 times 256 times 256.
  constexpr std::uint32_t kOpaque = 255u << 16;
  for (int y = visible.top; y < visible.bottom; ++y) {
    const Tap& row = rows[static_cast<std::size_t>(y - visible.top)];
    const std::vector<WeightedPixel>& top = filtered_for(row.first, row.second);
    const std::vector<WeightedPixel>& bottom = filtered_for(row.second, row.first);
    const std::uint32_t w0 = 256 - row.weight;
    const std::uint32_t w1 = row.weight;
    std::uint32_t* out = dc.Row(y) + visible.left;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // Colour sums stay below 2^32: at most 255 * alpha sum <= 255 * 255 * 65536.
      const std::uint32_t a = top[i].a * w0 + bottom[i].a * w1;
      // A fully transparent result leaves the destination untouched.
      if (a == 0) continue;
      const std::uint32_t r = top[i].r * w0 + bottom[i].r * w1;
      const std::uint32_t g = top[i].g * w0 + bottom[i].g * w1;
      const std::uint32_t b = top[i].b * w0 + bottom[i].b * w1;
      std::uint32_t pixel;
      if (a == kOpaque) {
        // The common case; a constant divisor compiles to a multiply.
        pixel = 0xFF000000u | ((r + kOpaque / 2) / kOpaque) << 16 | ((g + kOpaque / 2) / kOpaque) << 8 |
                (b + kOpaque / 2) / kOpaque;
      } else {
        // Alpha is a / 65536 rounded, and colours are divided by the alpha sum to undo the
        // premultiplication; e.g. a = 128 * 65536 gives alpha 128.
        pixel = ((a + 32768) >> 16) << 24 | ((r + a / 2) / a) << 16 | ((g + a / 2) / a) << 8 | (b + a / 2) / a;
      }
      Compose(out[i], pixel);
    }
  }
}

}  // namespace

CImageTS::CImageTS() = default;

CImageTS::CImageTS(int width, int height, std::vector<std::uint32_t> pixels, int cell_size)
    : width_(width), height_(height), pixels_(std::move(pixels)), loaded_(true), cell_size_(cell_size) {
  // Checked only in builds with assertions enabled.
  assert(width > 0 && height > 0 &&
         pixels_.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) &&
         "a loaded image needs width * height pixels");
}

CImageTS::~CImageTS() = default;

void CImageTS::DrawAll(platform::Surface& dc, int x, int y, int width, int height, Tile tile,
                       Smooth smooth) {
  // A source of (-1, -1) selects the whole image, and split 0 gives single bands.
  Draw(dc, -1, -1, x, y, width, height, tile, smooth, 0, 0);
}

void CImageTS::Draw(platform::Surface& dc, int source_x, int source_y, int x, int y, int width,
                    int height, Tile tile, Smooth smooth, int split_x, int split_y) {
  // A negative width or height is replaced by the source size below; zero draws nothing.
  if (!loaded_ || width == 0 || height == 0) return;
  Rect src{0, 0, width_, height_};
  // Cells are used only when both coordinates are given and a cell size is set; a cell lying off
  // the image draws nothing.
  if (source_x != -1 && source_y != -1 && cell_size_ > 0) {
    src = Rect::FromSize(source_x, source_y, cell_size_, cell_size_).Intersect(src);
    if (src.IsEmpty()) return;
  }
  if (width < 0) width = src.Width();
  if (height < 0) height = src.Height();
  // E.g. x = INT_MAX - 3 with width 10 gives a right edge of INT_MAX instead of overflowing.
  const Rect dst{x, y, ClampToInt(static_cast<long long>(x) + width),
                 ClampToInt(static_cast<long long>(y) + height)};
  const Rect clip = dc.ClipBox();
  if (dst.Intersect(clip).IsEmpty()) return;

  Band columns[3];
  Band rows[3];
  const int column_count = MakeBands(src.Width(), dst.Width(), split_x, columns);
  const int row_count = MakeBands(src.Height(), dst.Height(), split_y, rows);
  const SourceView source{pixels_.data(), width_};
  for (int r = 0; r < row_count; ++r) {
    for (int c = 0; c < column_count; ++c) {
      const Rect part_src = Rect::FromSize(src.left + columns[c].src_start, src.top + rows[r].src_start,
                                           columns[c].src_len, rows[r].src_len);
      const Rect part_dst = Rect::FromSize(dst.left + columns[c].dst_start, dst.top + rows[r].dst_start,
                                           columns[c].dst_len, rows[r].dst_len);
      const bool same_size =
          part_src.Width() == part_dst.Width() && part_src.Height() == part_dst.Height();
      // Tiled bands and bands drawn at their own size always go through the nearest-neighbour
      // path; only scaled, untiled bands are smoothed.
      if (tile == Tile::kYes || smooth == Smooth::kNo || same_size) {
        BlitNearest(dc, clip, source, part_src, part_dst, tile);
      } else {
        BlitSmooth(dc, clip, source, part_src, part_dst);
      }
    }
  }
}

// Without a cell size, the whole image counts as one cell.
int CImageTS::GetCellWidth() const { return cell_size_ > 0 ? cell_size_ : width_; }

int CImageTS::GetCellHeight() const { return cell_size_ > 0 ? cell_size_ : height_; }

void CImageTS::AdjustHsv(float hue, float saturation, float value) {
  const HsvAdjustment adjustment{hue, saturation, value};
  // Unloaded images have no pixels, so this does nothing for them.
  if (adjustment.IsIdentity() || pixels_.empty()) return;
  for (std::uint32_t& pixel : pixels_) pixel = AdjustPixelHsv(pixel, adjustment);
}

const std::wstring& CImageTS::GetGroup() const { return group_; }

// Stored upper case to match the engine's group keys.
void CImageTS::SetGroup(std::wstring_view name) { group_ = ToUpperAscii(name); }

void CImageTS::CopyPixels(std::vector<std::uint8_t>& out) const {
  out.resize(pixels_.size() * 4);
  // Four bytes per pixel, in the pixel words' memory order.
  if (!pixels_.empty()) std::memcpy(out.data(), pixels_.data(), out.size());
}

const platform::Icon* CImageTS::GetIcon(int source_x, int source_y) {
  if (!loaded_) return nullptr;
  const bool whole = source_x == -1 || source_y == -1 || cell_size_ <= 0;
  // Every whole-image request shares the (-1, -1) key and so one icon.
  const std::pair<int, int> key = whole ? std::pair{-1, -1} : std::pair{source_x, source_y};
  if (auto it = icons_.find(key); it != icons_.end()) return it->second.get();

  Rect area{0, 0, width_, height_};
  if (!whole) {
    area = Rect::FromSize(source_x, source_y, cell_size_, cell_size_).Intersect(area);
    // An off-image cell gives null and is not cached, so it is worked out again on each call.
    if (area.IsEmpty()) return nullptr;
  }
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(area.Width()) * static_cast<std::size_t>(area.Height()));
  for (int y = area.top; y < area.bottom; ++y) {
    const std::uint32_t* row = pixels_.data() + std::ptrdiff_t{y} * width_;
    pixels.insert(pixels.end(), row + area.left, row + area.right);
  }
  auto icon = std::make_unique<platform::Icon>(area.Width(), area.Height(), std::move(pixels));
  for (int y = 0; y < icon->height(); ++y) {
    for (int x = 0; x < icon->width(); ++x) {
      const std::uint32_t alpha = icon->pixels()[static_cast<std::size_t>(y) * icon->width() + x] >> 24;
      // Alpha 63 or below is transparent in the icon's mask, while alpha 64 shows.
      icon->SetTransparent(x, y, alpha <= 63);
    }
  }
  return icons_.emplace(key, std::move(icon)).first->second.get();
}

const platform::Icon* CImageTS::GetWholeIcon() { return GetIcon(-1, -1); }

const platform::Surface* CImageTS::GetMemoryDC() {
  if (!loaded_) return nullptr;
  // Built on the first call and reused afterwards.
  if (!memory_dc_) {
    memory_dc_ = std::make_unique<platform::Surface>(width_, height_);
    std::memcpy(memory_dc_->bits(), pixels_.data(), pixels_.size() * 4);
  }
  return memory_dc_.get();
}

void CImageTS::MakeGrey() {
  // Grey levels come from GreyPixel, which keeps each pixel's alpha.
  for (std::uint32_t& pixel : pixels_) pixel = GreyPixel(pixel);
}

}  // namespace skin
