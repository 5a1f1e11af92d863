// Start-up costs of the skin resources: reading the skin archive's directory,
// extracting images, and applying a language document of the default's size.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "skin/language_store.h"
#include "skin/skin_archive.h"
#include "skin/zip_writer.h"

namespace {

// About the shape of the built-in archive: 204 small images.
std::vector<std::uint8_t> MakeArchive() {
  skin::ZipWriter zip;
  for (int i = 0; i < 204; ++i) {
    std::vector<std::uint8_t> image(1500 + (i % 7) * 300);
    for (std::size_t k = 0; k < image.size(); ++k) {
      image[k] = static_cast<std::uint8_t>((k * 31 + static_cast<std::size_t>(i)) % 251);
    }
    zip.Add("folder/image_" + std::to_string(i) + ".png", image, skin::ZipWriter::Method::kDeflated);
  }
  return zip.Finish();
}

// About the size of a full language: 800 strings.
std::string MakeDocument() {
  std::string text = "\xEF\xBB\xBF<lang skin_version=\"100\"><stringset>";
  for (int i = 0; i < 800; ++i) {
    text += "<string id=\"key_" + std::to_string(i) + "\" text=\"Text number %s with a line\\nbreak\"/>";
  }
  return text + "</stringset></lang>";
}

void BM_LoadSkinArchive(benchmark::State& state) {
  const auto bytes = MakeArchive();
  for (auto _ : state) {
    skin::SkinArchive archive;
    benchmark::DoNotOptimize(archive.LoadSkinArchive(bytes));
  }
}
BENCHMARK(BM_LoadSkinArchive);

void BM_ReadEveryImage(benchmark::State& state) {
  skin::SkinArchive archive;
  archive.LoadSkinArchive(MakeArchive());
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    for (int i = 0; i < 204; ++i) {
      benchmark::DoNotOptimize(archive.ReadSkinFile(L"folder\\image_" + std::to_wstring(i) + L".png", out));
    }
  }
}
BENCHMARK(BM_ReadEveryImage);

void BM_ApplyLanguageDocument(benchmark::State& state) {
  const std::string document = MakeDocument();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(document.data()), document.size());
  for (auto _ : state) {
    skin::LanguageStore store;
    benchmark::DoNotOptimize(store.ApplyDocument(bytes));
  }
}
BENCHMARK(BM_ApplyLanguageDocument);

}  // namespace

BENCHMARK_MAIN();
