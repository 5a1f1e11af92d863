/*
 * Draws and drives a tree on top of the row view. Load reads the skin fields, and SetIndent and
 * SetIconSpace set the horizontal layout. The overrides add the connecting lines, the expand
 * buttons, and tree-specific mouse and keyboard handling. Every x position comes from LevelCentre,
 * which places each depth's button column indent_ pixels right of the previous one; TextLeft,
 * ButtonRect and DrawDecorations all build on it, so changing the indent or margin moves lines,
 * buttons and text together. A button press, a double click, Left and Right all open or close a
 * branch through the base class's Expand.
 */
#include "toolkit/controls/tree_view.h"

#include <vector>

#include "toolkit/controls/skin_pieces.h"

namespace toolkit {

namespace {

// Left padding before the first level's column, shared by LevelCentre and TextLeft so that lines
// and text stay aligned.
constexpr int kMargin = 4;
constexpr int kButton = 9;  // the drawn box when the skin has no chevrons

}  // namespace

void CTreeViewTS::Load(const skin::__packet& record, WithPlacement placement) {
  // The base row view loads first. The background colour is set only when the record has it, so a
  // skin without that field keeps the current colour; the two numeric fields are read with no Has
  // check.
  CRowViewTS::Load(record, placement);
  if (record.Has(skin::field::tree::kBackground)) {
    SetBackgroundColour(static_cast<std::uint32_t>(record.GetNumber(skin::field::tree::kBackground)));
  }
  field17_ = record.GetNumber(skin::field::tree::kTextColor);
  field18_ = record.GetNumber(skin::field::tree::kN18);
}

void CTreeViewTS::SetIndent(int indent) {
  // Clamped to at least 1 so each level gets its own column. Everything is invalidated because
  // every line, button and text position derives from the indent.
  indent_ = std::max(indent, 1);
  InvalidateAll();
}

void CTreeViewTS::SetIconSpace(int width) {
  // A negative width becomes 0, meaning no icon room.
  icon_space_ = std::max(width, 0);
  InvalidateAll();
}

// The text is ignored; only the access flags are applied.
void CTreeViewTS::SetValue(const std::wstring&, std::int32_t access) { ApplyAccess(*this, access); }

// With the default indent 16, depth 0 centres at left + 4 + 8 = left + 12, and depth 2 centres at
// left + 4 + 32 + 8 = left + 44.
int CTreeViewTS::LevelCentre(int depth) const { return RowArea().left + kMargin + depth * indent_ + indent_ / 2; }

int CTreeViewTS::TextLeft(const RowItem& item) const {
  // Text starts after the item's own column (depth + 1 indents), then the icon space, then 3
  // pixels of padding. For depth 1, indent 16 and no icon space, that is left + 4 + 32 + 0 + 3 =
  // left + 39.
  return RowArea().left + kMargin + (item.Depth() + 1) * indent_ + icon_space_ + 3;
}

platform::Rect CTreeViewTS::ButtonRect(const RowItem& item, const platform::Rect& row) const {
  // The button cell is the whole indent-wide column of the item's level, over the full row height;
  // PressDecoration uses it as the hit area.
  const int x = LevelCentre(item.Depth()) - indent_ / 2;
  return platform::Rect{x, row.top, x + indent_, row.bottom};
}

void CTreeViewTS::DrawDecorations(platform::Surface& dc, const RowItem& item, const platform::Rect& row) {
  const RowTree& rows = Items();
  const int middle = row.top + row.Height() / 2;
  // Lines of the ancestors' levels that go on below this row.
  for (const RowItem* a = item.Parent(); a != nullptr; a = a->Parent()) {
    // An ancestor with no next sibling has ended its branch, so no line continues down its column.
    if (rows.NextSibling(a) == nullptr) continue;
    const int x = LevelCentre(a->Depth());
    dc.FillRect(platform::Rect{x, row.top, x + 1, row.bottom}, pieces::kLines);
  }
  // This item's own joint: up to its parent or previous sibling, on to its
  // next sibling, and across to its text.
  const int x = LevelCentre(item.Depth());
  // Only a root with no previous sibling gets no upward line.
  const bool above = item.Parent() != nullptr || rows.PrevSibling(&item) != nullptr;
  const bool below = rows.NextSibling(&item) != nullptr;
  // Lines stop short of an expand button instead of running through it.
  const int gap = item.HasChildren() ? kButton / 2 + 2 : 0;
  if (above) dc.FillRect(platform::Rect{x, row.top, x + 1, middle - gap}, pieces::kLines);
  if (below) dc.FillRect(platform::Rect{x, middle + gap + 1, x + 1, row.bottom}, pieces::kLines);
  // The horizontal stub ends at the column's right edge, x + indent_ / 2, which is where the next
  // level's column begins.
  dc.FillRect(platform::Rect{x + gap + (gap > 0 ? 1 : 0), middle, x + indent_ / 2 + 1, middle + 1}, pieces::kLines);
  if (!item.HasChildren()) return;
  const platform::Rect button = ButtonRect(item, row);
  const std::wstring_view picture = item.IsExpanded() ? pieces::kTreeCollapse : pieces::kTreeExpand;
  // A skin picture, when present, is centred in the button column and replaces the drawn box.
  if (pieces::DrawCentred(Host(), dc, picture, platform::Rect{button.left, row.top, button.right, row.bottom})) return;
  // A kButton-square box centred on (x, middle): for kButton 9 it spans x - 4 to x + 5.
  const platform::Rect box = platform::Rect::FromSize(x - kButton / 2, middle - kButton / 2, kButton, kButton);
  // No skin picture: a small box with a minus, and a plus when collapsed.
  dc.FillRect(box, pieces::kWhite);
  dc.FillRect(platform::Rect{box.left, box.top, box.right, box.top + 1}, pieces::kSlate);
  dc.FillRect(platform::Rect{box.left, box.bottom - 1, box.right, box.bottom}, pieces::kSlate);
  dc.FillRect(platform::Rect{box.left, box.top, box.left + 1, box.bottom}, pieces::kSlate);
  dc.FillRect(platform::Rect{box.right - 1, box.top, box.right, box.bottom}, pieces::kSlate);
  dc.FillRect(platform::Rect{box.left + 2, middle, box.right - 2, middle + 1}, pieces::kSlate);
  // The vertical bar through the minus makes it a plus.
  if (!item.IsExpanded()) dc.FillRect(platform::Rect{x, box.top + 2, x + 1, box.bottom - 2}, pieces::kSlate);
}

bool CTreeViewTS::PressDecoration(RowItem* item, platform::Point p) {
  // Items without children have no button, so the press is not taken here.
  if (item == nullptr || !item->HasChildren()) return false;
  const platform::Rect button = ButtonRect(*item, ItemRect(item));
  if (!button.Contains(p.x, p.y)) return false;
  Expand(item, !item->IsExpanded());
  return true;
}

bool CTreeViewTS::ExtraKey(const platform::KeyEvent& e) {
  RowItem* caret = GetCaret();
  if (caret == nullptr) return false;
  switch (e.key) {
    case platform::kKeyLeft:
      // Left first collapses an open branch and moves to the parent only when there is nothing to
      // collapse. On a root it does nothing but still reports the key as handled.
      if (caret->IsExpanded() && caret->HasChildren()) {
        Expand(caret, false);
      } else if (caret->Parent() != nullptr) {
        MoveCaret(caret->Parent(), Move::kMove);
      }
      return true;
    case platform::kKeyRight:
      // On a leaf, Right is taken without effect. It expands a collapsed item and moves to the
      // first child of an expanded one.
      if (!caret->HasChildren()) return true;
      if (!caret->IsExpanded()) {
        Expand(caret, true);
      } else {
        MoveCaret(Items().FirstChild(caret), Move::kMove);
      }
      return true;
    default: return false;
  }
}

void CTreeViewTS::DoubleClicked(RowItem* item) {
  if (item->HasChildren()) Expand(item, !item->IsExpanded());
}

}  // namespace toolkit
