#pragma once
// CListViewTS (type 10): the report-style list, drawn by the toolkit. One
// row per item, columns with a header (object flag 0x100 hides it), full-row
// selection that stays visible without the focus, single selection unless
// flag 0x200 allows multiple, check boxes with flag 0x400. Its value is the
// item texts joined by single spaces. GUI thread only.

#include <string>
#include <vector>

#include "toolkit/controls/row_view.h"
#include "toolkit/value.h"

namespace toolkit {

inline constexpr std::int32_t kListNoHeader = 0x100;
inline constexpr std::int32_t kListMultipleSelection = 0x200;
inline constexpr std::int32_t kListCheckBoxes = 0x400;

class CListViewTS : public CRowViewTS, public IObjectValueTS {
 public:
  void Load(const skin::__packet& record, WithPlacement placement) override;

  // Columns; without any, the item text fills the row. The last column
  // takes what is left of the width.
  void InsertColumn(int index, std::wstring title, int width);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  // Text of column `column` (0 is the item's own text).
  void SetSubItemText(RowItem* item, int column, std::wstring text);
  static const std::wstring& SubItemText(const RowItem& item, int column);

  // Items by position in the list.
  RowItem* InsertItemAt(int index, std::wstring text);
  RowItem* ItemAtIndex(int index) const { return Items().ItemAtRow(index); }
  int IndexOf(const RowItem* item) const { return Items().RowOf(item); }

  void SetChecked(RowItem* item, bool checked);

  // IObjectValueTS: all items replaced by the value's white-space-separated
  // words; read back joined by single spaces.
  void SetValue(const std::wstring& value, std::int32_t access) override;
  std::wstring GetValue() const override;

  bool OnKeyPress(const platform::KeyEvent& e) override;

 protected:
  int HeaderHeight() const override;
  void DrawHeader(platform::Surface& dc, const platform::Rect& rect) override;
  int TextLeft(const RowItem& item) const override;
  void DrawDecorations(platform::Surface& dc, const RowItem& item, const platform::Rect& row) override;
  void DrawItemText(ItemPaint& paint) override;
  bool PressDecoration(RowItem* item, platform::Point p) override;

 private:
  struct Column {
    std::wstring title;
    int width = 0;
  };
  platform::Rect CheckBoxRect(const platform::Rect& row) const;
  // Left and right edges of a column within the row area.
  std::pair<int, int> ColumnSpan(int column) const;

  std::vector<Column> columns_;
};

// Type 9: the plain list box, a list view without a header; same value.
class CListBoxTS final : public CListViewTS {
 public:
  void Load(const skin::__packet& record, WithPlacement placement) override;
};

}  // namespace toolkit
