/*
 * Shows a RowTree as rows of one fixed height in an off-screen picture, with an optional header
 * and a scroll bar, and reports selection, clicks, keys and expansion to the dialog through
 * Notify. Edits go through InsertItem, AppendItem, DeleteItem and Expand, which pass the changed
 * row and the previous row count to RowsChanged. RowsChanged keeps top_row_ steady, updates the
 * bar and either shifts already drawn pixels or marks rows in dirty_. OnPaint calls Render, which
 * redraws only dirty_ and, separately, the scroll bar. The selection is held twice, in each item's
 * selected flag and in selected_, kept in step by SetSelectedMark next to caret_ and anchor_;
 * Forget clears these before an item is freed.
 */
#include "toolkit/controls/row_view.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "platform/system_colours.h"
#include "toolkit/container.h"
#include "toolkit/controls/skin_pieces.h"
#include "toolkit/host.h"
#include "toolkit/messages.h"

namespace toolkit {

namespace {

// Type-ahead forgets what was typed after this pause, as the desktop's lists do.
constexpr std::int64_t kTypeAheadPauseMs = 1000;
// Rows per wheel notch. OnMouseWheel scales by delta / 120, so one notch forward (120) moves
// top_row_ up 3.
constexpr int kWheelRows = 3;

// A steady clock, so type-ahead timing is unaffected by changes to the wall clock.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Case-folds each character with towlower; an empty prefix matches any text.
bool StartsWithFolded(const std::wstring& text, const std::wstring& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(prefix[i]))) return false;
  }
  return true;
}

}  // namespace

CRowViewTS::CRowViewTS() : clock_(SteadyMs) {}

CRowViewTS::~CRowViewTS() = default;

void CRowViewTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectWndTS::Load(record, placement);
  // Without a host the font stays null, and RenderRows asks for it again.
  if (IToolkitHost* host = Host()) font_ = &host->GetTextService().GetFont(L"Tahoma", 8, 0);
}

// In the view's own coordinates, so the origin is 0, 0 wherever the control is placed.
platform::Rect CRowViewTS::ClientRect() const {
  const platform::Rect r = window_ != nullptr ? window_->Geometry() : GetRect();
  return platform::Rect{0, 0, r.Width(), r.Height()};
}

platform::Rect CRowViewTS::RowArea() const {
  // The min and max keep the area from turning inside out when the control is shorter than the
  // header or narrower than the bar.
  platform::Rect r = ClientRect();
  r.top = std::min(r.top + HeaderHeight(), r.bottom);
  if (bar_shown_) r.right = std::max(r.right - CScrollBarTS::kWidth, r.left);
  return r;
}

// Counts whole rows only and is at least 1. Example: a 100-pixel area with 18-pixel rows gives 5.
int CRowViewTS::PageRows() const { return std::max(RowArea().Height() / item_height_, 1); }

// Rows above the view give tops above the area. Example: area top 20, top_row_ 10, row 12 and
// height 18 give 56.
int CRowViewTS::RowTop(int row) const { return RowArea().top + (row - top_row_) * item_height_; }

int CRowViewTS::TextLeft(const RowItem&) const { return 6; }

// ---- items

RowItem* CRowViewTS::InsertItem(RowItem* parent, RowItem* after, std::wstring text) {
  // RowTree places and links the item; Inserted then works out its row and repaints.
  RowItem* item = rows_.InsertAfter(parent, after);
  item->text = std::move(text);
  Inserted(item);
  return item;
}

void CRowViewTS::Inserted(RowItem* item) {
  // A new item has no children, so when shown it adds exactly one row, and the count before was
  // RowCount() - 1. Under a collapsed parent RowOf gives -1 and only the bar is updated.
  RowsChanged(rows_.RowOf(item), rows_.RowCount() - 1, FirstRowAffected(*item));
  RowItem* parent = item->Parent();
  if (parent != nullptr && parent->ChildCount() == 1) InvalidateItem(parent);  // its expand button appears
}

RowItem* CRowViewTS::AppendItem(RowItem* parent, std::wstring text) {
  RowItem* item = rows_.InsertLast(parent);
  item->text = std::move(text);
  Inserted(item);
  return item;
}

int CRowViewTS::FirstRowAffected(const RowItem& item) const {
  // The rows of a last sibling's predecessor (its subtree) show a line that
  // now ends or now goes on.
  if (rows_.NextSibling(&item) != nullptr) return -1;
  const RowItem* prev = rows_.PrevSibling(&item);
  return prev != nullptr ? rows_.RowOf(prev) : -1;
}

