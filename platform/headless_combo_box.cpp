/*
 * Holds a combo box's items, current index, edit text, focus, drop-down and hover state in memory,
 * with no drawing. The list calls (AddItem, InsertItem, RemoveItem, ClearItems) keep `current_` on
 * the same item, or at -1 when it is removed. Set* calls change state silently. The User* calls
 * change the same state and then report the change to the delegate, and they report only real
 * changes. Focus is held by at most one of the three parts, and UserFocus is the single place it
 * moves.
 */
#include "platform/headless_combo_box.h"

#include <algorithm>

namespace platform {

// Unsorted boxes append at Count(). Sorted boxes take the position SortedInsertIndex gives over a
// copy of the current texts; InsertItem clamps it and the same index is returned.
int HeadlessComboBox::AddItem(const std::wstring& text) {
  int index = Count();
  if (options_.sorted) {
    std::vector<std::wstring> texts;
    texts.reserve(items_.size());
    for (const Item& item : items_) texts.push_back(item.text);
    index = SortedInsertIndex(texts, text);
  }
  InsertItem(index, text);
  return index;
}

void HeadlessComboBox::InsertItem(int index, const std::wstring& text) {
  // Out-of-range positions are clamped, so -5 inserts at the front and anything past the end
  // appends.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, Item{text, nullptr});
  // Keeps the current item the same: with current 2, inserting at 1 or 2 moves it to 3. With no
  // current item (-1) nothing shifts, because -1 is never >= a clamped index.
  if (current_ >= index) ++current_;
}

void HeadlessComboBox::RemoveItem(int index) {
  // Out-of-range indices are ignored without any change.
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  // As the desktop's combo box does: the current item gone, nothing is.
  if (current_ == index) {
    current_ = -1;
  } else if (current_ > index) {
    --current_;
  }
}

void HeadlessComboBox::ClearItems() {
  items_.clear();
  current_ = -1;
}

std::wstring HeadlessComboBox::ItemText(int index) const {
  if (index < 0 || index >= Count()) return {};
  return items_[static_cast<std::size_t>(index)].text;
}

void HeadlessComboBox::SetItemFont(int index, const IFont* font) {
  if (index >= 0 && index < Count()) items_[static_cast<std::size_t>(index)].font = font;
}

const IFont* HeadlessComboBox::ItemFont(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].font;
}

void HeadlessComboBox::SetCurrentIndex(int index) {
  current_ = index >= 0 && index < Count() ? index : -1;
  // In an editable box the edit text follows the selection; when the index is rejected,
  // ItemText(-1) yields an empty string and the edit text is cleared.
  if (options_.editable) edit_ = ItemText(current_);
}

// A non-editable box shows the current item's text, or an empty string when nothing is selected.
std::wstring HeadlessComboBox::EditText() const { return options_.editable ? edit_ : ItemText(current_); }

void HeadlessComboBox::SetFocus() {
  UserFocus(options_.editable ? ComboPart::kEdit : ComboPart::kCombo, true);
}

void HeadlessComboBox::ClearFocus() {
  // Closes the popup first, then clears each part; UserFocus skips parts that were not focused, so
  // only real losses reach the delegate.
  UserDropDown(false);
  for (int p = 0; p < 3; ++p) UserFocus(static_cast<ComboPart>(p), false);
}

// Draws nothing: it only returns a surface the size of the geometry.
Surface HeadlessComboBox::Render() { return Surface(geometry_.Width(), geometry_.Height()); }

void HeadlessComboBox::UserSelect(int index) {
  SetCurrentIndex(index);
  // The delegate gets `current_` after validation, so selecting an out-of-range index reports -1.
  delegate_.OnSelectionChange(current_);
}

void HeadlessComboBox::UserType(const std::wstring& text) {
  // Typing appends to the edit text rather than replacing it; a non-editable box ignores it and
  // tells the delegate nothing.
  if (!options_.editable) return;
  edit_ += text;
  delegate_.OnEditChange(edit_);
}

void HeadlessComboBox::UserFocus(ComboPart part, bool focused) {
  const int p = static_cast<int>(part);
  if (focus_[p] == focused) return;
  // One part holds the focus at a time; the new one has it before the old
  // one hears of the loss, as with a desktop's focus change.
  bool lost[3] = {false, false, false};
  // Only a gain takes focus from the other parts; a loss just clears this one.
  if (focused) {
    for (int other = 0; other < 3; ++other) {
      lost[other] = other != p && focus_[other];
      if (lost[other]) focus_[other] = false;
    }
  }
  focus_[p] = focused;
  // All flags are updated before any callback, so a delegate hearing of a loss already sees the
  // new part focused; losers are told first, then the part itself.
  for (int other = 0; other < 3; ++other) {
    if (lost[other]) delegate_.OnFocusChange(static_cast<ComboPart>(other), false);
  }
  delegate_.OnFocusChange(part, focused);
}

void HeadlessComboBox::UserDropDown(bool open) {
  if (popup_ == open) return;
  popup_ = open;
  delegate_.OnDropDown(open);
}

void HeadlessComboBox::UserHover(bool hover) {
  if (hover_ == hover) return;
  hover_ = hover;
  delegate_.OnHoverChange(hover);
}

}  // namespace platform
