#pragma once
// CRowViewTS: what the toolkit's list and tree views share. A window object
// whose picture the toolkit draws row by row, only where rows are shown, so
// 50,000 items scroll and change as fast as 50: items live in a RowTree,
// selection is a flag on the item (kept through inserts, removals and
// scrolling), and a change repaints only the rows it moved. Keyboard
// (arrows, Page Up/Down, Home/End, type-ahead), single and multiple
// selection, a skinned scroll bar and per-item drawing hooks. Owners hear
// of changes through kMsgListNotify, sent to the nearest dialog. GUI thread
// only.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "toolkit/control_look.h"
#include "toolkit/controls/notify.h"
#include "toolkit/controls/row_tree.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/dialog.h"
#include "toolkit/window_object.h"

namespace toolkit {

// One item to draw; a hook may draw it all or leave the rest to the view.
struct ItemPaint {
  platform::Surface& dc;
  RowItem& item;
  platform::Rect row;      // the whole row in client coordinates, scroll bar excluded
  int text_left = 0;       // where the item's text (and the tree's icon space) ends: text starts here
  bool selected = false;
  bool caret = false;      // the item the keyboard is on
  bool view_focused = false;
  const platform::IFont* font = nullptr;
};

// Returns true when it drew the item; false lets the view draw it.
using DrawItemHook = std::function<bool(ItemPaint&)>;

enum class SelectionMode { kSingle, kMultiple };

class CRowViewTS : public CObjectWndTS, public IDialogControl, public IControlLookTS {
 public:
  CRowViewTS();
  ~CRowViewTS() override;

  // IDialogControl: a tab stop; its focus shows in the selection's colour,
  // not as a cue.
  Role ControlRole() const override { return Role::kOther; }

  // The window comes from the container; the record adds nothing here.
  void Load(const skin::__packet& record, WithPlacement placement) override;
  // The rows' text colour follows; they are drawn again.
  void Enable(bool enable) override;

  // Items. `parent` null is the top level; `after` null inserts first.
  RowItem* InsertItem(RowItem* parent, RowItem* after, std::wstring text);
  RowItem* AppendItem(RowItem* parent, std::wstring text);
  void DeleteItem(RowItem* item);
  void DeleteAllItems();
  void SetItemText(RowItem* item, std::wstring text);
  // Repaints the item's row (after the owner changed what it draws).
  void InvalidateItem(const RowItem* item);
  const RowTree& Items() const { return rows_; }
  int RowCount() const { return rows_.RowCount(); }

  void Expand(RowItem* item, bool expand);

  // Selection. Select makes `item` the caret and the only selected item
  // (null clears); SetSelected changes one item's mark in multiple mode.
  void Select(RowItem* item);
  void SetSelected(RowItem* item, bool selected);
  // The caret item when it is selected, else the first selected item.
  RowItem* GetSelection() const;
  RowItem* GetCaret() const { return caret_; }
  // In row order (hidden items last).
  std::vector<RowItem*> SelectedItems() const;
  std::size_t SelectedCount() const { return selected_.size(); }
  void SetSelectionMode(SelectionMode mode) { mode_ = mode; }

  // Geometry.
  RowItem* ItemAt(platform::Point p) const;
  // The item's row in client coordinates; empty when scrolled out or hidden.
  platform::Rect ItemRect(const RowItem* item) const;
  int TopRow() const { return top_row_; }
  void SetTopRow(int row);
  // Rows that fit whole in the row area.
  int PageRows() const;
  void EnsureVisible(const RowItem* item);
  const CScrollBarTS& ScrollBar() const { return scroll_; }

  void SetItemHeight(int height);
  int GetItemHeight() const { return item_height_; }
  void SetBackgroundColour(std::uint32_t colour_ref);
  void SetDrawItemHook(DrawItemHook hook) { draw_hook_ = std::move(hook); }
  // Milliseconds for type-ahead; tests pass their own clock.
  void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
  bool HasKeyboardFocus() const { return has_focus_; }

  // IControlLookTS: focused draws the selection as a focused view does;
  // hover and pressed are the scroll bar thumb's.
  bool ForceLook(ControlLook look) override;

