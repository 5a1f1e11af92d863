/*
 * Lays out the top-level items of a bar menu in band coordinates, paints them, and turns mouse and
 * key input into opening their submenus. Arrange computes the rectangles, and Layout caches them
 * in items_ together with the width they were fitted to. PaintBar redoes the layout when the width
 * or item count has changed, and records band_, the origin later used to place pop-ups and to
 * invalidate. The hot and open indices only affect drawing; SetHot and OpenMenu repaint through
 * the owner window when one is set.
 */
#include "toolkit/menu_bar.h"

#include <algorithm>
#include <cwctype>

namespace toolkit {

CMenuBarTS::CMenuBarTS(std::unique_ptr<CMenuTS> menu, platform::IMenuTracker& tracker)
    : menu_(std::move(menu)), tracker_(tracker) {
  // Width 0 puts every item on one row until the first PaintBar supplies the real band width.
  Layout(0);
}

std::vector<platform::Rect> CMenuBarTS::Arrange(int width) const {
  // Rows of equal height; an item that does not fit starts the next row.
  int row_height = 0;
  // Every row takes the tallest item's height, so all rectangles share one height.
  for (int i = 0; i < menu_->ItemCount(); ++i) row_height = std::max(row_height, menu_->MeasureItem(i).height);
  std::vector<platform::Rect> out;
  int x = 0;
  int y = 0;
  for (int i = 0; i < menu_->ItemCount(); ++i) {
    const platform::Size size = menu_->MeasureItem(i);
    // The x > 0 test keeps an item wider than the band on a row of its own instead of producing
    // empty rows; with width 100 and items 60 and 50 wide, the second starts the next row at x 0,
    // y = row height.
    if (width > 0 && x > 0 && x + size.width > width) {
      x = 0;
      y += row_height;
    }
    out.push_back(platform::Rect::FromSize(x, y, size.width, row_height));
    x += size.width;
  }
  return out;
}

void CMenuBarTS::Layout(int width) {
  items_ = Arrange(width);
  width_ = width;
}

int CMenuBarTS::BarHeight(int width) const {
  int height = 0;
  // Arranges afresh for the requested width instead of reading items_, so it can be asked before
  // any painting; an empty menu gives 0.
  for (const platform::Rect& r : Arrange(width)) height = std::max(height, r.bottom);
  return height;
}

platform::Rect CMenuBarTS::ItemRect(int index) const {
  // Out-of-range indices, including -1, give an empty rectangle.
  return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(index)]
                                                                : platform::Rect{};
}

int CMenuBarTS::ItemAt(platform::Point p) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // The point must be in band coordinates, like items_; the first containing rectangle wins.
    if (items_[i].Contains(p.x, p.y)) return static_cast<int>(i);
  }
  return -1;
}

void CMenuBarTS::PaintBar(platform::Surface& surface, const platform::Rect& band, bool active) {
  // Comparing the count catches items added or removed since the last layout, even when the width
  // is unchanged.
  if (static_cast<int>(items_.size()) != menu_->ItemCount() || width_ != band.Width()) Layout(band.Width());
  band_ = band;
  const platform::Rect saved = surface.ClipBox();
  // Clipping to the band keeps item drawing inside it; the previous clip box is restored once all
  // items are drawn.
  surface.IntersectClipBox(band);
  menu_->DrawBarBackground(surface, band);
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    const platform::Rect r = items_[static_cast<std::size_t>(i)].Offset(band.left, band.top);
    // The last argument draws every item in its inactive look when the frame is not active.
    menu_->DrawItemState(i, surface, r, i == open_, i == hot_, !active);
  }
  surface.SetClipBox(saved);
}

void CMenuBarTS::Repaint() {
  if (owner_ != nullptr && !band_.IsEmpty()) owner_->Invalidate(band_);
}

