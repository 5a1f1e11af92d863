#pragma once
// The theme painter: the few backgrounds the toolkit takes from the
// desktop's style rather than the skin (object flag 0x100 on buttons, check
// boxes, radio buttons and group boxes), drawn by state into a surface.
// Backends: the plain drawing here (headless, and wherever no style is
// wanted) and Qt's style (platform/qt/qt_theme.h). GUI thread only.

#include "platform/surface.h"
#include "platform/window.h"

namespace platform {

enum class ThemePart { kPushButton, kCheckBox, kRadioButton, kGroupBox };

// Bits of a part's state.
enum ThemeState : unsigned {
  kThemeNormal = 0x0,
  kThemeHot = 0x1,       // under the pointer
  kThemePressed = 0x2,
  kThemeDisabled = 0x4,
  kThemeChecked = 0x8,   // check boxes and radio buttons
  kThemeFocused = 0x10,
  kThemeDefault = 0x20,  // the dialog's default push button
};

class IThemePainter {
 public:
  virtual ~IThemePainter() = default;
  // Push buttons and group boxes fill `rect`; check boxes and radio
  // buttons draw their box at its left, centred vertically (the label is
  // the caller's). Only the clip box is touched.
  virtual void DrawBackground(Surface& dc, ThemePart part, const Rect& rect, unsigned state) const = 0;
  // The box of a check box or radio button; zero for the other parts.
  virtual Size IndicatorSize(ThemePart part) const = 0;
};

// Flat rectangles in the system colours: the same on every desktop.
class PlainThemePainter final : public IThemePainter {
 public:
  void DrawBackground(Surface& dc, ThemePart part, const Rect& rect, unsigned state) const override;
  Size IndicatorSize(ThemePart part) const override;
};

}  // namespace platform