// `row` is the first changed row (-1 when hidden), `count_before` is RowCount before the edit, and
// `lines_from` is an earlier row whose drawing also changes, or -1.
void CRowViewTS::RowsChanged(int row, int count_before, int lines_from) {
  const int delta = rows_.RowCount() - count_before;
  if (row >= 0 && row < top_row_) {
    // Rows changed above the view: what the user looks at stays put, unless
    // the change took the top row away.
    const int kept = top_row_ + delta;
    // Example: with top_row_ 20, inserting 3 rows at 5 gives 23. Removing rows 18 to 22 gives kept
    // 15, raised to 18, and a full repaint because the old top row is gone.
    top_row_ = std::max(row, kept);
    UpdateScrollBar();
    if (top_row_ != kept) InvalidateAll();
    return;
  }
  // Clamps top_row_ and may show or hide the bar, which changes RowArea, so it runs before any
  // shifting.
  UpdateScrollBar();
  if (row < 0) return;
  const int from = lines_from >= 0 ? std::min(lines_from, row) : row;
  if (delta == 0 || !ShiftRows(row, delta)) {
    InvalidateFromRow(from);
    return;
  }
  // Shifted: only the changed rows, and the lines above them, are drawn.
  const int changed_end = row + std::max(delta, 0);
  const platform::Rect area = RowArea();
  if (from < changed_end) {
    Invalidate(platform::Rect{area.left, std::max(RowTop(from), area.top), area.right, RowTop(changed_end)});
  }
}

// Returns false, leaving everything to repaint, in any of these cases: the row area has pending
// dirty pixels, the picture does not match the client size, the shift is a page or more, or the
// change lies below the view.
bool CRowViewTS::ShiftRows(int row, int delta) {
  // Moving pixels is only right when the picture is current there.
  const platform::Rect area = RowArea();
  if (!dirty_.Intersect(area).IsEmpty() || picture_.width() != ClientRect().Width() || picture_.height() != ClientRect().Height() ||
      std::abs(delta) >= PageRows() || row > top_row_ + PageRows()) {
    return false;
  }
  const int dy = delta * item_height_;
  // Rows from `row` on move by dy: down for an insertion, up for a removal.
  const int source = RowTop(row + std::max(-delta, 0));
  const int target = RowTop(row + std::max(delta, 0));
  // Each line is copied as area.Width() × 4 bytes, four bytes a pixel.
  const int bytes = area.Width() * 4;
  if (dy > 0) {
    // Downward copies go from the bottom up, so overlapping lines are read before they are
    // overwritten. Lines pushed past the bottom are dropped.
    for (int y = area.bottom - 1; y - dy >= std::max(source, area.top); --y) {
      std::memmove(picture_.Row(y) + area.left, picture_.Row(y - dy) + area.left, static_cast<std::size_t>(bytes));
    }
  } else {
    // Upward copies go top-down, for the same reason.
    for (int y = std::max(target, area.top); y < area.bottom + dy; ++y) {
      std::memmove(picture_.Row(y) + area.left, picture_.Row(y - dy) + area.left, static_cast<std::size_t>(bytes));
    }
    // Rows that came into view at the bottom.
    Invalidate(platform::Rect{area.left, area.bottom + dy, area.right, area.bottom});
  }
  // The window is told directly rather than through Invalidate: these pixels are already current,
  // and adding them to dirty_ would redraw them.
  if (window_ != nullptr) window_->Invalidate(platform::Rect{area.left, std::max(target, area.top), area.right, area.bottom});
  return true;
}

// Runs for each item before RowTree frees it, so that selected_, caret_ and anchor_ do not keep
// pointers to freed items. Losing only the anchor does not count as a selection change.
void CRowViewTS::Forget(RowItem* item, bool& selection_changed) {
  if (item->selected) {
    selected_.erase(item);
    selection_changed = true;
  }
  if (item == caret_) {
    caret_ = nullptr;
    selection_changed = true;
  }
  if (item == anchor_) anchor_ = nullptr;
}

void CRowViewTS::DeleteItem(RowItem* item) {
  if (item == nullptr) return;
  RowItem* parent = item->Parent();
  // The row, the count and lines_from are read before Remove frees the item.
  const int row = rows_.RowOf(item);
  const int before = rows_.RowCount();
  bool selection_changed = false;
  const int lines_from = FirstRowAffected(*item);
  rows_.Remove(item, [&](RowItem* gone) { Forget(gone, selection_changed); });
  RowsChanged(row, before, lines_from);
  // With its last child gone, the parent's expand button disappears.
  if (parent != nullptr && parent->ChildCount() == 0) InvalidateItem(parent);
  if (selection_changed) Notify(ListEvent::kSelectionChanged, caret_, platform::Point{});
}

