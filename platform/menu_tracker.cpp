/*
 * Opens one pop-up window per menu level, keeping the levels as a stack with the first menu at
 * index 0. It turns mouse and key input from those windows into selection changes, submenu
 * openings and a final command. Track runs the modal loop. Finish records the result, hides every
 * level and quits the loop. Closed levels wait in closed_ until Track returns, so no window is
 * destroyed inside its own handler. closing_ marks the hides the tracker causes itself, so the
 * visibility callback does not mistake them for the desktop dismissing the menu.
 */
#include "platform/menu_tracker.h"

#include <algorithm>
#include <cwctype>

namespace platform {

struct MenuTracker::Level {
  IMenuContent* content = nullptr;
  std::unique_ptr<IPlatformWindow> window;
  std::unique_ptr<LevelDelegate> delegate;
  Rect geometry;            // screen
  std::vector<Rect> items;  // client coordinates
  int selected = -1;
  Surface surface;
};

class MenuTracker::LevelDelegate final : public IWindowDelegate {
 public:
  // The Level reference stays valid because each Level lives on the heap in levels_ or closed_
  // until Track clears both.
  LevelDelegate(MenuTracker& tracker, Level& level) : tracker_(tracker), level_(level) {}

  // The whole prerendered menu is returned whatever the dirty rectangle is.
  const Surface* OnPaint(const Rect&) override { return &level_.surface; }
  // Events arrive at whichever menu window has the pointer grab; the
  // tracker finds the level from the screen position.
  void OnMouseMove(const MouseEvent& e) override { tracker_.MouseMove(e.global); }
  void OnMousePress(const MouseEvent& e) override { tracker_.MousePress(e.global); }
  void OnMouseRelease(const MouseEvent& e) override { tracker_.MouseRelease(e.global); }
  bool OnKeyPress(const KeyEvent& key) override {
    tracker_.KeyPress(key);
    // Every key is reported as handled, so none reaches other handlers while the menu is up.
    return true;
  }
  // The desktop closed the menu (another application took the pointer).
  void OnVisibilityChange(bool visible) override {
    // closing_ is true during the tracker's own hides, which keeps CloseFrom and Finish from
    // re-entering Cancel.
    if (!visible && !tracker_.closing_ && tracker_.tracking_) tracker_.Cancel();
  }
  bool OnCloseRequest() override {
    if (!tracker_.closing_ && tracker_.tracking_) tracker_.Cancel();
    return true;
  }

