// The PNG decoder and image references are outside input. Each run decodes
// the bytes as a PNG and, when that works, draws the image with geometry
// taken from the last bytes; the bytes are also read as an image reference
// and resolved by an engine whose every skin entry is that same data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "skin/image_engine.h"
#include "skin/image_reference.h"
#include "skin/png_decoder.h"

namespace {

class BytesSource : public skin::ISkinFileSource {
 public:
  explicit BytesSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool LoadSkinArchive(std::span<const std::uint8_t>) override { return true; }
  bool ReadSkinFile(std::wstring_view, std::vector<std::uint8_t>& out) override {
    out.assign(bytes_.begin(), bytes_.end());
    return true;
  }
  bool ExtractXmlEntries(std::span<const std::uint8_t>, std::vector<std::vector<std::uint8_t>>&) override {
    return false;
  }
  void SetExtractFolder(std::wstring) override {}
  std::wstring GetRealFile(std::wstring_view) override { return {}; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Small signed values from the input, biased to hit -1, 0 and the edges.
int Param(const std::uint8_t* data, std::size_t size, std::size_t from_end) {
  if (from_end >= size) return 0;
  return static_cast<int>(static_cast<std::int8_t>(data[size - 1 - from_end]));
}

void DrawDecoded(skin::DecodedPng decoded, const std::uint8_t* data, std::size_t size) {
  const int cell = (Param(data, size, 0) & 1) != 0 ? 16 : -1;
  skin::CImageTS image(decoded.width, decoded.height, std::move(decoded.pixels), cell);
  platform::Surface surface(40, 40);
  surface.SetClipBox(platform::Rect{Param(data, size, 1) & 15, Param(data, size, 2) & 15, 40, 40});
  const int flags = Param(data, size, 3);
  image.Draw(surface, Param(data, size, 4), Param(data, size, 5), Param(data, size, 6), Param(data, size, 7),
             Param(data, size, 8), Param(data, size, 9), (flags & 1) != 0 ? skin::Tile::kYes : skin::Tile::kNo,
             (flags & 2) != 0 ? skin::Smooth::kYes : skin::Smooth::kNo, Param(data, size, 10),
             Param(data, size, 11));
  image.AdjustHsv(static_cast<float>(Param(data, size, 12)) / 64, 1.3f, 0.95f);
  image.GetIcon(Param(data, size, 4), Param(data, size, 5));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  skin::DecodedPng decoded;
  if (skin::DecodePng(bytes, decoded)) DrawDecoded(std::move(decoded), data, size);

  // Widen the first bytes into a reference; the engine reads "skin:" entries
  // from the same data, so decoding and flags run together.
  std::wstring reference(data, data + std::min<std::size_t>(size, 200));
  (void)skin::ParseImageReference(reference);
  skin::CImageEngine engine(std::make_unique<BytesSource>(bytes));
  engine.AddColourGroup(L"table", 0.25f, 0.5f, 1.5f);
  int x = 0;
  int y = 0;
  if (skin::CImageTS* image = engine.GetSpriteImage(reference, x, y)) {
    platform::Surface surface(20, 20);
    image->Draw(surface, x, y, 0, 0, -1, -1, skin::Tile::kNo, skin::Smooth::kYes, 2, 2);
  }
  return 0;
}
