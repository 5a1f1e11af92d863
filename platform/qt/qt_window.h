#pragma once
// Windows of the toolkit on Qt Widgets: one QWidget per window that paints
// from the delegate's surface (wrapped, not copied, as an RGB32 image) and
// turns Qt's input, focus, size and activation events into delegate calls.
// Tab keys reach the delegate like any other key: the toolkit moves focus
// itself. A QApplication must exist. GUI thread only.

#include <memory>

#include <QPointer>
#include <QRegion>

#include "platform/text_edit.h"
#include "platform/window.h"

class QWidget;

namespace platform::qt {

class HostWidget;

class QtWindow final : public IPlatformWindow {
 public:
  QtWindow(const WindowOptions& options, IWindowDelegate& delegate);
  ~QtWindow() override;
  QtWindow(const QtWindow&) = delete;
  QtWindow& operator=(const QtWindow&) = delete;

  WindowKind Kind() const override { return options_.kind; }
  unsigned Flags() const override { return options_.flags; }
  void SetGeometry(const Rect& rect) override;
  Rect Geometry() const override;
  Rect FrameMargins() const override;
  Point MapToGlobal(Point client) const override;
  void SetVisible(bool visible) override;
  bool IsVisible() const override;
  void SetEnabled(bool enabled) override;
  bool IsEnabled() const override;
  void Raise() override;
  void Lower() override;
  void StackUnder(IPlatformWindow& sibling) override;
  void SetFocus() override;
  bool HasFocus() const override;
  void SetMouseCapture(bool capture) override;
  bool HasMouseCapture() const override;
  void SetCursor(CursorShape shape) override;
  void SetTitle(const std::wstring& title) override;
  std::wstring Title() const override;
  void SetIcon(const Surface& pixels) override;
  void SetMinimumSize(Size size) override;
  void SetMaximumSize(Size size) override;
  Size MinimumSize() const override;
  Size MaximumSize() const override;
  void SetTopmost(bool topmost) override;
  void Activate() override;
  bool IsActive() const override;
  void SetState(WindowState state) override;
  WindowState State() const override;
  void Invalidate(const Rect& rect) override;
  void InvalidateAll() override;
  void Update() override;
  bool StartSystemMove() override;
  bool StartSystemResize(unsigned edges) override;
  // X11: the window manager's own menu where it offers one
  // (_GTK_SHOW_WINDOW_MENU, as GNOME's and KDE's do); else a plain menu of
  // restore, minimise, maximise and close, run here.
  bool ShowWindowMenu(Point screen) override;
  void SetCornerRadius(int radius) override;
  void RequestAttention(int milliseconds) override;
  Surface Grab() override;

  // The backend's own widget, for the backend and its tests.
  QWidget* widget() const;

 private:
  friend class HostWidget;
  void ApplyMask();
  bool SendWindowManagerMenu(Point screen);
  // Tells the delegate of a size once, whether Qt's event or SetGeometry
  // saw it first.
  void ReportSize(Size size);

  WindowOptions options_;
  IWindowDelegate& delegate_;
  QPointer<HostWidget> widget_;
  QRegion pending_;
  int corner_radius_ = 0;
  Size reported_size_;
};

class QtWindowSystem final : public IWindowSystem {
 public:
  std::unique_ptr<IPlatformWindow> CreateWindow(const WindowOptions& options, IWindowDelegate& delegate) override;
  Rect WorkArea(const IPlatformWindow* window) const override;
  Rect WorkAreaAt(Point screen) const override;
  // X11: a compositing manager owns the _NET_WM_CM_S0 selection. Other
  // platforms: false.
  bool IsCompositionEnabled() const override;
  Point CursorPosition() const override;
  int DoubleClickMilliseconds() const override;
  std::unique_ptr<IComboBox> CreateComboBox(IPlatformWindow& window, IComboBoxDelegate& delegate) override;
  // QLineEdit and QPlainTextEdit children (platform/qt/qt_text_edit.h).
  ITextEditFactory* GetTextEditFactory() override;

 private:
  std::unique_ptr<ITextEditFactory> text_edits_;
};

}  // namespace platform::qt