 private:
  MenuTracker& tracker_;
  Level& level_;
};

MenuTracker::MenuTracker(IWindowSystem& windows, IModalLoop& loop) : windows_(windows), loop_(loop) {}

MenuTracker::~MenuTracker() = default;

std::int32_t MenuTracker::Track(IMenuContent& menu, const MenuTrackOptions& options) {
  // A nested Track call while one is running returns 0 without opening anything.
  if (tracking_) return 0;
  options_ = options;
  if (options_.moved_sideways != nullptr) *options_.moved_sideways = 0;
  tracking_ = true;
  closing_ = false;
  result_ = 0;
  // The root anchor is an empty rectangle at the requested corner, so its left and right edges
  // coincide.
  Open(menu, Rect::FromSize(options.at.x, options.at.y, 0, 0), false);
  // Opening may already have closed it (the desktop refused the grab).
  if (tracking_) loop_.Run(*this);
  // Covers a loop that returned without the menu finishing: everything still closes and Track
  // returns 0.
  if (tracking_) Finish(0);
  // Hidden first, then destroyed, outside every window's event handler.
  levels_.clear();
  closed_.clear();
  return result_;
}

void MenuTracker::Open(IMenuContent& content, Rect anchor, bool submenu) {
  auto level = std::make_unique<Level>();
  level->content = &content;
  int width = 0;
  // Items stack vertically inside the padding and all get the widest item's width. For example,
  // items of 100×20 and 80×10 sit at y 4 and 24, both 100 wide, in a 108×38 window.
  int y = kPaddingY;
  const int count = content.ItemCount();
  for (int i = 0; i < count; ++i) {
    const Size size = content.MeasureItem(i);
    level->items.push_back(Rect::FromSize(kPaddingX, y, size.width, size.height));
    width = std::max(width, size.width);
    y += size.height;
  }
  for (Rect& r : level->items) r.right = r.left + width;
  const int w = width + 2 * kPaddingX;
  const int h = y + kPaddingY;

  // The owner's work area is used when there is an owner; otherwise the area under the anchor's
  // top-left corner.
  const Rect work = options_.owner != nullptr ? windows_.WorkArea(options_.owner)
                                              : windows_.WorkAreaAt(Point{anchor.left, anchor.top});
  int x = 0;
  int top = 0;
  if (!submenu) {
    x = anchor.left;
    top = anchor.top;
    // For a root menu this flips the menu to end at the anchor point, because the anchor's left
    // and right are the same.
    if (x + w > work.right) x = anchor.left - w;
    // When flip_above_y is set, the menu ends at that line instead, so it does not cover the
    // button that opened it.
    if (top + h > work.bottom) top = (options_.flip_above_y >= 0 ? options_.flip_above_y : anchor.top) - h;
  } else {
    // Beside the parent menu, level with its item; on the left when the
    // right has no room.
    x = anchor.right;
    top = anchor.top - kPaddingY;
    if (x + w > work.right) x = anchor.left - w;
    // A submenu is pushed up to end at the work area's bottom rather than flipped above its item.
    if (top + h > work.bottom) top = work.bottom - h;
  }
  // This final clamp keeps the menu on the work area. When the menu is larger than the area, the
  // max wins, so the left and top edges stay visible.
  x = std::max(work.left, std::min(x, work.right - w));
  top = std::max(work.top, std::min(top, work.bottom - h));
  level->geometry = Rect::FromSize(x, top, w, h);

  WindowOptions wo;
  wo.kind = WindowKind::kPopup;
  wo.parent = options_.owner;
  // The delegate has to exist before the window, because CreateWindow binds it.
  level->delegate = std::make_unique<LevelDelegate>(*this, *level);
  level->window = windows_.CreateWindow(wo, *level->delegate);
  level->window->SetCornerRadius(content.CornerRadius());
  level->window->SetGeometry(level->geometry);
  // Rendering before the window is shown means its first paint already has content.
  Render(*level);
  // The window reference is taken first because moving the unique_ptr into levels_ empties
  // `level`.
  IPlatformWindow& window = *level->window;
  levels_.push_back(std::move(level));
  window.SetVisible(true);
  // Key input goes to the newest level's window.
  window.SetFocus();
}

void MenuTracker::Render(Level& level) {
  const int w = level.geometry.Width();
  const int h = level.geometry.Height();
  // The surface is reallocated only when the size changes; otherwise it is redrawn in place.
  if (level.surface.width() != w || level.surface.height() != h) level.surface = Surface(w, h);
  level.surface.ResetClipBox();
  level.content->DrawBackground(level.surface, Rect{0, 0, w, h});
  for (int i = 0; i < static_cast<int>(level.items.size()); ++i) {
    // Each item is clipped to its own rectangle, so DrawItem cannot paint over its neighbours.
    level.surface.SetClipBox(level.items[static_cast<std::size_t>(i)]);
    level.content->DrawItem(i, level.surface, level.items[static_cast<std::size_t>(i)], i == level.selected);
  }
  level.surface.ResetClipBox();
  if (level.window != nullptr) level.window->InvalidateAll();
}

void MenuTracker::CloseFrom(int level) {
  while (static_cast<int>(levels_.size()) > level) {
    std::unique_ptr<Level> last = std::move(levels_.back());
    levels_.pop_back();
    // The previous closing_ value is restored rather than cleared, so the true value set by Finish
    // survives each hide.
    const bool was_closing = closing_;
    closing_ = true;
    last->window->SetVisible(false);
    closing_ = was_closing;
    closed_.push_back(std::move(last));
  }
  // Focus, and with it key input, returns to the level that is now deepest.
  if (!levels_.empty()) levels_.back()->window->SetFocus();
}

void MenuTracker::Finish(std::int32_t command) {
  // Finish can run only once per Track; later calls from callbacks are ignored.
  if (!tracking_) return;
  result_ = command;
  closing_ = true;
  CloseFrom(0);
  tracking_ = false;
  loop_.Quit();
}

void MenuTracker::Cancel() { Finish(0); }

int MenuTracker::Selected(int level) const {
  return level >= 0 && level < Depth() ? levels_[static_cast<std::size_t>(level)]->selected : -1;
}

Rect MenuTracker::LevelRect(int level) const {
  return level >= 0 && level < Depth() ? levels_[static_cast<std::size_t>(level)]->geometry : Rect{};
}

Rect MenuTracker::ItemRect(int level, int index) const {
  if (level < 0 || level >= Depth()) return Rect{};
  const Level& l = *levels_[static_cast<std::size_t>(level)];
  if (index < 0 || index >= static_cast<int>(l.items.size())) return Rect{};
  return l.items[static_cast<std::size_t>(index)].Offset(l.geometry.left, l.geometry.top);
}

IPlatformWindow* MenuTracker::LevelWindow(int level) const {
  return level >= 0 && level < Depth() ? levels_[static_cast<std::size_t>(level)]->window.get() : nullptr;
}

// Only separators are skipped, so the keyboard can land on disabled items; Activate then ignores
// them.
bool MenuTracker::Selectable(const Level& level, int index) const {
  return !level.content->ItemInfo(index).separator;
}

// Walks cyclically from `from`, with -1 meaning start at the first item (direction > 0) or the
// last. For example, with 4 items, from 3 and direction 1 gives 0. It returns -1 when every item
// is a separator.
int MenuTracker::Step(const Level& level, int from, int direction) const {
  const int count = static_cast<int>(level.items.size());
  if (count == 0) return -1;
  int i = from;
  for (int n = 0; n < count; ++n) {
    i = i < 0 ? (direction > 0 ? 0 : count - 1) : (i + direction + count) % count;
    if (Selectable(level, i)) return i;
  }
  return -1;
}

void MenuTracker::Select(int level, int index) {
  Level& l = *levels_[static_cast<std::size_t>(level)];
  // When the selection does not change, nothing is redrawn.
  if (l.selected == index) return;
  l.selected = index;
  Render(l);
}

void MenuTracker::Activate(int level, int index, bool from_keyboard) {
  Level& l = *levels_[static_cast<std::size_t>(level)];
  const MenuItemInfo info = l.content->ItemInfo(index);
  if (info.separator || !info.enabled) return;
  if (info.has_submenu) {
    IMenuContent* sub = l.content->Submenu(index);
    if (sub == nullptr) return;
    // If this item's submenu is already open it is kept, and only the keyboard moves into its
    // first item. A different open submenu is closed first.
    if (Depth() > level + 1) {
      if (levels_[static_cast<std::size_t>(level) + 1]->content != sub) {
        CloseFrom(level + 1);
      } else {
        if (from_keyboard) Select(level + 1, Step(*levels_.back(), -1, 1));
        return;
      }
    }
    // Beside the whole menu, level with the item.
    Rect anchor = ItemRect(level, index);
    anchor.left = l.geometry.left;
    anchor.right = l.geometry.right;
    Open(*sub, anchor, true);
    if (from_keyboard) Select(level + 1, Step(*levels_.back(), -1, 1));
    return;
  }
  Finish(info.command);
}

void MenuTracker::KeyPress(const KeyEvent& key) {
  if (!tracking_ || levels_.empty()) return;
  // Keys always act on the deepest open level.
  const int top = Depth() - 1;
  Level& l = *levels_.back();
  switch (key.key) {
    // When Step finds nothing, the selection becomes -1.
    case kKeyDown: Select(top, Step(l, l.selected, 1)); return;
    case kKeyUp: Select(top, Step(l, l.selected, -1)); return;
    case kKeyHome: Select(top, Step(l, -1, 1)); return;
    case kKeyEnd: Select(top, Step(l, -1, -1)); return;
    case kKeyReturn:
    case kKeySpace:
      if (l.selected >= 0) Activate(top, l.selected, true);
      return;
    case kKeyRight:
      // Right opens an enabled submenu. On any other item, including a disabled submenu item, it
      // hands over to the menu bar when moved_sideways is set.
      if (l.selected >= 0 && l.content->ItemInfo(l.selected).has_submenu && l.content->ItemInfo(l.selected).enabled) {
        Activate(top, l.selected, true);
      } else if (options_.moved_sideways != nullptr) {
        *options_.moved_sideways = 1;
        Finish(0);
      }
      return;
    case kKeyLeft:
      // Left closes only the deepest submenu; in the first level it moves to the bar's neighbour
      // when moved_sideways is set, and otherwise does nothing.
      if (top > 0) {
        CloseFrom(top);
      } else if (options_.moved_sideways != nullptr) {
        *options_.moved_sideways = -1;
        Finish(0);
      }
      return;
    case kKeyEscape:
      if (top > 0) {
        CloseFrom(top);
      } else {
        Cancel();
      }
      return;
    default: break;
  }
  // Mnemonics take only a single typed character without Control or Meta.
  if (key.text.size() != 1 || (key.modifiers & (kModControl | kModMeta)) != 0) return;
  // Mnemonics: one match is activated; several are cycled through.
  const wchar_t c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(key.text[0])));
  std::vector<int> matches;
  for (int i = 0; i < static_cast<int>(l.items.size()); ++i) {
    const MenuItemInfo info = l.content->ItemInfo(i);
    if (!info.separator && info.mnemonic == c) matches.push_back(i);
  }
  if (matches.empty()) return;
  if (matches.size() == 1) {
    Select(top, matches.front());
    // The selection moves even when Activate then refuses a disabled item.
    Activate(top, matches.front(), true);
    return;
  }
  // matches is ascending, so upper_bound finds the next match after the current selection and
  // wraps to the first one. For example, with matches {1, 4, 6}, selected 4 gives 6, selected 6
  // gives 1 and -1 gives 1.
  auto next = std::upper_bound(matches.begin(), matches.end(), l.selected);
  Select(top, next == matches.end() ? matches.front() : *next);
}

