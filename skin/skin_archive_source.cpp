/*
 * Adapts SkinArchive to the image engine's ISkinFileSource interface by forwarding each override
 * to the matching SkinArchive member. MakeSkinArchiveSource hands the caller a new source whose
 * archive starts empty until LoadSkinArchive succeeds.
 */
#include "skin/skin_archive_source.h"

#include <utility>

#include "skin/skin_archive.h"

namespace skin {
namespace {

class SkinArchiveSource final : public ISkinFileSource {
 public:
  bool LoadSkinArchive(std::span<const std::uint8_t> bytes) override { return archive_.LoadSkinArchive(bytes); }
  bool ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) override {
    return archive_.ReadSkinFile(name, out);
  }
  bool ExtractXmlEntries(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& out) override {
    // Goes to the static function, so reading XML entries from another image leaves the held
    // archive as it was.
    return SkinArchive::ExtractXmlEntries(bytes, out);
  }
  void SetExtractFolder(std::wstring folder) override { archive_.SetExtractFolder(std::move(folder)); }
  std::wstring GetRealFile(std::wstring_view reference) override { return archive_.GetRealFile(reference); }

 private:
  SkinArchive archive_;
};

}  // namespace

std::unique_ptr<ISkinFileSource> MakeSkinArchiveSource() { return std::make_unique<SkinArchiveSource>(); }

}  // namespace skin
