#pragma once
// CGroupBoxTS (types 24 and 32): a windowless frame with a caption in its
// top line; the frame's corners are cut by short diagonals.

#include <cstdint>
#include <string>

#include "toolkit/object.h"

namespace platform {
class IFont;
}  // namespace platform

namespace toolkit {

class CGroupBoxTS final : public CObjectTS {
 public:
  // Field 17 bit: the caption is drawn embossed, as disabled.
  static constexpr std::int32_t kCaptionDisabled = 0x1;
  // Where the caption starts, right of the left edge.
  static constexpr int kCaptionIndent = 10;
  // The corners' diagonals, and the top line without a caption.
  static constexpr int kCornerCut = 3;
  static constexpr int kTopWithoutCaption = 7;
  // Object flag: the caption key is shown as it stands.
  static constexpr std::int32_t kFlagKeyIsText = 0x400;

  void Load(const skin::__packet& record, WithPlacement placement) override;
  void Draw(platform::Surface& dc, int x, int y) override;
  const std::wstring& GetCaption() const { return caption_; }

 private:
  std::wstring caption_;
  std::int32_t box_flags_ = 0;
  std::uint32_t caption_colour_ = 0;
  std::uint32_t frame_colour_ = 0;
  std::wstring caption_group_;
  std::wstring frame_group_;
  const platform::IFont* font_ = nullptr;
};

}  // namespace toolkit
