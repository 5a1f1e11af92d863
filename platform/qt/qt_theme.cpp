/*
 * Paints themed control backgrounds into a toolkit Surface with the application's QStyle.
 * DrawBackground wraps the surface's pixels as an RGB32 QImage and clips a QPainter to the
 * surface's clip box. It then fills a QStyleOption through SetUp from the toolkit's state bits and
 * asks the style to draw the part. IndicatorSize reports the style's check-box and radio-button
 * indicator sizes, which DrawBackground also uses to place those indicators.
 */
#include "platform/qt/qt_theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

namespace platform::qt {

namespace {

// Maps toolkit theme bits to QStyle flags. Enabled means kThemeDisabled is absent. Raised is set
// exactly when Sunken is not, so a pressed part draws sunk and any other part draws raised.
// Checked picks On; anything else picks Off.
QStyle::State StyleState(unsigned state) {
  QStyle::State s = QStyle::State_None;
  if ((state & kThemeDisabled) == 0) s |= QStyle::State_Enabled;
  if ((state & kThemeHot) != 0) s |= QStyle::State_MouseOver;
  if ((state & kThemePressed) != 0) s |= QStyle::State_Sunken;
  s |= (state & kThemeChecked) != 0 ? QStyle::State_On : QStyle::State_Off;
  if ((state & kThemeFocused) != 0) s |= QStyle::State_HasFocus;
  if ((state & kThemePressed) == 0) s |= QStyle::State_Raised;
  return s;
}

// Styles take disabled colours from the option's current colour group, as
// QStyleOption::initFrom sets it for a widget.
void SetUp(QStyleOption& o, const QRect& r, unsigned state) {
  o.rect = r;
  o.state = StyleState(state);
  o.palette = QApplication::palette();
  o.palette.setCurrentColorGroup((state & kThemeDisabled) != 0 ? QPalette::Disabled : QPalette::Active);
}

}  // namespace

// Only check boxes and radio buttons have an indicator; push buttons and group boxes get an empty
// Size.
Size QtThemePainter::IndicatorSize(ThemePart part) const {
  QStyle* style = QApplication::style();
  switch (part) {
    case ThemePart::kCheckBox:
      return Size{style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight)};
    case ThemePart::kRadioButton:
      return Size{style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth),
                  style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight)};
    case ThemePart::kPushButton:
    case ThemePart::kGroupBox: break;
  }
  return Size{};
}

void QtThemePainter::DrawBackground(Surface& dc, ThemePart part, const Rect& rect, unsigned state) const {
  // An empty rect or a zero-size surface returns before a QImage is built over the buffer.
  if (rect.IsEmpty() || dc.width() == 0 || dc.height() == 0) return;
  // Painting straight into the surface's pixels; RGB32 keeps them opaque.
  QImage image(dc.bits(), dc.width(), dc.height(), dc.stride(), QImage::Format_RGB32);
  QPainter painter(&image);
  const Rect clip = dc.ClipBox();
  painter.setClipRect(QRect(clip.left, clip.top, clip.Width(), clip.Height()));
  QStyle* style = QApplication::style();
  const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
  switch (part) {
    case ThemePart::kPushButton: {
      QStyleOptionButton o;
      // Push buttons never draw a checked state: clearing kThemeChecked makes StyleState choose
      // State_Off.
      SetUp(o, r, state & ~kThemeChecked);
      if ((state & kThemeDefault) != 0) o.features |= QStyleOptionButton::DefaultButton;
      style->drawControl(QStyle::CE_PushButtonBevel, &o, &painter);
      break;
    }
    case ThemePart::kCheckBox:
    case ThemePart::kRadioButton: {
      const Size box = IndicatorSize(part);
      QStyleOptionButton o;
      // The indicator keeps the style's own size at the rect's left edge, centred vertically by
      // integer halving. For example, a 20-pixel-high rect with a 13-pixel box puts its top 3
      // pixels down ((20 - 13) / 2).
      SetUp(o, QRect(r.left(), r.top() + (r.height() - box.height) / 2, box.width, box.height), state);
      style->drawPrimitive(part == ThemePart::kCheckBox ? QStyle::PE_IndicatorCheckBox : QStyle::PE_IndicatorRadioButton,
                           &o, &painter);
      break;
    }
    case ThemePart::kGroupBox: {
      QStyleOptionFrame o;
      SetUp(o, r, state);
      o.lineWidth = 1;
      style->drawPrimitive(QStyle::PE_FrameGroupBox, &o, &painter);
      break;
    }
  }
}

}  // namespace platform::qt