// Returns true with index -1 for a point on a level's padding. The caller then knows the point is
// inside a menu but not on an item.
bool MenuTracker::HitTest(Point global, int& level, int& index) const {
  // The deepest level wins where menus overlap.
  for (int i = Depth() - 1; i >= 0; --i) {
    const Level& l = *levels_[static_cast<std::size_t>(i)];
    if (!l.geometry.Contains(global.x, global.y)) continue;
    level = i;
    index = -1;
    const int x = global.x - l.geometry.left;
    const int y = global.y - l.geometry.top;
    for (int k = 0; k < static_cast<int>(l.items.size()); ++k) {
      // There is no break, so the last item containing the point wins.
      if (l.items[static_cast<std::size_t>(k)].Contains(x, y)) index = k;
    }
    return true;
  }
  return false;
}

void MenuTracker::MouseMove(Point global) {
  int level = -1;
  int index = -1;
  if (!tracking_ || !HitTest(global, level, index) || index < 0) return;
  const Level& l = *levels_[static_cast<std::size_t>(level)];
  const MenuItemInfo info = l.content->ItemInfo(index);
  if (info.separator) return;
  // Pointing into a parent menu closes the submenus of other items.
  if (Depth() > level + 1 && !(info.has_submenu && l.content->Submenu(index) ==
                                                       levels_[static_cast<std::size_t>(level) + 1]->content)) {
    CloseFrom(level + 1);
  }
  Select(level, index);
  // A hovered submenu item opens only when nothing deeper remains open, which leaves its own
  // submenu, kept above, untouched.
  if (info.has_submenu && info.enabled && Depth() == level + 1) Activate(level, index, false);
}

void MenuTracker::MousePress(Point global) {
  int level = -1;
  int index = -1;
  // A press inside any level does nothing, because the choice is made on release. A press outside
  // every level cancels the menu.
  if (tracking_ && !HitTest(global, level, index)) Cancel();
}

void MenuTracker::MouseRelease(Point global) {
  int level = -1;
  int index = -1;
  if (!tracking_ || !HitTest(global, level, index) || index < 0) return;
  const MenuItemInfo info = levels_[static_cast<std::size_t>(level)]->content->ItemInfo(index);
  // Releasing on a submenu item chooses nothing, because submenus open on hover or from the
  // keyboard.
  if (!info.has_submenu) Activate(level, index, false);
}

void ScriptedModalLoop::Run(MenuTracker& tracker) {
  quit_ = false;
  while (!quit_ && !steps_.empty()) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(tracker);
  }
  // When the steps run out first, Cancel ends the menu. Through Finish it calls Quit, which sets
  // quit_.
  if (!quit_) tracker.Cancel();
}

}  // namespace platform
