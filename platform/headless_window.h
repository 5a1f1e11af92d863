/*
 * HeadlessWindowSystem holds the state that only one window can own at a time: the focus, active
 * and capture pointers and the stacking list of live windows. Each HeadlessWindow answers
 * HasFocus, IsActive and HasMouseCapture by comparing itself with those shared pointers. Through
 * friendship it can reach the system's private Forget, SetFocusWindow and SetActiveWindow. Tests
 * read the same shared state through StackingOrder, FocusWindow, ActiveWindow and CaptureWindow,
 * and each window's recorded calls through the accessors below "For tests".
 */
#pragma once
// The window system without a display: every window keeps its state in
// memory, paints into a surface of its own on Update and reports the same
// virtual calls as a real backend (size, move, visibility, focus and
// activation changes). Tests drive input by calling the delegate directly.
// GUI thread only.

#include <memory>
#include <vector>

#include "platform/text_edit.h"
#include "platform/window.h"

namespace platform {

class HeadlessWindow;

class HeadlessWindowSystem final : public IWindowSystem {
 public:
  // One monitor; the work area leaves a panel strip at the bottom.
  explicit HeadlessWindowSystem(Rect screen = Rect{0, 0, 1280, 800}, int panel_height = 40);
  ~HeadlessWindowSystem() override;

  // The caller owns the returned window through the unique_ptr, while windows_ holds only
  // non-owning pointers.
  std::unique_ptr<IPlatformWindow> CreateWindow(const WindowOptions& options, IWindowDelegate& delegate) override;
  Rect WorkArea(const IPlatformWindow* window) const override;
  Rect WorkAreaAt(Point screen) const override;
  bool IsCompositionEnabled() const override { return composition_; }
  Point CursorPosition() const override { return cursor_; }
  // A fixed value that does not depend on any setting.
  int DoubleClickMilliseconds() const override { return 400; }
  std::unique_ptr<IComboBox> CreateComboBox(IPlatformWindow& window, IComboBoxDelegate& delegate) override;
  // Makes HeadlessTextEdit (platform/headless_text_edit.h).
  ITextEditFactory* GetTextEditFactory() override;

  // The two setters below only change what IsCompositionEnabled and CursorPosition report; nothing
  // else reads them.
  void SetCompositionEnabled(bool on) { composition_ = on; }
  void SetCursorPosition(Point p) { cursor_ = p; }

  // Siblings under `parent` (null: top-level and pop-up windows), bottom
  // first.
  std::vector<HeadlessWindow*> StackingOrder(const IPlatformWindow* parent) const;
  // These return null while no window holds focus, activation or capture.
  HeadlessWindow* FocusWindow() const { return focus_; }
  HeadlessWindow* ActiveWindow() const { return active_; }
  HeadlessWindow* CaptureWindow() const { return capture_; }

 private:
  friend class HeadlessWindow;
  void Forget(HeadlessWindow* window);
  void SetFocusWindow(HeadlessWindow* window);
  void SetActiveWindow(HeadlessWindow* window);

  Rect screen_;
  Rect work_area_;
  bool composition_ = false;
  Point cursor_;
  std::vector<HeadlessWindow*> windows_;  // stacking order, bottom first
  HeadlessWindow* focus_ = nullptr;
  HeadlessWindow* active_ = nullptr;
  HeadlessWindow* capture_ = nullptr;
  std::unique_ptr<ITextEditFactory> text_edits_;
};

class HeadlessWindow final : public IPlatformWindow {
 public:
  HeadlessWindow(HeadlessWindowSystem& system, const WindowOptions& options, IWindowDelegate& delegate);
  ~HeadlessWindow() override;

  WindowKind Kind() const override { return options_.kind; }
  unsigned Flags() const override { return options_.flags; }
  void SetGeometry(const Rect& rect) override;
  Rect Geometry() const override { return geometry_; }
  Rect FrameMargins() const override;
  Point MapToGlobal(Point client) const override;
  void SetVisible(bool visible) override;
  bool IsVisible() const override { return visible_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsEnabled() const override { return enabled_; }
  void Raise() override;
  void Lower() override;
  void StackUnder(IPlatformWindow& sibling) override;
  void SetFocus() override;
  // Focus is one system-wide pointer, so at most one window reports true at a time.
  bool HasFocus() const override { return system_.focus_ == this; }
  void SetMouseCapture(bool capture) override;
  bool HasMouseCapture() const override { return system_.capture_ == this; }
  void SetCursor(CursorShape shape) override { cursor_ = shape; }
  void SetTitle(const std::wstring& title) override { title_ = title; }
  std::wstring Title() const override { return title_; }
  // Only whether the icon has a non-empty size is kept; the pixels themselves are dropped.
  void SetIcon(const Surface& pixels) override { has_icon_ = pixels.width() > 0 && pixels.height() > 0; }
  void SetMinimumSize(Size size) override;
  void SetMaximumSize(Size size) override;
  Size MinimumSize() const override { return minimum_; }
  Size MaximumSize() const override { return maximum_; }
  void SetTopmost(bool topmost) override;
  void Activate() override;
  bool IsActive() const override { return system_.active_ == this; }
  void SetState(WindowState state) override { state_ = state; }
  WindowState State() const override { return state_; }
  void Invalidate(const Rect& rect) override;
  void InvalidateAll() override;
  void Update() override;
  // With no desktop to take over the drag, false tells the caller that no system move or resize
  // started.
  bool StartSystemMove() override { return false; }
  bool StartSystemResize(unsigned) override { return false; }
  // Records the position and counts the call, and reports success without showing anything.
  bool ShowWindowMenu(Point screen) override {
    window_menu_at_ = screen;
    ++window_menus_;
    return true;
  }
  void SetCornerRadius(int radius) override { corner_radius_ = radius; }
  // Every call is appended, so tests see each duration in call order.
  void RequestAttention(int milliseconds) override { attention_ms_.push_back(milliseconds); }
  Surface Grab() override;

  // For tests.
  IWindowDelegate& Delegate() const { return delegate_; }
  IPlatformWindow* Parent() const { return options_.parent; }
  Rect PendingDirty() const { return dirty_; }
  CursorShape Cursor() const { return cursor_; }
  bool HasIcon() const { return has_icon_; }
  int CornerRadius() const { return corner_radius_; }
  int PaintCount() const { return paints_; }
  const Surface& Shown() const { return shown_; }
  int WindowMenusShown() const { return window_menus_; }
  Point WindowMenuPosition() const { return window_menu_at_; }
  const std::vector<int>& AttentionRequests() const { return attention_ms_; }

 private:
  Size Clamp(Size size) const;

  std::vector<int> attention_ms_;
  HeadlessWindowSystem& system_;
  WindowOptions options_;
  IWindowDelegate& delegate_;
  Rect geometry_;
  bool visible_ = false;
  bool enabled_ = true;
  CursorShape cursor_ = CursorShape::kArrow;
  std::wstring title_;
  bool has_icon_ = false;
  Size minimum_;
  Size maximum_;
  WindowState state_ = WindowState::kNormal;
  Rect dirty_;
  Surface shown_;
  int paints_ = 0;
  int corner_radius_ = 0;
  int window_menus_ = 0;
  Point window_menu_at_;
};

}  // namespace platform
