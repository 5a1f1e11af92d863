#pragma once
// The skin's look for the desktop widgets the console keeps (text edits and
// combo boxes): the toolkit's own scroll bar (12 px, a 6 px rounded track and
// thumb that widens to 8 px under the mouse) and its selection colours, so
// that the native parts do not stand out among the skinned controls. The
// values are those the skin's pictures are drawn in. GUI thread only.

#include <QPalette>
#include <QString>

namespace platform::qt {

// Style sheet rules for QScrollBar, both orientations, each selector
// prefixed with `scope` (e.g. "QComboBox QAbstractItemView ").
QString SkinScrollBarRules(const QString& scope = QString());

// Highlight and highlighted text of the list views: the accent with white
// text while focused, the grey-blue band without.
void SetSkinSelection(QPalette& palette);

// Colours as style sheet text.
inline constexpr const char* kSkinAccent = "#2f6feb";
inline constexpr const char* kSkinHover = "#eef3fd";
inline constexpr const char* kSkinMuted = "#b8c0cc";

}  // namespace platform::qt
