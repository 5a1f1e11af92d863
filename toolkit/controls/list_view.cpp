/*
 * Draws the report list on top of the row view: an optional header, columns whose spans come from
 * summed widths, a check box before the text, and column texts cut with ellipses. Texts beyond
 * column 0 live in each RowItem's columns vector, offset by one. Space, a click on the box and
 * code all change check state through SetChecked, which repaints the row and notifies the owner.
 */
#include "toolkit/controls/list_view.h"

#include <algorithm>

#include "toolkit/controls/skin_pieces.h"
#include "toolkit/host.h"

namespace toolkit {

namespace {

constexpr int kHeaderHeight = 24;
// Side of the square check box; with the 6-pixel inset and 8-pixel gap, text starts 28 pixels from
// the row's left.
constexpr int kCheckBox = 14;
constexpr std::uint32_t kHeaderFill = 0xFFF4F6F8u;
constexpr std::uint32_t kHeaderLine = 0xFFD9DEE5u;

// Outlines r with one-pixel edges, leaving the four corner pixels unpainted.
void Frame(platform::Surface& dc, const platform::Rect& r, std::uint32_t colour) {
  dc.FillRect(platform::Rect{r.left + 1, r.top, r.right - 1, r.top + 1}, colour);
  dc.FillRect(platform::Rect{r.left + 1, r.bottom - 1, r.right - 1, r.bottom}, colour);
  dc.FillRect(platform::Rect{r.left, r.top + 1, r.left + 1, r.bottom - 1}, colour);
  dc.FillRect(platform::Rect{r.right - 1, r.top + 1, r.right, r.bottom - 1}, colour);
}

}  // namespace

void CListViewTS::Load(const skin::__packet& record, WithPlacement placement) {
  CRowViewTS::Load(record, placement);
  SetSelectionMode((GetFlags() & kListMultipleSelection) != 0 ? SelectionMode::kMultiple : SelectionMode::kSingle);
}

void CListBoxTS::Load(const skin::__packet& record, WithPlacement placement) {
  CListViewTS::Load(record, placement);
  // Runs after the base Load, so the record's own flags cannot leave a header on a list box.
  ModifyFlags(0, kListNoHeader);
}

void CListViewTS::InsertColumn(int index, std::wstring title, int width) {
  // Out-of-range indexes are clamped: -3 inserts at the front, 99 with two columns appends as the
  // third; negative widths become 0.
  index = std::clamp(index, 0, ColumnCount());
  columns_.insert(columns_.begin() + index, Column{std::move(title), std::max(width, 0)});
  InvalidateAll();
}

void CListViewTS::SetSubItemText(RowItem* item, int column, std::wstring text) {
  if (column <= 0) {
    SetItemText(item, std::move(text));
    return;
  }
  // Column n is stored at index n-1 and the vector grows on demand: setting column 3 on an item
  // with one entry resizes it to three, leaving column 2 empty.
  if (item->columns.size() < static_cast<std::size_t>(column)) item->columns.resize(static_cast<std::size_t>(column));
  item->columns[static_cast<std::size_t>(column) - 1] = std::move(text);
  InvalidateItem(item);
}

const std::wstring& CListViewTS::SubItemText(const RowItem& item, int column) {
  static const std::wstring kEmpty;
  if (column <= 0) return item.text;
  const auto i = static_cast<std::size_t>(column) - 1;
  return i < item.columns.size() ? item.columns[i] : kEmpty;
}

RowItem* CListViewTS::InsertItemAt(int index, std::wstring text) {
  // Inserts after the item at row index-1, with the row clamped to the last one: index 10 in a
  // 4-row list inserts after row 3; index 0 or below passes null.
  RowItem* after = index > 0 ? Items().ItemAtRow(std::min(index, RowCount()) - 1) : nullptr;
  return InsertItem(nullptr, after, std::move(text));
}

void CListViewTS::SetChecked(RowItem* item, bool checked) {
  // Null or an unchanged state returns early, with no repaint and no kCheckChanged.
  if (item == nullptr || item->checked == checked) return;
  item->checked = checked;
  InvalidateItem(item);
  NotifyAtItem(ListEvent::kCheckChanged, item);
}

void CListViewTS::SetValue(const std::wstring& value, std::int32_t access) {
  DeleteAllItems();
  for (std::wstring& word : SplitAtWhiteSpace(value)) AppendItem(nullptr, std::move(word));
  ApplyAccess(*this, access);
}

std::wstring CListViewTS::GetValue() const {
  std::wstring value;
  // Walks from row 0 by NextShown, adding a space before each text once the result is non-empty.
  for (RowItem* item = Items().ItemAtRow(0); item != nullptr; item = Items().NextShown(item)) {
    if (!value.empty()) value += L' ';
    value += item->text;
  }
  return value;
}

bool CListViewTS::OnKeyPress(const platform::KeyEvent& e) {
  // Space ticks the caret's box; Ctrl+Space stays the selection toggle.
  if (e.key == platform::kKeySpace && (GetFlags() & kListCheckBoxes) != 0 &&
      (e.modifiers & platform::kModControl) == 0 && GetCaret() != nullptr) {
    SetChecked(GetCaret(), !GetCaret()->checked);
    return true;
  }
  return CRowViewTS::OnKeyPress(e);
}

int CListViewTS::HeaderHeight() const {
  return (GetFlags() & kListNoHeader) != 0 || columns_.empty() ? 0 : kHeaderHeight;
}

std::pair<int, int> CListViewTS::ColumnSpan(int column) const {
  const platform::Rect area = RowArea();
  int left = area.left;
  // Sums the widths of earlier columns: widths 100 and 80 put column 2 at area.left + 180.
  for (int i = 0; i < column; ++i) left += columns_[static_cast<std::size_t>(i)].width;
  // The last column ignores its width and ends at the row area's right edge; the max keeps right
  // from falling left of left when earlier columns overflow the area.
  const bool last = column + 1 >= ColumnCount();
  const int right = last ? area.right : left + columns_[static_cast<std::size_t>(column)].width;
  return {left, std::max(right, left)};
}

void CListViewTS::DrawHeader(platform::Surface& dc, const platform::Rect& rect) {
  dc.FillRect(rect, kHeaderFill);
  dc.FillRect(platform::Rect{rect.left, rect.bottom - 1, rect.right, rect.bottom}, kHeaderLine);
  IToolkitHost* host = Host();
  for (int c = 0; c < ColumnCount(); ++c) {
    const auto [left, right] = ColumnSpan(c);
    if (c > 0) dc.FillRect(platform::Rect{left, rect.top + 5, left + 1, rect.bottom - 5}, kHeaderLine);
    if (host == nullptr || Font() == nullptr) continue;
    host->GetTextService().Draw(dc, *Font(), columns_[static_cast<std::size_t>(c)].title,
                                platform::Rect{left + 6, rect.top, right - 6, rect.bottom - 1},
                                platform::kTextSingleLine | platform::kTextVCentre | platform::kTextEndEllipsis |
                                    platform::kTextNoPrefix,
                                pieces::kHeaderTextRef);
  }
}

platform::Rect CListViewTS::CheckBoxRect(const platform::Rect& row) const {
  // Centred vertically: a 24-pixel row puts the 14-pixel box at top + 5.
  const int top = row.top + (row.Height() - kCheckBox) / 2;
  return platform::Rect{row.left + 6, top, row.left + 6 + kCheckBox, top + kCheckBox};
}

// With check boxes, text starts at 6 + 14 + 8 = 28 pixels; otherwise at 6.
int CListViewTS::TextLeft(const RowItem&) const { return (GetFlags() & kListCheckBoxes) != 0 ? 6 + kCheckBox + 8 : 6; }

void CListViewTS::DrawDecorations(platform::Surface& dc, const RowItem& item, const platform::Rect& row) {
  if ((GetFlags() & kListCheckBoxes) == 0) return;
  const platform::Rect box = CheckBoxRect(row);
  if (!item.checked) {
    dc.FillRect(box, pieces::kWhite);
    Frame(dc, box, pieces::kSlate);
    return;
  }
  // Two overlapping fills paint the checked box in accent without its four corner pixels, the same
  // shape Frame outlines.
  dc.FillRect(platform::Rect{box.left + 1, box.top, box.right - 1, box.bottom}, pieces::kAccent);
  dc.FillRect(platform::Rect{box.left, box.top + 1, box.right, box.bottom - 1}, pieces::kAccent);
  // A tick: down-right two pixels thick, then up-right.
  for (int i = 0; i < 3; ++i) {
    // First stroke: 2x2 squares at (3,6), (4,7) and (5,8) from the box's corner.
    dc.FillRect(platform::Rect::FromSize(box.left + 3 + i, box.top + 6 + i, 2, 2), pieces::kWhite);
  }
  for (int i = 0; i < 5; ++i) {
    // Second stroke rises from (6,7) to (10,3), overlapping the first at its low point.
    dc.FillRect(platform::Rect::FromSize(box.left + 6 + i, box.top + 8 - i - 1, 2, 2), pieces::kWhite);
  }
}

void CListViewTS::DrawItemText(ItemPaint& paint) {
  if (columns_.empty()) {
    CRowViewTS::DrawItemText(paint);
    return;
  }
  IToolkitHost* host = Host();
  if (host == nullptr || paint.font == nullptr) return;
  // Disabled wins over selection; the on-accent colour is used only for a selected row in a
  // focused view.
  const std::uint32_t colour = !IsEnabled()                           ? pieces::kTextDisabledRef
                               : paint.selected && paint.view_focused ? pieces::kTextOnAccentRef
                                                                      : pieces::kTextRef;
  for (int c = 0; c < ColumnCount(); ++c) {
    const auto [left, right] = ColumnSpan(c);
    // Column 0 keeps the item's own text offset from the column's left, but never less than 6:
    // with check boxes and column 0 at the row's left, text starts at left + 28.
    const int text_left = c == 0 ? std::max(left + paint.text_left - paint.row.left, left + 6) : left + 6;
    host->GetTextService().Draw(paint.dc, *paint.font, SubItemText(paint.item, c),
                                platform::Rect{text_left, paint.row.top, right - 6, paint.row.bottom},
                                platform::kTextSingleLine | platform::kTextVCentre | platform::kTextEndEllipsis |
                                    platform::kTextNoPrefix,
                                colour);
  }
}

bool CListViewTS::PressDecoration(RowItem* item, platform::Point p) {
  if (item == nullptr || (GetFlags() & kListCheckBoxes) == 0) return false;
  const platform::Rect row = ItemRect(item);
  // Only a hit inside the box toggles; elsewhere on the row the press is not taken.
  if (!CheckBoxRect(row).Contains(p.x, p.y)) return false;
  SetChecked(item, !item->checked);
  return true;
}

}  // namespace toolkit
