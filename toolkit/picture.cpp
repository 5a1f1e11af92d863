/*
 * Loads a skin picture record, finds its image through the host's image engine when first needed,
 * and draws it over the object's placed rectangle. Load reads the reference, group, state and
 * slice fields, then gives any side stored as -1 the image's cell size when that axis does not
 * stretch. Image() keeps the engine's answer in mutable fields and asks again only when none is
 * held or the held one reports stale. The setters drop that cache, so the next Draw or
 * GetContentSize fetches the new image.
 */
#include "toolkit/picture.h"

#include "skin/image_engine.h"
#include "toolkit/container.h"
#include "toolkit/flags.h"
#include "toolkit/host.h"

namespace toolkit {

// The image cache is cleared before sizing so GetContentSize asks the engine for this record's
// image. Sizing only happens when Image() finds a host and a loaded image; otherwise the -1 sides
// stay as stored. Example: a width of -1 without kAlignStretchX and a 32x16 cell gives a stored
// width of 32.
void CPictureTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectTS::Load(record, placement);
  reference_ = record.GetText(skin::field::picture::kImage);
  group_ = record.GetText(skin::field::picture::kGroup);
  state_ = record.GetText(skin::field::picture::kState);
  slices_ = record.GetNumber(skin::field::picture::kSlice);
  image_ = nullptr;
  // A side of -1 takes the image's own size unless the picture stretches.
  Position p = GetPosition();
  const std::int32_t align = GetAlign();
  int width = 0;
  int height = 0;
  const bool fix_width = p.width == -1 && !(align & kAlignStretchX);
  const bool fix_height = p.height == -1 && !(align & kAlignStretchY);
  if ((fix_width || fix_height) && GetContentSize(width, height)) {
    if (fix_width) p.width = width;
    if (fix_height) p.height = height;
    SetPosition(p);
  }
}

// State comes before group, each after a "#": reference "a.png", state "on" and group "blue" give
// "a.png#on#blue"; an empty part adds nothing.
std::wstring CPictureTS::FullReference() const {
  std::wstring full = reference_;
  if (!state_.empty()) full += L"#" + state_;
  if (!group_.empty()) full += L"#" + group_;
  return full;
}

skin::CImageTS* CPictureTS::Image() const {
  if (image_ != nullptr && !image_->IsStale()) return image_;
  image_ = nullptr;
  IToolkitHost* host = Host();
  if (host == nullptr || reference_.empty()) return nullptr;
  skin::IImageEngine& engine = host->GetImageEngine();
  // A reference with a sprite position goes to the sprite lookup along with sprite_x_ and
  // sprite_y_, which Draw then passes on.
  if (reference_.find(L"#sprite_pos=") != std::wstring::npos) {
    image_ = engine.GetSpriteImage(FullReference(), sprite_x_, sprite_y_);
  } else {
    // Plain references reset the sprite coordinates, so Draw never reuses those of an earlier
    // sprite reference.
    sprite_x_ = sprite_y_ = -1;
    image_ = engine.GetImage(FullReference());
  }
  return image_;
}

void CPictureTS::Draw(platform::Surface& dc, int x, int y) {
  if (!IsVisible()) return;
  const platform::Rect r = GetRect().Offset(x, y);
  if (r.IsEmpty()) return;
  skin::CImageTS* image = Image();
  if (image == nullptr) return;
  // Scaling turns tiling off, and smoothing counts only when scaling is on.
  const bool scale = (GetFlags() & kFlagScale) != 0;
  const bool smooth = scale && (GetFlags() & kFlagSmooth) != 0;
  // slices_ packs two 16-bit values: 0x00040004 passes 4 from the low half and 4 from the high
  // half.
  image->Draw(dc, sprite_x_, sprite_y_, r.left, r.top, r.Width(), r.Height(), scale ? skin::Tile::kNo : skin::Tile::kYes,
              smooth ? skin::Smooth::kYes : skin::Smooth::kNo, slices_ & 0xFFFF, (slices_ >> 16) & 0xFFFF);
}

bool CPictureTS::GetContentSize(int& width, int& height) const {
  skin::CImageTS* image = Image();
  if (image == nullptr || !image->IsLoaded()) return false;
  width = image->GetCellWidth();
  height = image->GetCellHeight();
  return true;
}

void CPictureTS::SetReference(const std::wstring& reference) {
  reference_ = reference;
  image_ = nullptr;
}

void CPictureTS::SetColourGroup(const std::wstring& group) {
  group_ = group;
  image_ = nullptr;
}

}  // namespace toolkit
