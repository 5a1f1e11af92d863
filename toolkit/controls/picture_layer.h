#pragma once
// A list of picture records drawn over a rectangle by the usual placement
// rules, as a button draws each of its looks. GUI thread only.

#include "skin/layout/packet.h"
#include "toolkit/container.h"

namespace toolkit {

class PictureLayer final : public CContainerTS {
 public:
  // `list` is a list of element records (pictures, texts).
  PictureLayer(IToolkitHost* host, const skin::__packet& list);
  // Places the children inside `rect` and draws them there.
  void DrawAt(platform::Surface& dc, const platform::Rect& rect, bool enabled);
  // A list field of `record` as a layer; null when the field has no items.
  static std::unique_ptr<PictureLayer> FromField(IToolkitHost* host, const skin::__packet& record, std::int32_t field);
};

}  // namespace toolkit
