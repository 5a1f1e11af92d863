#pragma once
// The theme painter on Qt's widget style: the desktop's own look for push
// buttons, check boxes, radio buttons and group boxes. A QApplication must
// exist. GUI thread only.

#include "platform/theme.h"

namespace platform::qt {

class QtThemePainter final : public IThemePainter {
 public:
  void DrawBackground(Surface& dc, ThemePart part, const Rect& rect, unsigned state) const override;
  Size IndicatorSize(ThemePart part) const override;
};

}  // namespace platform::qt
