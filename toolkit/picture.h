#pragma once
// A skin picture (type 2): an image reference with an optional state flag
// and colour group, drawn tiled, sliced or scaled over its rectangle.

#include <cstdint>
#include <string>

#include "toolkit/object.h"

namespace skin {
class CImageTS;
}

namespace toolkit {

class CPictureTS : public CObjectTS {
 public:
  // Flags of the picture: scaled instead of tiled, and smoothly.
  static constexpr std::int32_t kFlagScale = 0x100;
  static constexpr std::int32_t kFlagSmooth = 0x200;

  void Load(const skin::__packet& record, WithPlacement placement) override;
  void Draw(platform::Surface& dc, int x, int y) override;
  bool GetContentSize(int& width, int& height) const override;

  // Replaces the reference; the next drawing requests the new image.
  void SetReference(const std::wstring& reference);
  const std::wstring& GetReference() const { return reference_; }
  void SetColourGroup(const std::wstring& group);
  const std::wstring& GetColourGroup() const { return group_; }
  // Drops the image in hand (its colour group changed).
  void ReloadImage() { image_ = nullptr; }
  // The reference asked of the image engine: reference, "#" state, "#" group.
  std::wstring FullReference() const;

 private:
  skin::CImageTS* Image() const;

  std::wstring reference_;
  std::wstring group_;
  std::wstring state_;
  std::int32_t slices_ = 0;
  mutable skin::CImageTS* image_ = nullptr;
  mutable int sprite_x_ = -1;
  mutable int sprite_y_ = -1;
};

}  // namespace toolkit
