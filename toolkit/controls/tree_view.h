#pragma once
// CTreeViewTS (type 15): the tree drawn by the toolkit, with expand buttons
// and lines from the root, single selection that stays visible without the
// focus, Left and Right to collapse, expand and walk the levels. Field 16 is
// its background colour; fields 17 and 18 are kept for derived controls
// (the console's user tree reads them as colours). Derived controls draw
// their items by overriding DrawItemText or with a DrawItemHook; the icon
// space (SetIconSpace) is room they can draw a picture in, left of the text.
// GUI thread only.

#include <cstdint>

#include "toolkit/controls/row_view.h"
#include "toolkit/value.h"

namespace toolkit {

class CTreeViewTS : public CRowViewTS, public IObjectValueTS {
 public:
  void Load(const skin::__packet& record, WithPlacement placement) override;

  std::int32_t GetField17() const { return field17_; }
  std::int32_t GetField18() const { return field18_; }

  void SetIndent(int indent);
  int GetIndent() const { return indent_; }
  void SetIconSpace(int width);

  // Any window control's value: only the access flags; reads empty.
  void SetValue(const std::wstring& value, std::int32_t access) override;
  std::wstring GetValue() const override { return {}; }

 protected:
  int TextLeft(const RowItem& item) const override;
  void DrawDecorations(platform::Surface& dc, const RowItem& item, const platform::Rect& row) override;
  bool PressDecoration(RowItem* item, platform::Point p) override;
  bool ExtraKey(const platform::KeyEvent& e) override;
  void DoubleClicked(RowItem* item) override;

 private:
  // The centre of the button column of items at `depth`.
  int LevelCentre(int depth) const;
  platform::Rect ButtonRect(const RowItem& item, const platform::Rect& row) const;

  std::int32_t field17_ = 0;
  std::int32_t field18_ = 0;
  int indent_ = 16;
  int icon_space_ = 0;
};

// Type 17: a tree with buttons, lines and lines at the root, as type 15
// draws every tree; it has no fields of its own.
class CTreeViewExTS final : public CTreeViewTS {};

}  // namespace toolkit
