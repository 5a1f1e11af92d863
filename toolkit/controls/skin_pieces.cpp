/*
 * Looks up skin pictures through the host's image engine and draws them stretched with fixed ends,
 * centred at their own size, or replaced by a flat fill when the skin lacks them. A null host, an
 * image the engine does not return, or one with zero cell width all count as missing. Outline
 * builds frames from four filled strips.
 */
#include "toolkit/controls/skin_pieces.h"

#include "skin/image_engine.h"
#include "toolkit/host.h"

namespace toolkit::pieces {

namespace {

skin::CImageTS* Find(IToolkitHost* host, std::wstring_view reference) {
  if (host == nullptr) return nullptr;
  skin::CImageTS* image = host->GetImageEngine().GetImage(reference);
  if (image == nullptr || image->GetCellWidth() == 0) return nullptr;
  return image;
}

}  // namespace

bool Draw(IToolkitHost* host, platform::Surface& dc, std::wstring_view reference, const platform::Rect& rect,
          int slice_x, int slice_y) {
  skin::CImageTS* image = Find(host, reference);
  if (image == nullptr) return false;
  // An empty rectangle counts as drawn, so DrawOrFill does not fill it with the fallback either.
  if (rect.IsEmpty()) return true;
  // Stretched over the rectangle without tiling or smoothing.
  image->Draw(dc, -1, -1, rect.left, rect.top, rect.Width(), rect.Height(), skin::Tile::kNo, skin::Smooth::kNo,
              slice_x, slice_y);
  return true;
}

bool DrawCentred(IToolkitHost* host, platform::Surface& dc, std::wstring_view reference, const platform::Rect& rect) {
  skin::CImageTS* image = Find(host, reference);
  if (image == nullptr) return false;
  const int w = image->GetCellWidth();
  const int h = image->GetCellHeight();
  // Offsets go negative when the picture is larger than the rectangle, so it then overhangs both
  // edges equally.
  image->Draw(dc, -1, -1, rect.left + (rect.Width() - w) / 2, rect.top + (rect.Height() - h) / 2, w, h,
              skin::Tile::kNo, skin::Smooth::kNo, 0, 0);
  return true;
}

void DrawOrFill(IToolkitHost* host, platform::Surface& dc, std::wstring_view reference, const platform::Rect& rect,
                std::uint32_t fallback, int slice_x, int slice_y) {
  if (!Draw(host, dc, reference, rect, slice_x, slice_y)) dc.FillRect(rect, fallback);
}

void Outline(platform::Surface& dc, const platform::Rect& rect, std::uint32_t colour, int width) {
  // The strips overlap at the corners and all lie inside `rect`; a width of half the rectangle or
  // more fills it entirely.
  dc.FillRect(platform::Rect{rect.left, rect.top, rect.right, rect.top + width}, colour);
  dc.FillRect(platform::Rect{rect.left, rect.bottom - width, rect.right, rect.bottom}, colour);
  dc.FillRect(platform::Rect{rect.left, rect.top, rect.left + width, rect.bottom}, colour);
  dc.FillRect(platform::Rect{rect.right - width, rect.top, rect.right, rect.bottom}, colour);
}

}  // namespace toolkit::pieces