void CRowViewTS::DeleteAllItems() {
  bool selection_changed = false;
  rows_.Clear([&](RowItem* gone) { Forget(gone, selection_changed); });
  // All rows are gone, so the view returns to the top and repaints whole.
  top_row_ = 0;
  UpdateScrollBar();
  InvalidateAll();
  if (selection_changed) Notify(ListEvent::kSelectionChanged, nullptr, platform::Point{});
}

void CRowViewTS::SetItemText(RowItem* item, std::wstring text) {
  item->text = std::move(text);
  InvalidateItem(item);
}

void CRowViewTS::InvalidateItem(const RowItem* item) {
  const int row = rows_.RowOf(item);
  if (row >= 0) InvalidateRow(row);
}

void CRowViewTS::Expand(RowItem* item, bool expand) {
  if (item == nullptr || item->IsExpanded() == expand) return;
  const int before = rows_.RowCount();
  rows_.SetExpanded(item, expand);
  // The caret never hides: collapsing its ancestor moves it there.
  if (!expand && caret_ != nullptr && rows_.RowOf(caret_) < 0) {
    const bool was_selected = caret_->selected;
    caret_ = item;
    // In single mode, or when the hidden caret was selected, the hidden selected items are
    // unmarked and the collapsed item takes the selection.
    if (mode_ == SelectionMode::kSingle || was_selected) {
      // Iterates over a copy because SetSelectedMark erases from selected_.
      for (RowItem* s : std::vector<RowItem*>(selected_.begin(), selected_.end())) {
        if (rows_.RowOf(s) < 0) SetSelectedMark(s, false);
      }
      SetSelectedMark(item, true);
    }
    Notify(ListEvent::kSelectionChanged, caret_, platform::Point{});
  }
  // The item's own row shows the new button state; its children's rows
  // start below it.
  const int row = rows_.RowOf(item);
  // The children's rows start at row + 1, and the item's own row is passed as lines_from so its
  // button repaints. A hidden item passes -1.
  RowsChanged(row >= 0 ? row + 1 : -1, before, row);
  Notify(expand ? ListEvent::kExpanded : ListEvent::kCollapsed, item, platform::Point{});
}

// ---- selection

void CRowViewTS::SetSelectedMark(RowItem* item, bool selected) {
  // Keeps the item's flag and selected_ in step and repaints the row; callers send the
  // notification.
  if (item->selected == selected) return;
  item->selected = selected;
  if (selected) {
    selected_.insert(item);
  } else {
    selected_.erase(item);
  }
  InvalidateItem(item);
}

// Leaves `item` as the only selected item, the caret and the anchor, and scrolls it into view;
// null clears the selection and the caret. A notification goes out only if something changed.
void CRowViewTS::Select(RowItem* item) {
  bool changed = caret_ != item;
  for (RowItem* s : std::vector<RowItem*>(selected_.begin(), selected_.end())) {
    if (s != item) {
      SetSelectedMark(s, false);
      changed = true;
    }
  }
  // The old caret row loses its caret look.
  if (caret_ != nullptr) InvalidateItem(caret_);
  caret_ = item;
  anchor_ = item;
  if (item != nullptr) {
    if (!item->selected) changed = true;
    SetSelectedMark(item, true);
    EnsureVisible(item);
  }
  if (changed) Notify(ListEvent::kSelectionChanged, item, platform::Point{});
}

void CRowViewTS::SetSelected(RowItem* item, bool selected) {
  if (item == nullptr || item->selected == selected) return;
  // Single mode goes through Select, so clearing the selected item also clears the caret.
  if (mode_ == SelectionMode::kSingle) {
    Select(selected ? item : nullptr);
    return;
  }
  SetSelectedMark(item, selected);
  Notify(ListEvent::kSelectionChanged, item, platform::Point{});
}

// Returns the caret when it is selected; otherwise the selected item with the lowest row.
RowItem* CRowViewTS::GetSelection() const {
  if (caret_ != nullptr && caret_->selected) return caret_;
  return selected_.empty() ? nullptr : SelectedItems().front();
}