void CMenuBarTS::SetHot(int index) {
  // An unchanged index causes no invalidation.
  if (hot_ == index) return;
  hot_ = index;
  Repaint();
}

bool CMenuBarTS::BarMouseMove(const platform::MouseEvent& event) {
  const int index = ItemAt(event.pos);
  SetHot(index);
  return index >= 0;
}

bool CMenuBarTS::BarMousePress(const platform::MouseEvent& event) {
  const int index = ItemAt(event.pos);
  if (index < 0) return false;
  OpenMenu(index);
  return true;
}

void CMenuBarTS::BarMouseLeave() { SetHot(-1); }

bool CMenuBarTS::BarKeyPress(const platform::KeyEvent& event) {
  if (menu_->ItemCount() == 0) return false;
  // Alt may be held together with F10, but no other modifier.
  if (event.key == platform::kKeyF10 && (event.modifiers & ~platform::kModAlt) == 0) {
    OpenMenu(0);
    return true;
  }
  // Alt alone is left to the frame: opening on its press would swallow
  // Alt+F4 and Alt+Space.
  if ((event.modifiers & platform::kModAlt) == 0 || event.key == platform::kKeyMenu) return false;
  // Alt with a letter opens the menu whose mnemonic it is.
  wchar_t c = 0;
  if (!event.text.empty()) {
    c = event.text[0];
  } else if (event.key >= 'A' && event.key <= 'Z') {
    c = static_cast<wchar_t>(event.key);
  } else if (event.key >= '0' && event.key <= '9') {
    c = static_cast<wchar_t>(event.key);
  }
  // The character is lower-cased before it is compared with each item's mnemonic.
  c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  // No text and no letter or digit key leave c at 0, and nothing opens.
  if (c == 0) return false;
  for (int i = 0; i < menu_->ItemCount(); ++i) {
    if (menu_->ItemInfo(i).mnemonic == c) {
      OpenMenu(i);
      return true;
    }
  }
  return false;
}

std::int32_t CMenuBarTS::OpenMenu(int index) {
  const int count = menu_->ItemCount();
  std::int32_t command = 0;
  while (index >= 0 && index < count) {
    CMenuTS::Item& item = menu_->ItemAt(static_cast<std::size_t>(index));
    // A disabled item stops the walk whether or not it has a submenu; separators stop it without
    // choosing anything.
    if (item.submenu == nullptr || item.disabled) {
      // A top-level item without a submenu is a command of its own.
      if (!item.separator && !item.disabled && item.submenu == nullptr) {
        menu_->Choose(item.id);
        command = item.id;
      }
      break;
    }
    // The item is marked open and repainted before tracking, so it shows as open while its pop-up
    // runs.
    open_ = index;
    Repaint();
    const platform::Rect r = ItemRect(index).Offset(band_.left, band_.top);
    platform::MenuTrackOptions options;
    options.owner = owner_;
    // The pop-up goes at the item's bottom-left corner, mapped to screen coordinates through the
    // owner when there is one; flip_above_y carries the item's top edge in the same coordinates.
    options.at = owner_ != nullptr ? owner_->MapToGlobal(platform::Point{r.left, r.bottom}) : platform::Point{r.left, r.bottom};
    options.flip_above_y = owner_ != nullptr ? owner_->MapToGlobal(platform::Point{r.left, r.top}).y : r.top;
    int sideways = 0;
    options.moved_sideways = &sideways;
    // The submenu acts on the choice itself (check items, 1626, the owner).
    command = item.submenu->TrackPopup(tracker_, options);
    // A chosen command or a plain close ends the walk; otherwise sideways gives the step to the
    // neighbouring item.
    if (command != 0 || sideways == 0) break;
    // Wraps around: with 4 items, a step of -1 from item 0 opens item 3.
    index = (index + sideways + count) % count;
  }
  // Cleared on every exit path, including when no submenu was opened.
  open_ = -1;
  Repaint();
  return command;
}

}  // namespace toolkit
