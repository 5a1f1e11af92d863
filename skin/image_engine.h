#pragma once
// The image engine: turns image references into decoded, recoloured images,
// caches them by reference, and fills areas with plain or blended colours.
// GUI thread only; no locking.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/surface.h"
#include "skin/colour.h"
#include "skin/image_ts.h"

namespace skin {

// Where "skin:" references and the archive operations are answered. In the
// program this is the skin archive store; tests hand in their own bytes.
class ISkinFileSource {
 public:
  virtual ~ISkinFileSource() = default;
  virtual bool LoadSkinArchive(std::span<const std::uint8_t> bytes) = 0;
  virtual bool ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) = 0;
  virtual bool ExtractXmlEntries(std::span<const std::uint8_t> bytes,
                                 std::vector<std::vector<std::uint8_t>>& out) = 0;
  virtual void SetExtractFolder(std::wstring folder) = 0;
  virtual std::wstring GetRealFile(std::wstring_view reference) = 0;
  // Whether an entry of that name exists; by default by reading it.
  virtual bool HasSkinFile(std::wstring_view name);
};

class IImageEngine {
 public:
  // Deletes every image the engine has handed out.
  virtual ~IImageEngine() = default;

  // The cached image of `reference`, decoded on first request (or again when
  // its colour group changed). Null when the reference cannot be resolved;
  // an image whose PNG fails to decode is returned, cached, and draws nothing.
  virtual CImageTS* GetImage(std::wstring_view reference) = 0;
  // Strips a "#sprite_pos='<column>,<row>'" marker from a "skin:sprites\"
  // reference and answers the cell's pixel offset in x, y (-1 without marker).
  virtual CImageTS* GetSpriteImage(std::wstring_view reference, int& x, int& y) = 0;

  virtual bool LoadSkinArchive(std::span<const std::uint8_t> bytes) = 0;
  virtual bool ExtractXmlEntries(std::span<const std::uint8_t> bytes,
                                 std::vector<std::vector<std::uint8_t>>& out) = 0;
  virtual std::wstring GetRealFile(std::wstring_view reference) = 0;
  virtual bool HasSkinFile(std::wstring_view name) = 0;
  // GetRealFile reduced to success or failure.
  virtual bool MakeRealFile(std::wstring_view reference) = 0;
  // A failed read is tried once more.
  virtual bool ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) = 0;
  virtual void SetExtractFolder(std::wstring folder) = 0;

  // Colour groups; names are compared in upper case.
  virtual void AddColourGroup(std::wstring_view name, float hue, float saturation, float value) = 0;
  virtual void RemoveColourGroup(std::wstring_view name) = 0;
  virtual void ClearColourGroups() = 0;
  // Changes an existing group and marks every cached image of it stale.
  virtual void SetColourGroup(std::wstring_view name, float hue, float saturation, float value) = 0;
  // False, outputs untouched, when there is no such group.
  virtual bool GetColourGroup(std::wstring_view name, float& hue, float& saturation,
                              float& value) const = 0;
  // Recolours a 0x00BBGGRR colour with the group's triple and stores it back
  // as 0x00BBGGRR; unchanged when the group is missing or changes nothing.
  virtual void ApplyColourGroup(std::wstring_view name, std::uint32_t& colour) const = 0;

  // Below 0x01000000 `colour` is an opaque 0x00BBGGRR fill; otherwise it is
  // 0xAARRGGBB, blended over red, green and blue, each pixel keeping its alpha.
  virtual void FillArea(platform::Surface& dc, int x, int y, int width, int height,
                        std::uint32_t colour) = 0;
};

class CImageEngine final : public IImageEngine {
 public:
  // A null source makes every "skin:" reference and archive operation fail.
  explicit CImageEngine(std::unique_ptr<ISkinFileSource> source);
  ~CImageEngine() override;
  CImageEngine(const CImageEngine&) = delete;
  CImageEngine& operator=(const CImageEngine&) = delete;

  CImageTS* GetImage(std::wstring_view reference) override;
  CImageTS* GetSpriteImage(std::wstring_view reference, int& x, int& y) override;

  bool LoadSkinArchive(std::span<const std::uint8_t> bytes) override;
  bool ExtractXmlEntries(std::span<const std::uint8_t> bytes,
                         std::vector<std::vector<std::uint8_t>>& out) override;
  std::wstring GetRealFile(std::wstring_view reference) override;
  bool HasSkinFile(std::wstring_view name) override;
  bool MakeRealFile(std::wstring_view reference) override;
  bool ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) override;
  void SetExtractFolder(std::wstring folder) override;

  void AddColourGroup(std::wstring_view name, float hue, float saturation, float value) override;
  void RemoveColourGroup(std::wstring_view name) override;
  void ClearColourGroups() override;
  void SetColourGroup(std::wstring_view name, float hue, float saturation, float value) override;
  bool GetColourGroup(std::wstring_view name, float& hue, float& saturation,
                      float& value) const override;
  void ApplyColourGroup(std::wstring_view name, std::uint32_t& colour) const override;

  void FillArea(platform::Surface& dc, int x, int y, int width, int height,
                std::uint32_t colour) override;

 private:
  std::unique_ptr<CImageTS> LoadImage(std::wstring_view reference);

  std::unique_ptr<ISkinFileSource> source_;
  // Reference -> current image. Owned by images_.
  std::unordered_map<std::wstring, CImageTS*> cache_;
  // Every image handed out, stale ones included: a caller may still hold a
  // replaced image, so it lives until the engine does.
  std::vector<std::unique_ptr<CImageTS>> images_;
  std::map<std::wstring, HsvAdjustment> groups_;
};

// Draws `reference` (flags and colour groups applied) at its own size onto
// an opaque white surface, for previews. False when the engine gives no
// loaded image.
bool RenderReference(IImageEngine& engine, std::wstring_view reference, platform::Surface& out);

}  // namespace skin