std::vector<RowItem*> CRowViewTS::SelectedItems() const {
  std::vector<std::pair<int, RowItem*>> keyed;
  keyed.reserve(selected_.size());
  for (RowItem* s : selected_) {
    const int row = rows_.RowOf(s);
    // Hidden items get RowCount() as their key and so sort after every shown item. std::sort keeps
    // no order among equal keys.
    keyed.emplace_back(row < 0 ? rows_.RowCount() : row, s);
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<RowItem*> out;
  out.reserve(keyed.size());
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

// kMove selects only the item. kCaretOnly in multiple mode moves the caret without touching the
// selection. kExtend selects the rows from the anchor to the item. In single mode, or with no
// anchor, every move becomes Select, except a caret-only move in multiple mode.
void CRowViewTS::MoveCaret(RowItem* item, Move how) {
  if (item == nullptr) return;
  if (mode_ == SelectionMode::kSingle || how == Move::kMove || anchor_ == nullptr) {
    if (how == Move::kCaretOnly && mode_ == SelectionMode::kMultiple) {
      if (caret_ != nullptr) InvalidateItem(caret_);
      caret_ = item;
      InvalidateItem(item);
      EnsureVisible(item);
      return;
    }
    Select(item);
    return;
  }
  if (how == Move::kCaretOnly) {
    if (caret_ != nullptr) InvalidateItem(caret_);
    caret_ = item;
    InvalidateItem(item);
    EnsureVisible(item);
    return;
  }
  // kExtend: exactly the rows from the anchor to the item.
  int from = rows_.RowOf(anchor_);
  int to = rows_.RowOf(item);
  if (from < 0) from = to;
  if (from > to) std::swap(from, to);
  for (RowItem* s : std::vector<RowItem*>(selected_.begin(), selected_.end())) {
    const int row = rows_.RowOf(s);
    if (row < from || row > to) SetSelectedMark(s, false);
  }
  RowItem* at = rows_.ItemAtRow(from);
  // Steps with NextShown rather than calling ItemAtRow once per row.
  for (int row = from; row <= to && at != nullptr; ++row, at = rows_.NextShown(at)) SetSelectedMark(at, true);
  if (caret_ != nullptr) InvalidateItem(caret_);
  caret_ = item;
  EnsureVisible(item);
  Notify(ListEvent::kSelectionChanged, item, platform::Point{});
}

// ---- geometry and scrolling

RowItem* CRowViewTS::ItemAt(platform::Point p) const {
  // Points over the header or the bar hit no item, and rows past the end give null from ItemAtRow.
  const platform::Rect area = RowArea();
  if (!area.Contains(p.x, p.y)) return nullptr;
  return rows_.ItemAtRow(top_row_ + (p.y - area.top) / item_height_);
}

platform::Rect CRowViewTS::ItemRect(const RowItem* item) const {
  const int row = rows_.RowOf(item);
  // Empty for hidden items; a partly shown row is cut to the row area.
  if (row < 0) return platform::Rect{};
  const platform::Rect area = RowArea();
  const platform::Rect r{area.left, RowTop(row), area.right, RowTop(row) + item_height_};
  return r.Intersect(area);
}

void CRowViewTS::SetTopRow(int row) {
  // Example: 50 rows and a 10-row page allow top rows 0 to 40.
  row = std::clamp(row, 0, std::max(rows_.RowCount() - PageRows(), 0));
  if (row == top_row_) return;
  top_row_ = row;
  UpdateScrollBar();
  InvalidateAll();
}

void CRowViewTS::EnsureVisible(const RowItem* item) {
  const int row = rows_.RowOf(item);
  if (row < 0) return;
  // A window not laid out yet has a size of the platform's choosing (Qt
  // gives child widgets 100 x 30): scroll once it has its own.
  if ((window_ != nullptr && !laid_out_) || RowArea().Height() < item_height_) {
    show_caret_when_laid_out_ = true;
    return;
  }
  if (row < top_row_) {
    SetTopRow(row);
  } else if (row >= top_row_ + PageRows()) {
    // Example: row 30 below a 10-row page at top_row_ 10 gives top row 21, making row 30 the last
    // whole row.
    SetTopRow(row - PageRows() + 1);
  }
}

void CRowViewTS::SetItemHeight(int height) {
  // Kept at least 1, since PageRows and the row arithmetic divide by it.
  item_height_ = std::max(height, 1);
  UpdateScrollBar();
  InvalidateAll();
}

void CRowViewTS::SetBackgroundColour(std::uint32_t colour_ref) {
  background_ = platform::ColourRefToArgb(colour_ref);
  InvalidateAll();
}

// Example: 25 rows, a client height of 200, a header of 20 and 18-pixel rows give a page of 10, a
// shown bar and a top_row_ of at most 15.
void CRowViewTS::UpdateScrollBar() {
  const platform::Rect client = ClientRect();
  const int header = std::min(HeaderHeight(), client.Height());
  const int page = std::max((client.Height() - header) / item_height_, 1);
  const bool needed = rows_.RowCount() > page;
  // The view never scrolls past its last row.
  top_row_ = std::clamp(top_row_, 0, std::max(rows_.RowCount() - page, 0));
  const int old_position = scroll_.Position();
  const int old_total = scroll_.Total();
  scroll_.SetRange(rows_.RowCount(), page);
  scroll_.SetPosition(top_row_);
  scroll_.SetRect(platform::Rect{client.right - CScrollBarTS::kWidth, client.top + header, client.right, client.bottom});
  // Showing or hiding the bar changes the rows' width, so everything repaints; otherwise only a
  // bar whose numbers moved repaints.
  if (needed != bar_shown_) {
    bar_shown_ = needed;
    InvalidateAll();
  } else if (bar_shown_ && (old_position != scroll_.Position() || old_total != scroll_.Total())) {
    InvalidateBar();
  }
}

// ---- painting

void CRowViewTS::Invalidate(const platform::Rect& rect) {
  // dirty_ is one rectangle, so separate rows grow it to cover everything between them.
  const platform::Rect r = rect.Intersect(ClientRect());
  if (r.IsEmpty()) return;
  dirty_ = dirty_.Union(r);
  if (window_ != nullptr) window_->Invalidate(r);
}

void CRowViewTS::InvalidateAll() { Invalidate(ClientRect()); }

void CRowViewTS::InvalidateRow(int row) {
  // One row past the page is still drawn: the partly shown one at the bottom.
  if (row < top_row_ || row > top_row_ + PageRows()) return;
  const platform::Rect area = RowArea();
  Invalidate(platform::Rect{area.left, RowTop(row), area.right, RowTop(row) + item_height_});
}

void CRowViewTS::InvalidateBar() {
  // Kept apart from dirty_: a union with a row would be the whole view.
  if (!bar_shown_) return;
  bar_dirty_ = true;
  if (window_ != nullptr) window_->Invalidate(scroll_.GetRect());
}

void CRowViewTS::InvalidateFromRow(int row) {
  if (row > top_row_ + PageRows()) return;
  platform::Rect area = RowArea();
  area.top = std::max(area.top, RowTop(row));
  Invalidate(area);
}

// A resize replaces the picture and makes all of it dirty.
void CRowViewTS::Render() {
  const platform::Rect client = ClientRect();
  if (picture_.width() != client.Width() || picture_.height() != client.Height()) {
    picture_ = platform::Surface(client.Width(), client.Height());
    dirty_ = client;
  }
  if (!dirty_.IsEmpty()) RenderRows();
  if (bar_dirty_ && bar_shown_) {
    picture_.SetClipBox(scroll_.GetRect());
    picture_.FillRect(scroll_.GetRect(), background_);
    scroll_.Draw(picture_, Host());
    picture_.ResetClipBox();
  }
  // Cleared even when the bar is hidden, so a stale flag does not outlive it.
  bar_dirty_ = false;
}

void CRowViewTS::RenderRows() {
  const platform::Rect client = ClientRect();
  if (font_ == nullptr) {
    if (IToolkitHost* host = Host()) font_ = &host->GetTextService().GetFont(L"Tahoma", 8, 0);
  }
  picture_.SetClipBox(dirty_);
  picture_.FillRect(dirty_, background_);
  if (HeaderHeight() > 0) DrawHeader(picture_, platform::Rect{0, 0, client.right, std::min(HeaderHeight(), client.bottom)});
  const platform::Rect area = RowArea();
  const platform::Rect rows = area.Intersect(dirty_);
  if (!rows.IsEmpty()) {
    // Rows are drawn clipped to the row area, so they stay off the header and the bar.
    picture_.IntersectClipBox(area);
    // Example: with the area top at 20, rows of 18, top_row_ 5 and dirty rows from y 56 to 92,
    // rows 7 to 8 are drawn.
    const int first = top_row_ + (rows.top - area.top) / item_height_;
    const int last = top_row_ + (rows.bottom - 1 - area.top) / item_height_;
    RowItem* item = rows_.ItemAtRow(first);
    for (int row = first; row <= last && item != nullptr; ++row, item = rows_.NextShown(item)) {
      DrawRow(picture_, *item, platform::Rect{area.left, RowTop(row), area.right, RowTop(row) + item_height_});
    }
    picture_.SetClipBox(dirty_);
  }
  // The fill above may have covered the bar, so it is marked for Render to draw again.
  if (bar_shown_ && !dirty_.Intersect(scroll_.GetRect()).IsEmpty()) bar_dirty_ = true;
  picture_.ResetClipBox();
  dirty_ = platform::Rect{};
}

void CRowViewTS::DrawRow(platform::Surface& dc, RowItem& item, const platform::Rect& row) {
  // ForceLook can make rows look focused without the view having focus.
  const bool focused = has_focus_ || forced_focus_;
  ItemPaint paint{dc, item, row, TextLeft(item), item.selected, &item == caret_, focused, font_};
  // A hook that returns true draws the whole row itself.
  if (draw_hook_ && draw_hook_(paint)) return;
  DrawDecorations(dc, item, row);
  if (paint.selected) {
    // The band starts at the text and leaves a 2-pixel gap around it.
    const platform::Rect band{std::max(paint.text_left - 4, row.left + 2), row.top + 1, row.right - 2, row.bottom - 1};
    if (focused) {
      pieces::DrawOrFill(Host(), dc, pieces::kSelectionFocus, band, pieces::kAccent, 4, 4);
    } else {
      pieces::DrawOrFill(Host(), dc, pieces::kSelection, band, pieces::kSelectionInactive, 4, 4);
    }
  } else if (paint.caret && focused && mode_ == SelectionMode::kMultiple) {
    // The keyboard's place among unselected rows: an accent outline.
    pieces::Outline(
        dc, platform::Rect{std::max(paint.text_left - 4, row.left + 2), row.top + 1, row.right - 2, row.bottom - 1},
        pieces::kAccent);
  }
  DrawItemText(paint);
}

void CRowViewTS::DrawItemText(ItemPaint& paint) {
  IToolkitHost* host = Host();
  if (host == nullptr || paint.font == nullptr || paint.item.text.empty()) return;
  // Text takes the on-accent colour only on a focused band; the inactive band keeps normal text.
  const std::uint32_t colour = !IsEnabled()                        ? pieces::kTextDisabledRef
                               : paint.selected && paint.view_focused ? pieces::kTextOnAccentRef
                                                                      : pieces::kTextRef;
  const platform::Rect box{paint.text_left, paint.row.top, paint.row.right - 6, paint.row.bottom};
  host->GetTextService().Draw(paint.dc, *paint.font, paint.item.text, box,
                              platform::kTextSingleLine | platform::kTextVCentre | platform::kTextEndEllipsis |
                                  platform::kTextNoPrefix,
                              colour);
}

// The rect is not used: Render draws what dirty_ records, and the whole picture is returned.
const platform::Surface* CRowViewTS::OnPaint(const platform::Rect&) {
  Render();
  return &picture_;
}

void CRowViewTS::OnResize(platform::Size size) {
  // Once the window has had a non-empty size, it counts as laid out from then on.
  laid_out_ = laid_out_ || (size.width > 0 && size.height > 0);
  UpdateScrollBar();
  InvalidateAll();
  // Carries out a scroll that EnsureVisible put off until the rows had room.
  if (show_caret_when_laid_out_ && laid_out_ && RowArea().Height() >= item_height_) {
    show_caret_when_laid_out_ = false;
    if (caret_ != nullptr) EnsureVisible(caret_);
  }
}

// ---- input

void CRowViewTS::Notify(ListEvent event, RowItem* item, platform::Point point) {
  // The control's id goes both in the message and in the notification.
  const ListNotification notification{event, GetId(), item, point, this};
  SendToDialog(kMsgListNotify, static_cast<std::uintptr_t>(GetId()), reinterpret_cast<std::intptr_t>(&notification));
}

void CRowViewTS::NotifyAtItem(ListEvent event, RowItem* item) {
  const platform::Rect r = item != nullptr ? ItemRect(item) : platform::Rect{};
  // The point is the start of the item's text, at the middle of its row.
  Notify(event, item, platform::Point{r.left + TextLeft(*item), r.top + r.Height() / 2});
}

void CRowViewTS::OnMousePress(const platform::MouseEvent& e) {
  // Takes focus on any press, so the keyboard acts on this view next.
  if (window_ != nullptr && !window_->HasFocus()) window_->SetFocus();
  if (e.button == platform::MouseButton::kLeft && bar_shown_ && scroll_.GetRect().Contains(e.pos.x, e.pos.y)) {
    pressed_on_bar_ = true;
    // The capture lets a thumb drag keep receiving moves and the release after the pointer leaves
    // the view.
    if (window_ != nullptr) window_->SetMouseCapture(true);
    if (scroll_.OnPress(e.pos)) SetTopRow(scroll_.Position());
    InvalidateBar();
    return;
  }
  RowItem* item = ItemAt(e.pos);
  if (e.button == platform::MouseButton::kRight) {
    // A right press on an unselected item selects it; on a selected item, the selection stays as
    // it is for the menu.
    if (item != nullptr && !item->selected) MoveCaret(item, Move::kMove);
    Notify(ListEvent::kMenuRequest, item, e.pos);
    return;
  }
  if (e.button != platform::MouseButton::kLeft) return;
  if (PressDecoration(item, e.pos)) return;
  if (item == nullptr) {
    // Empty space clears a multiple selection, as the desktop's lists do.
    if (mode_ == SelectionMode::kMultiple && (e.modifiers & platform::kModControl) == 0 && !selected_.empty()) {
      for (RowItem* s : std::vector<RowItem*>(selected_.begin(), selected_.end())) SetSelectedMark(s, false);
      Notify(ListEvent::kSelectionChanged, caret_, e.pos);
    }
  } else if (mode_ == SelectionMode::kMultiple && (e.modifiers & platform::kModControl) != 0) {
    MoveCaret(item, Move::kCaretOnly);
    // Set after MoveCaret, so the next Shift-click extends from the toggled item.
    anchor_ = item;
    SetSelectedMark(item, !item->selected);
    Notify(ListEvent::kSelectionChanged, item, e.pos);
  } else if (mode_ == SelectionMode::kMultiple && (e.modifiers & platform::kModShift) != 0) {
    MoveCaret(item, Move::kExtend);
  } else {
    MoveCaret(item, Move::kMove);
  }
  // Left presses that are not on the bar or a decoration report a click, even when no item was
  // hit.
  Notify(ListEvent::kClick, item, e.pos);
}

void CRowViewTS::OnMouseMove(const platform::MouseEvent& e) {
  if (pressed_on_bar_) {
    if (scroll_.OnMove(e.pos)) SetTopRow(scroll_.Position());
    return;
  }
  if (bar_shown_ && scroll_.SetHover(scroll_.HitTest(e.pos) == CScrollBarTS::Part::kThumb)) {
    InvalidateBar();
  }
}

void CRowViewTS::OnMouseRelease(const platform::MouseEvent& e) {
  if (!pressed_on_bar_) return;
  pressed_on_bar_ = false;
  if (window_ != nullptr) window_->SetMouseCapture(false);
  if (scroll_.OnRelease(e.pos)) SetTopRow(scroll_.Position());
  scroll_.SetHover(scroll_.HitTest(e.pos) == CScrollBarTS::Part::kThumb);
  InvalidateBar();
}

void CRowViewTS::OnMouseDoubleClick(const platform::MouseEvent& e) {
  if (e.button != platform::MouseButton::kLeft) return;
  if (bar_shown_ && scroll_.GetRect().Contains(e.pos.x, e.pos.y)) {
    OnMousePress(e);  // a quick second click on the track pages again
    return;
  }
  RowItem* item = ItemAt(e.pos);
  if (item == nullptr) return;
  DoubleClicked(item);
  Notify(ListEvent::kDoubleClick, item, e.pos);
}

void CRowViewTS::OnMouseWheel(const platform::MouseEvent&, int delta) {
  // Example: a delta of -240 (two notches back) moves the top row down 6, clamped by SetTopRow.
  SetTopRow(top_row_ - delta * kWheelRows / 120);
}

void CRowViewTS::OnMouseLeave() {
  if (!pressed_on_bar_ && scroll_.SetHover(false)) InvalidateBar();
}

void CRowViewTS::Enable(bool enable) {
  const bool was = IsEnabled();
  CObjectWndTS::Enable(enable);
  if (IsEnabled() != was) InvalidateAll();
}

bool CRowViewTS::ForceLook(ControlLook look) {
  forced_focus_ = look == ControlLook::kFocused;
  // The bar gets a live look in place of a focused one.
  scroll_.ForceLook(look == ControlLook::kFocused ? ControlLook::kLive : look);
  InvalidateAll();
  return true;
}

void CRowViewTS::OnFocusChange(bool focused) {
  has_focus_ = focused;
  // Selected rows change colour with the focus; only they repaint.
  for (RowItem* s : selected_) InvalidateItem(s);
  if (caret_ != nullptr) InvalidateItem(caret_);
}

bool CRowViewTS::OnKeyPress(const platform::KeyEvent& e) {
  if (ExtraKey(e)) return true;
  const bool shift = (e.modifiers & platform::kModShift) != 0;
  const bool control = (e.modifiers & platform::kModControl) != 0;
  // Shift wins over Control, so Shift+Control arrows extend.
  const Move how = shift ? Move::kExtend : control ? Move::kCaretOnly : Move::kMove;
  const int count = rows_.RowCount();
  const int at = caret_ != nullptr ? rows_.RowOf(caret_) : -1;
  int target = -1;
  switch (e.key) {
    // Without a caret, every movement key but End starts at row 0. The page keys move PageRows() -
    // 1 rows so that one row stays in sight: at row 10 with a 10-row page, Next goes to 19.
    case platform::kKeyUp: target = at < 0 ? 0 : std::max(at - 1, 0); break;
    case platform::kKeyDown: target = at < 0 ? 0 : std::min(at + 1, count - 1); break;
    case platform::kKeyPrior: target = at < 0 ? 0 : std::max(at - (PageRows() - 1), 0); break;
    case platform::kKeyNext: target = at < 0 ? 0 : std::min(at + (PageRows() - 1), count - 1); break;
    case platform::kKeyHome: target = 0; break;
    case platform::kKeyEnd: target = count - 1; break;
    case platform::kKeySpace:
      if (control && mode_ == SelectionMode::kMultiple && caret_ != nullptr) {
        SetSelectedMark(caret_, !caret_->selected);
        anchor_ = caret_;
        Notify(ListEvent::kSelectionChanged, caret_, platform::Point{});
        return true;
      }
      // The break leaves target at -1, so the space reaches TypeAhead below.
      if (!e.text.empty() && !typed_.empty()) break;  // a space inside a typed prefix
      return false;
    case platform::kKeyReturn:
      if (caret_ == nullptr) return false;
      NotifyAtItem(ListEvent::kReturn, caret_);
      return true;
    case platform::kKeyDelete:
      if (caret_ == nullptr) return false;
      NotifyAtItem(ListEvent::kDeleteKey, caret_);
      return true;
    case platform::kKeyF10:
      if (!shift) return false;
      NotifyAtItem(ListEvent::kMenuRequest, caret_);
      return true;
    default: break;
  }
  // The count check is needed because on an empty view Up and Down would still target row 0.
  if (target >= 0 && count > 0) {
    MoveCaret(rows_.ItemAtRow(target), how);
    return true;
  }
  if (e.key == platform::kKeyUp || e.key == platform::kKeyDown || e.key == platform::kKeyPrior ||
      e.key == platform::kKeyNext || e.key == platform::kKeyHome || e.key == platform::kKeyEnd) {
    return count == 0;  // an empty view still owns its arrow keys
  }
  // Control keys never type ahead, and only a printable first character does.
  if (!control && !e.text.empty() && std::iswprint(static_cast<wint_t>(e.text[0]))) {
    TypeAhead(e.text);
    return true;
  }
  return false;
}

void CRowViewTS::TypeAhead(const std::wstring& text) {
  const std::int64_t now = clock_();
  // A pause longer than kTypeAheadPauseMs starts a new prefix.
  if (now - typed_at_ > kTypeAheadPauseMs) typed_.clear();
  typed_at_ = now;
  typed_ += text;
  // The same letter again steps through the items that start with it.
  std::wstring prefix = typed_;
  const bool repeated = std::all_of(prefix.begin(), prefix.end(), [&](wchar_t c) {
    return std::towlower(static_cast<wint_t>(c)) == std::towlower(static_cast<wint_t>(prefix[0]));
  });
  // Example: typing "a", "a", "a" searches for "a" three times, each from the row after the caret,
  // so the caret cycles through the items that start with "a".
  if (repeated) prefix.resize(1);
  const int count = rows_.RowCount();
  if (count == 0) return;
  RowItem* start = caret_ != nullptr && rows_.RowOf(caret_) >= 0 ? caret_ : rows_.ItemAtRow(0);
  // A new search starts on the next row; a longer prefix may still match
  // the caret's own row.
  RowItem* at = prefix.size() == 1 || caret_ == nullptr ? rows_.NextShown(start) : start;
  // A single letter or a repeat searches from the row after the caret. A longer prefix such as
  // "ab" starts at the caret itself, so an item "abc" under it stays. Without a caret, the search
  // starts at row 0 itself.
  if (caret_ == nullptr) at = start;
  // At most one pass over all rows, wrapping from the last row to row 0.
  for (int i = 0; i < count; ++i) {
    if (at == nullptr) at = rows_.ItemAtRow(0);
    if (StartsWithFolded(at->text, prefix)) {
      MoveCaret(at, Move::kMove);
      return;
    }
    at = rows_.NextShown(at);
  }
}

}  // namespace toolkit