  // Draws what is pending into the picture; OnPaint calls it.
  void Render();
  const platform::Surface& Picture() const { return picture_; }

  // platform::IWindowDelegate
  const platform::Surface* OnPaint(const platform::Rect& dirty) override;
  void OnMouseMove(const platform::MouseEvent& e) override;
  void OnMousePress(const platform::MouseEvent& e) override;
  void OnMouseRelease(const platform::MouseEvent& e) override;
  void OnMouseDoubleClick(const platform::MouseEvent& e) override;
  void OnMouseWheel(const platform::MouseEvent& e, int delta) override;
  void OnMouseLeave() override;
  bool OnKeyPress(const platform::KeyEvent& e) override;
  void OnFocusChange(bool focused) override;
  void OnResize(platform::Size size) override;

 protected:
  // The area rows are drawn in (below a list's header, left of the bar).
  platform::Rect RowArea() const;
  platform::Rect ClientRect() const;
  const platform::IFont* Font() const { return font_; }
  void Notify(ListEvent event, RowItem* item, platform::Point point);
  void NotifyAtItem(ListEvent event, RowItem* item);
  void Invalidate(const platform::Rect& rect);
  void InvalidateAll();

  // What sets lists and trees apart.
  virtual int HeaderHeight() const { return 0; }
  virtual void DrawHeader(platform::Surface&, const platform::Rect&) {}
  // Where an item's text starts.
  virtual int TextLeft(const RowItem& item) const;
  // Drawn under the item (tree lines and expand buttons).
  virtual void DrawDecorations(platform::Surface&, const RowItem&, const platform::Rect&) {}
  // The item's text when no hook drew it; a list draws its columns.
  virtual void DrawItemText(ItemPaint& paint);
  // A press that the decorations take (an expand button); true when used.
  virtual bool PressDecoration(RowItem*, platform::Point) { return false; }
  // Keys a tree adds (Left, Right); true when used.
  virtual bool ExtraKey(const platform::KeyEvent&) { return false; }
  // A double click on an item (a tree toggles it).
  virtual void DoubleClicked(RowItem*) {}

  // Moves the caret as a key or click does: kMove replaces the selection,
  // kExtend selects the range from the anchor, kCaretOnly (Ctrl) moves only
  // the caret.
  enum class Move { kMove, kExtend, kCaretOnly };
  void MoveCaret(RowItem* item, Move how);

 private:
  void Inserted(RowItem* item);
  // After rows changed at `row` (where the new rows start, or where the
  // removed ones were): keeps the view on its items and repaints from
  // `lines_from` (-1: from `row`), moving the picture's rows below instead
  // of drawing them again where it can.
  void RowsChanged(int row, int count_before, int lines_from);
  bool ShiftRows(int row, int delta);
  // The first row above `item` whose look depends on whether `item` is there.
  int FirstRowAffected(const RowItem& item) const;
  void DrawRow(platform::Surface& dc, RowItem& item, const platform::Rect& row);
  void UpdateScrollBar();
  void InvalidateFromRow(int row);
  void InvalidateBar();
  void RenderRows();
  void InvalidateRow(int row);
  int RowTop(int row) const;
  void Forget(RowItem* item, bool& selection_changed);
  void TypeAhead(const std::wstring& text);
  void SetSelectedMark(RowItem* item, bool selected);

  RowTree rows_;
  std::unordered_set<RowItem*> selected_;
  RowItem* caret_ = nullptr;
  RowItem* anchor_ = nullptr;
  SelectionMode mode_ = SelectionMode::kSingle;
  int top_row_ = 0;
  int item_height_ = 20;
  std::uint32_t background_ = 0xFFFFFFFFu;
  const platform::IFont* font_ = nullptr;
  CScrollBarTS scroll_;
  bool bar_shown_ = false;
  bool bar_dirty_ = false;
  bool laid_out_ = false;
  bool show_caret_when_laid_out_ = false;
  platform::Surface picture_;
  platform::Rect dirty_;
  bool has_focus_ = false;
  bool forced_focus_ = false;
  bool pressed_on_bar_ = false;
  DrawItemHook draw_hook_;
  std::function<std::int64_t()> clock_;
  std::wstring typed_;
  std::int64_t typed_at_ = 0;
};

}  // namespace toolkit
