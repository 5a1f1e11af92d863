/*
 * Builds the Qt style sheet rules for the skinned scroll bars and fills a palette with the skin's
 * selection colours, for the native widgets that sit among the skinned controls.
 */
#include "platform/qt/qt_skin_look.h"

#include <QColor>

namespace platform::qt {

// Each selector carries an '@' placeholder. With the default empty scope, the rules apply to every
// QScrollBar under the widget that takes the sheet. The hover and pressed rules drop the handle's
// margin, which widens the thumb across the lane.
QString SkinScrollBarRules(const QString& scope) {
  // The bar is 12 px wide with its margins: an 8 px lane in which the track
  // and the resting thumb keep 1 px more to each side, as the skin draws them.
  QString rules = QStringLiteral(
      "@QScrollBar:vertical { background: transparent; border: none; width: 12px; margin: 1px 2px; }"
      "@QScrollBar:horizontal { background: transparent; border: none; height: 12px; margin: 2px 1px; }"
      "@QScrollBar::sub-page:vertical { background: #e3e7ec; margin: 0 1px;"
      " border-top-left-radius: 3px; border-top-right-radius: 3px; }"
      "@QScrollBar::add-page:vertical { background: #e3e7ec; margin: 0 1px;"
      " border-bottom-left-radius: 3px; border-bottom-right-radius: 3px; }"
      "@QScrollBar::sub-page:horizontal { background: #e3e7ec; margin: 1px 0;"
      " border-top-left-radius: 3px; border-bottom-left-radius: 3px; }"
      "@QScrollBar::add-page:horizontal { background: #e3e7ec; margin: 1px 0;"
      " border-top-right-radius: 3px; border-bottom-right-radius: 3px; }"
      "@QScrollBar::handle { background: #b8c0cc; border: none; border-radius: 3px; }"
      "@QScrollBar::handle:vertical { margin: 0 1px; min-height: 20px; }"
      "@QScrollBar::handle:horizontal { margin: 1px 0; min-width: 20px; }"
      "@QScrollBar::handle:hover { background: #8a94a3; border-radius: 4px; margin: 0; }"
      "@QScrollBar::handle:pressed { background: #5b6573; border-radius: 4px; margin: 0; }"
      "@QScrollBar::add-line, @QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
      "@QScrollBar::up-arrow, @QScrollBar::down-arrow, @QScrollBar::left-arrow, @QScrollBar::right-arrow"
      " { width: 0; height: 0; background: none; }");
  // Every '@' is replaced, so with the scope "QComboBox QAbstractItemView " the first selector
  // becomes "QComboBox QAbstractItemView QScrollBar:vertical".
  rules.replace(QLatin1Char('@'), scope);
  return rules;
}

void SetSkinSelection(QPalette& palette) {
  // Focused and disabled views share the accent and white text; only the inactive group gets its
  // own pair below.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Highlight, QColor(0x2f, 0x6f, 0xeb));
    palette.setColor(group, QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
  }
  palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xdc, 0xe3, 0xee));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0x1f, 0x23, 0x28));
}

}  // namespace platform::qt
