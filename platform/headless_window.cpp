/*
 * Emulates a window system in memory. HeadlessWindowSystem keeps the live windows in one list,
 * bottom to top, and a single focus, active and capture window. Each HeadlessWindow registers
 * itself on creation and calls Forget on destruction, so these pointers never outlive their
 * windows. Geometry changes clamp to the minimum and maximum sizes, report moves and resizes, and
 * mark the window dirty. Update asks the delegate to paint the dirty rectangle and copies it into
 * `shown_`, and Grab returns a copy of that image.
 */
#include "platform/headless_window.h"

#include <algorithm>
#include <cassert>

#include "platform/headless_combo_box.h"

namespace platform {

namespace {
// What a system frame would add around the client area.
constexpr Rect kSystemFrame{4, 28, 4, 4};
}  // namespace

// The work area is the screen with `panel_height` removed from its bottom.
HeadlessWindowSystem::HeadlessWindowSystem(Rect screen, int panel_height)
    : screen_(screen), work_area_{screen.left, screen.top, screen.right, screen.bottom - panel_height} {}

// The host window is ignored; the combo box depends only on its delegate.
std::unique_ptr<IComboBox> HeadlessWindowSystem::CreateComboBox(IPlatformWindow&, IComboBoxDelegate& delegate) {
  return std::make_unique<HeadlessComboBox>(delegate);
}

HeadlessWindowSystem::~HeadlessWindowSystem() {
  // The check is an assert, so it holds only in builds where assert is active.
  assert(windows_.empty() && "destroy every window before its window system");
}

std::unique_ptr<IPlatformWindow> HeadlessWindowSystem::CreateWindow(const WindowOptions& options,
                                                                    IWindowDelegate& delegate) {
  assert((options.kind != WindowKind::kChild || options.parent != nullptr) && "a child window needs its parent");
  auto window = std::make_unique<HeadlessWindow>(*this, options, delegate);
  // New windows go to the end of the list, which is the top of the stacking order.
  windows_.push_back(window.get());
  return window;
}

Rect HeadlessWindowSystem::WorkArea(const IPlatformWindow*) const { return work_area_; }
Rect HeadlessWindowSystem::WorkAreaAt(Point) const { return work_area_; }

std::vector<HeadlessWindow*> HeadlessWindowSystem::StackingOrder(const IPlatformWindow* parent) const {
  std::vector<HeadlessWindow*> out;
  for (HeadlessWindow* w : windows_) {
    const bool child = w->Kind() == WindowKind::kChild;
    // With no parent, every non-child window is listed; otherwise only the direct children of
    // `parent`, from bottom to top.
    if (parent == nullptr ? !child : (child && w->Parent() == parent)) out.push_back(w);
  }
  if (parent == nullptr) {
    // Topmost windows stay above the others, keeping their relative order.
    std::stable_partition(out.begin(), out.end(),
                          [](HeadlessWindow* w) { return (w->Flags() & kWindowTopmost) == 0; });
  }
  return out;
}

void HeadlessWindowSystem::Forget(HeadlessWindow* window) {
  // Clears every pointer to the window without telling any delegate, since the window is being
  // destroyed.
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  if (focus_ == window) focus_ = nullptr;
  if (active_ == window) active_ = nullptr;
  if (capture_ == window) capture_ = nullptr;
}

void HeadlessWindowSystem::SetFocusWindow(HeadlessWindow* window) {
  // The new focus is recorded before any callback, and the old window hears of its loss before the
  // new one hears of its gain; a null on either side is skipped.
  if (focus_ == window) return;
  HeadlessWindow* old = focus_;
  focus_ = window;
  if (old != nullptr) old->Delegate().OnFocusChange(false);
  if (window != nullptr) window->Delegate().OnFocusChange(true);
}

void HeadlessWindowSystem::SetActiveWindow(HeadlessWindow* window) {
  if (active_ == window) return;
  HeadlessWindow* old = active_;
  active_ = window;
  if (old != nullptr) old->Delegate().OnActivationChange(false);
  if (window != nullptr) window->Delegate().OnActivationChange(true);
}

HeadlessWindow::HeadlessWindow(HeadlessWindowSystem& system, const WindowOptions& options, IWindowDelegate& delegate)
    : system_(system), options_(options), delegate_(delegate) {}

HeadlessWindow::~HeadlessWindow() { system_.Forget(this); }

Size HeadlessWindow::Clamp(Size size) const {
  // A zero or negative bound means no bound. The maximum is applied after the minimum, so it wins
  // when they conflict (minimum 100, maximum 50 gives 50), and the result is never below 0.
  if (minimum_.width > 0) size.width = std::max(size.width, minimum_.width);
  if (minimum_.height > 0) size.height = std::max(size.height, minimum_.height);
  if (maximum_.width > 0) size.width = std::min(size.width, maximum_.width);
  if (maximum_.height > 0) size.height = std::min(size.height, maximum_.height);
  return Size{std::max(size.width, 0), std::max(size.height, 0)};
}

void HeadlessWindow::SetGeometry(const Rect& rect) {
  const Size size = Clamp(Size{rect.Width(), rect.Height()});
  // The top-left corner is kept and only the size is clamped.
  const Rect next = Rect::FromSize(rect.left, rect.top, size.width, size.height);
  const Rect old = geometry_;
  geometry_ = next;
  // The move is reported before the resize, and only a size change invalidates the whole window.
  if (old.left != next.left || old.top != next.top) delegate_.OnMove(Point{next.left, next.top});
  if (old.Width() != next.Width() || old.Height() != next.Height()) {
    delegate_.OnResize(size);
    InvalidateAll();
  }
}

Rect HeadlessWindow::FrameMargins() const {
  // Only framed top-level windows have margins; every other kind gets an empty rectangle.
  if (options_.kind != WindowKind::kTopLevel || (options_.flags & kWindowFrameless) != 0) return Rect{};
  return kSystemFrame;
}

Point HeadlessWindow::MapToGlobal(Point client) const {
  Point p{client.x + geometry_.left, client.y + geometry_.top};
  // A child's geometry is relative to its parent's client area, so the mapping climbs the parent
  // chain up to the top-level window.
  if (options_.kind == WindowKind::kChild && options_.parent != nullptr) return options_.parent->MapToGlobal(p);
  return p;
}

void HeadlessWindow::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (!visible) {
    // Hiding drops the capture silently, but focus and activation losses are reported, and all of
    // them before OnVisibilityChange.
    if (HasMouseCapture()) system_.capture_ = nullptr;
    if (HasFocus()) system_.SetFocusWindow(nullptr);
    if (IsActive()) system_.SetActiveWindow(nullptr);
  } else {
    // Showing marks the whole window dirty so the next Update repaints it.
    InvalidateAll();
  }
  delegate_.OnVisibilityChange(visible);
}

