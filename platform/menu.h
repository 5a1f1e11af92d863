#pragma once
// Pop-up menus tracked modally, with items the toolkit measures and draws
// itself. The tracker opens a menu at a screen point (kept on the work
// area), opens submenus, moves the selection with the mouse and the keyboard
// (arrows, Home, End, Return, Space, Escape, mnemonics) and returns the
// command the user chose. Menu buttons, window menus and the tray icon use
// the same object. GUI thread only.

#include <cstdint>

#include "platform/surface.h"
#include "platform/window.h"

namespace platform {

struct MenuItemInfo {
  bool separator = false;
  bool enabled = true;
  bool has_submenu = false;
  std::int32_t command = 0;
  // The lower-case character after the label's '&', 0 for none.
  wchar_t mnemonic = 0;
};

// One menu level as its owner sees it.
class IMenuContent {
 public:
  virtual ~IMenuContent() = default;
  virtual int ItemCount() const = 0;
  virtual MenuItemInfo ItemInfo(int index) const = 0;
  virtual Size MeasureItem(int index) = 0;
  // Draws the item into `rect` of `dc`; `selected` while it is under the
  // mouse or the keyboard's selection.
  virtual void DrawItem(int index, Surface& dc, const Rect& rect, bool selected) = 0;
  // Fills the whole menu (`rect` is its client area) before the items are
  // drawn: background, border, the margins around the items.
  virtual void DrawBackground(Surface& dc, const Rect& rect) = 0;
  // The submenu of an item with has_submenu, else null.
  virtual IMenuContent* Submenu(int index) = 0;
  // Rounds the menu window's corners (DrawBackground draws the border to
  // match).
  virtual int CornerRadius() const { return 0; }
};

struct MenuTrackOptions {
  // The window the menu belongs to (for the work area); may be null.
  IPlatformWindow* owner = nullptr;
  // The menu's top-left corner in screen coordinates. When the menu does not
  // fit below or right of it, it opens above or left of it.
  Point at;
  // A point the menu must not cover when it flips (a menu button's bottom
  // edge): the menu opens above `flip_above_y` instead of over it.
  int flip_above_y = -1;
  // Menus of a menu bar: when set, Left in the first level and Right on an
  // item without a submenu close the menu with 0 and store -1 or +1 here,
  // so that the bar opens its neighbour.
  int* moved_sideways = nullptr;
};

class IMenuTracker {
 public:
  virtual ~IMenuTracker() = default;
  // Opens `menu` and returns once it closes: the chosen item's command, or 0
  // when the user cancelled.
  virtual std::int32_t Track(IMenuContent& menu, const MenuTrackOptions& options) = 0;
};

}  // namespace platform
