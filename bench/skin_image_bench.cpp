// Image engine speed: decoding a whole skin's worth of PNGs, drawing a
// nine-slice window background, and blended fills.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/surface.h"
#include "skin/image_engine.h"
#include "skin/image_ts.h"
#include "skin/png_decoder.h"

namespace {

// Soft shapes with alpha and a little noise, so that the images compress
// (and decode) like drawn skin art rather than flat colour.
std::vector<std::uint32_t> Artwork(int width, int height, std::uint32_t seed) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  std::uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const std::uint32_t edge = static_cast<std::uint32_t>(std::min({x, y, width - 1 - x, height - 1 - y}));
      const std::uint32_t alpha = edge >= 3 ? 255 : edge * 80 + 15;
      const std::uint32_t r = (static_cast<std::uint32_t>(x) * 255 / width + seed) & 0xFF;
      const std::uint32_t g = (static_cast<std::uint32_t>(y) * 255 / height) & 0xFF;
      const std::uint32_t b = (128 + ((noise >> 28) & 7)) & 0xFF;
      pixels[static_cast<std::size_t>(y) * width + x] = alpha << 24 | r << 16 | g << 8 | b;
    }
  }
  return pixels;
}

struct Size {
  int width;
  int height;
  int count;
};

// 200 images: mostly icons and buttons, a few window backgrounds.
constexpr Size kSkinSizes[] = {
    {16, 16, 70}, {24, 24, 20}, {32, 32, 25}, {48, 48, 20}, {64, 64, 10},
    {120, 28, 30}, {300, 60, 15}, {200, 200, 5}, {400, 300, 5},
};

const std::vector<std::vector<std::uint8_t>>& SkinPngs() {
  static const std::vector<std::vector<std::uint8_t>> pngs = [] {
    std::vector<std::vector<std::uint8_t>> out;
    std::uint32_t seed = 1;
    for (const Size& size : kSkinSizes) {
      for (int i = 0; i < size.count; ++i) {
        const std::vector<std::uint32_t> pixels = Artwork(size.width, size.height, seed++);
        std::vector<std::uint8_t> png;
        skin::EncodePng(reinterpret_cast<const std::uint8_t*>(pixels.data()), size.width, size.height,
                        size.width * 4, png);
        out.push_back(std::move(png));
      }
    }
    return out;
  }();
  return pngs;
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_DecodeSkin200(benchmark::State& state) {
  const auto& pngs = SkinPngs();
  std::size_t compressed = 0;
  for (const auto& png : pngs) compressed += png.size();
  // Taken once: later runs start from the peak the first one reached.
  static const long rss_before = MaxRssKb();
  const std::size_t heap_before = HeapInUse();
  std::size_t decoded_bytes = 0;
  std::size_t held_bytes = 0;
  for (auto _ : state) {
    // Held together, as the engine's cache holds a whole skin.
    std::vector<skin::DecodedPng> images(pngs.size());
    decoded_bytes = 0;
    for (std::size_t i = 0; i < pngs.size(); ++i) {
      if (!skin::DecodePng(pngs[i], images[i])) state.SkipWithError("decode failed");
      decoded_bytes += images[i].pixels.size() * 4;
    }
    held_bytes = HeapInUse() - heap_before;
    benchmark::DoNotOptimize(images.data());
  }
  state.counters["images"] = static_cast<double>(pngs.size());
  state.counters["png_kb"] = static_cast<double>(compressed) / 1024;
  state.counters["pixels_kb"] = static_cast<double>(decoded_bytes) / 1024;
  // Heap held by the decoded skin, and how far the process's peak grew
  // while decoding it.
  state.counters["heap_held_kb"] = static_cast<double>(held_bytes) / 1024;
  state.counters["maxrss_delta_kb"] = static_cast<double>(MaxRssKb() - rss_before);
}
BENCHMARK(BM_DecodeSkin200)->Unit(benchmark::kMillisecond);

// A 64 x 64 frame with 12-pixel borders stretched over an 800 x 600 window.
void DrawNineSlice(benchmark::State& state, skin::Tile tile, skin::Smooth smooth) {
  skin::CImageTS frame(64, 64, Artwork(64, 64, 7), -1);
  platform::Surface surface(800, 600);
  surface.FillRect(platform::Rect{0, 0, 800, 600}, 0xFF336699u);
  for (auto _ : state) {
    frame.Draw(surface, -1, -1, 0, 0, 800, 600, tile, smooth, 12, 12);
    benchmark::DoNotOptimize(surface.bits());
  }
  state.SetItemsProcessed(state.iterations() * 800 * 600);
}

void BM_DrawNineSliceNearest(benchmark::State& state) {
  DrawNineSlice(state, skin::Tile::kNo, skin::Smooth::kNo);
}
void BM_DrawNineSliceSmooth(benchmark::State& state) {
  DrawNineSlice(state, skin::Tile::kNo, skin::Smooth::kYes);
}
void BM_DrawNineSliceTiled(benchmark::State& state) {
  DrawNineSlice(state, skin::Tile::kYes, skin::Smooth::kNo);
}
BENCHMARK(BM_DrawNineSliceNearest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawNineSliceSmooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawNineSliceTiled)->Unit(benchmark::kMicrosecond);

void BM_FillAreaAlpha(benchmark::State& state) {
  skin::CImageEngine engine(nullptr);
  platform::Surface surface(800, 600);
  surface.FillRect(platform::Rect{0, 0, 800, 600}, 0xFF336699u);
  for (auto _ : state) {
    engine.FillArea(surface, 0, 0, 800, 600, 0x80FF0000u);
    benchmark::DoNotOptimize(surface.bits());
  }
  state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_FillAreaAlpha)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
