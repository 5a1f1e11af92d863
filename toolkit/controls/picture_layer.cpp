/*
 * Wraps a list of element records in a pane so the container's child creation builds them, then
 * lays them out at the size of a rectangle and draws them at its corner.
 */
#include "toolkit/controls/picture_layer.h"

#include "toolkit/flags.h"

namespace toolkit {

PictureLayer::PictureLayer(IToolkitHost* host, const skin::__packet& list) {
  SetEngine(host);
  SetAlign(kAlignStretchX | kAlignStretchY);
  SetVisible(true);
  skin::__packet holder(skin::kPaneType);
  holder.SetRecord(skin::field::container::kChildren, list);
  CreateChildren(holder);
}

void PictureLayer::DrawAt(platform::Surface& dc, const platform::Rect& rect, bool enabled) {
  if (rect.IsEmpty()) return;
  // Children are laid out in local coordinates from 0,0; DrawChildren shifts them to rect's
  // corner.
  Place(platform::Rect{0, 0, rect.Width(), rect.Height()});
  const platform::Rect client = GetClientRect();
  for (std::size_t i = 0; i < GetChildCount(); ++i) {
    CObjectTS* child = GetChildAt(i);
    child->Enable(enabled);
    if (child->IsVisible()) child->Place(client);
  }
  DrawChildren(dc, rect.left, rect.top);
}

std::unique_ptr<PictureLayer> PictureLayer::FromField(IToolkitHost* host, const skin::__packet& record,
                                                      std::int32_t field) {
  const skin::__packet list = record.GetRecord(field);
  // A non-list or empty field gives null, so callers draw something else instead.
  if (list.GetType() != skin::kListType || list.ItemCount() == 0) return nullptr;
  return std::make_unique<PictureLayer>(host, list);
}

}  // namespace toolkit