void HeadlessWindow::Raise() {
  auto& all = system_.windows_;
  // Raising moves the window to the end of the shared list; StackingOrder still keeps topmost
  // windows above it.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  all.push_back(this);
}

void HeadlessWindow::Lower() {
  auto& all = system_.windows_;
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  all.insert(all.begin(), this);
}

void HeadlessWindow::StackUnder(IPlatformWindow& sibling) {
  auto& all = system_.windows_;
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // If the sibling is not in the list, find returns end and the window goes to the top.
  auto it = std::find(all.begin(), all.end(), &sibling);
  all.insert(it, this);
}

void HeadlessWindow::SetFocus() {
  // Hidden or disabled windows cannot take focus; the call is ignored.
  if (!visible_ || !enabled_) return;
  system_.SetFocusWindow(this);
}

void HeadlessWindow::SetMouseCapture(bool capture) {
  if (capture) {
    // Taking capture replaces any other window's capture without telling it; releasing works only
    // for the holder.
    system_.capture_ = this;
  } else if (system_.capture_ == this) {
    system_.capture_ = nullptr;
  }
}

void HeadlessWindow::SetMinimumSize(Size size) {
  minimum_ = size;
  // Re-applying the current geometry makes the new bound take effect at once, with OnResize when
  // the size changes.
  SetGeometry(geometry_);
}

void HeadlessWindow::SetMaximumSize(Size size) {
  maximum_ = size;
  SetGeometry(geometry_);
}

void HeadlessWindow::SetTopmost(bool topmost) {
  // Only the flag changes; StackingOrder applies it the next time it is asked.
  if (topmost) {
    options_.flags |= kWindowTopmost;
  } else {
    options_.flags &= ~kWindowTopmost;
  }
}

void HeadlessWindow::Activate() {
  // Child windows, tooltips and hidden windows never become active.
  if (options_.kind == WindowKind::kChild || options_.kind == WindowKind::kToolTip || !visible_) return;
  system_.SetActiveWindow(this);
}

void HeadlessWindow::Invalidate(const Rect& rect) {
  // The area is clipped to the client rectangle before being merged into `dirty_`, so parts
  // outside the window are dropped.
  dirty_ = dirty_.Union(rect.Intersect(Rect{0, 0, geometry_.Width(), geometry_.Height()}));
}

void HeadlessWindow::InvalidateAll() { Invalidate(Rect{0, 0, geometry_.Width(), geometry_.Height()}); }

void HeadlessWindow::Update() {
  // A hidden window keeps its dirty area for later.
  if (!visible_ || dirty_.IsEmpty()) return;
  const Rect dirty = dirty_;
  // Cleared before OnPaint, so anything invalidated during painting waits for the next Update.
  dirty_ = Rect{};
  // The shown image is rebuilt only when the window's size has changed.
  if (shown_.width() != geometry_.Width() || shown_.height() != geometry_.Height()) {
    shown_ = Surface(geometry_.Width(), geometry_.Height());
  }
  ++paints_;
  // The delegate returns an image in client coordinates covering at least the dirty area; with
  // none, 0 is used for each pixel before the top byte is set.
  const Surface* source = delegate_.OnPaint(dirty);
  for (int y = dirty.top; y < dirty.bottom; ++y) {
    for (int x = dirty.left; x < dirty.right; ++x) {
      const std::uint32_t pixel = source != nullptr ? source->Pixel(x, y) : 0u;
      shown_.SetPixel(x, y, pixel | 0xFF000000u);
    }
  }
}

Surface HeadlessWindow::Grab() {
  // Pending paints are flushed first; the copy is made row by row so later Updates do not change
  // the returned surface.
  Update();
  Surface out(shown_.width(), shown_.height());
  for (int y = 0; y < out.height(); ++y) {
    std::copy(shown_.Row(y), shown_.Row(y) + out.width(), out.Row(y));
  }
  return out;
}

}  // namespace platform
