/*
 * Draws push buttons, check boxes, radio buttons and group boxes for PlainThemePainter as flat
 * shapes. Face and border shades come from the state bits, with disabled taking priority over
 * pressed and pressed over hot, and the accent comes from the system highlight colour. Frames are
 * four filled strips inside the rectangle. Check and radio indicators are a fixed square centred
 * vertically at the left of the given rectangle.
 */
#include "platform/theme.h"

#include <algorithm>

#include "platform/system_colours.h"

namespace platform {

namespace {

// Side of the check and radio indicator square in pixels; IndicatorSize reports it and
// IndicatorRect places it.
constexpr int kIndicator = 13;

std::uint32_t Argb(SystemColour c) { return ColourRefToArgb(GetSystemColour(c)); }

// The four strips overlap only at the corners, in the same colour, so the result is one ring lying
// wholly inside r.
void Frame(Surface& dc, const Rect& r, int width, std::uint32_t colour) {
  dc.FillRect(Rect{r.left, r.top, r.right, r.top + width}, colour);
  dc.FillRect(Rect{r.left, r.bottom - width, r.right, r.bottom}, colour);
  dc.FillRect(Rect{r.left, r.top, r.left + width, r.bottom}, colour);
  dc.FillRect(Rect{r.right - width, r.top, r.right, r.bottom}, colour);
}

// A step of the state: hot lightens the face, pressed darkens it.
std::uint32_t Face(unsigned state) {
  if ((state & kThemeDisabled) != 0) return 0xFFF0F0F0u;
  if ((state & kThemePressed) != 0) return 0xFFDADADAu;
  if ((state & kThemeHot) != 0) return 0xFFFAFAFAu;
  return 0xFFFFFFFFu;
}

// Hot and pressed share one darker border, but disabled overrides both.
std::uint32_t Border(unsigned state) {
  if ((state & kThemeDisabled) != 0) return 0xFFDCDCDCu;
  if ((state & (kThemeHot | kThemePressed)) != 0) return 0xFF9A9A9Au;
  return 0xFFB4B4B4u;
}

// For a rect 21 high the box starts 4 rows down, since (21 - 13) / 2 = 4. A rect shorter than 13
// gives a negative offset, so the box then reaches above and below it.
Rect IndicatorRect(const Rect& rect) {
  const int top = rect.top + (rect.Height() - kIndicator) / 2;
  return Rect::FromSize(rect.left, top, kIndicator, kIndicator);
}

}  // namespace

Size PlainThemePainter::IndicatorSize(ThemePart part) const {
  return part == ThemePart::kCheckBox || part == ThemePart::kRadioButton ? Size{kIndicator, kIndicator} : Size{};
}

void PlainThemePainter::DrawBackground(Surface& dc, ThemePart part, const Rect& rect, unsigned state) const {
  const std::uint32_t accent = Argb(SystemColour::kHighlight);
  const bool disabled = (state & kThemeDisabled) != 0;
  switch (part) {
    case ThemePart::kPushButton: {
      dc.FillRect(rect, Face(state));
      // A default or focused button gets a two-pixel accent ring, but never while disabled.
      const bool ringed = (state & (kThemeDefault | kThemeFocused)) != 0 && !disabled;
      Frame(dc, rect, ringed ? 2 : 1, ringed ? accent : Border(state));
      break;
    }
    case ThemePart::kCheckBox: {
      const Rect box = IndicatorRect(rect);
      const bool checked = (state & kThemeChecked) != 0;
      dc.FillRect(box, checked ? (disabled ? 0xFFB4B4B4u : accent) : Face(state));
      Frame(dc, box, 1, checked ? (disabled ? 0xFFB4B4B4u : accent) : Border(state));
      if (checked) {
        // A tick two pixels wide.
        const std::uint32_t mark = 0xFFFFFFFFu;
        // The first loop draws the short stroke going down-right from box offset (3,6) to (5,8).
        // The second draws the long stroke rising from (6,8) to (10,4). Each column is two pixels
        // tall.
        for (int i = 0; i < 3; ++i) dc.FillRect(Rect::FromSize(box.left + 3 + i, box.top + 6 + i, 1, 2), mark);
        for (int i = 0; i < 5; ++i) dc.FillRect(Rect::FromSize(box.left + 6 + i, box.top + 8 - i, 1, 2), mark);
      }
      if ((state & kThemeFocused) != 0 && !disabled) {
        // The focus ring lies two pixels outside the indicator box, so it can fall beyond the
        // box's own area.
        Frame(dc, Rect{box.left - 2, box.top - 2, box.right + 2, box.bottom + 2}, 1, accent);
      }
      break;
    }
    case ThemePart::kRadioButton: {
      const Rect box = IndicatorRect(rect);
      const bool checked = (state & kThemeChecked) != 0;
      // For 13 pixels, c is 6, so the circle is centred on pixel (6,6).
      const float c = (kIndicator - 1) / 2.0f;
      for (int y = 0; y < kIndicator; ++y) {
        for (int x = 0; x < kIndicator; ++x) {
          const float d2 = (static_cast<float>(x) - c) * (static_cast<float>(x) - c) +
                           (static_cast<float>(y) - c) * (static_cast<float>(y) - c);
          std::uint32_t colour = 0;
          // Later tests overwrite earlier ones: the border disk has radius 6.5, the face radius
          // 5.5, and the checked dot radius 2.5. Colour 0 marks pixels outside the circle, such as
          // corner (0,0) with d2 = 72, which are left as they are.
          if (d2 <= (c + 0.5f) * (c + 0.5f)) colour = Border(state);
          if (d2 <= (c - 0.5f) * (c - 0.5f)) colour = Face(state);
          if (checked && d2 <= 2.5f * 2.5f) colour = disabled ? 0xFFB4B4B4u : accent;
          // Pixels are set one at a time, so each is tested against the clip box to keep drawing
          // inside it.
          if (colour != 0 && dc.ClipBox().Contains(box.left + x, box.top + y)) {
            dc.SetPixel(box.left + x, box.top + y, colour);
          }
        }
      }
      break;
    }
    // Group boxes use the normal border shade whatever the hot or pressed bits say.
    case ThemePart::kGroupBox: Frame(dc, rect, 1, disabled ? 0xFFDCDCDCu : Border(kThemeNormal)); break;
  }
}

}  // namespace platform
