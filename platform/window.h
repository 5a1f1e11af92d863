#pragma once
// Visible windows for the skinned toolkit: top-level, child and pop-up
// windows that show a back buffer the toolkit draws, and that deliver input,
// focus, size and activation changes to it as virtual calls. Backends: the
// Qt one (platform/qt/qt_window.h) and a headless one
// (platform/headless_window.h) that keeps every state in memory for tests.
// GUI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/surface.h"

namespace platform {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

enum class WindowKind {
  kTopLevel,  // an application window with a taskbar entry
  kChild,     // inside its parent's client area, in the parent's coordinates
  kPopup,     // menus and drop-downs: frameless, closed by a click outside
  kToolTip,   // frameless, never activated, never takes focus
};

// Bits of WindowOptions::flags.
enum WindowFlag : unsigned {
  kWindowFrameless = 0x1,   // the toolkit draws frame and caption itself
  kWindowTopmost = 0x2,
  kWindowTool = 0x4,        // no taskbar entry, small or no caption
  kWindowNoMinimize = 0x8,  // no minimise button in the system frame
  kWindowNoMaximize = 0x10,
  kWindowFixedSize = 0x20,  // the system frame offers no sizing
};

class IPlatformWindow;
class IComboBox;
class IComboBoxDelegate;
class ITextEditFactory;

struct WindowOptions {
  WindowKind kind = WindowKind::kTopLevel;
  // Child windows: the window they live in (required). Top-level and pop-up
  // windows: the owner they stay above, or null.
  IPlatformWindow* parent = nullptr;
  unsigned flags = 0;
};

enum class MouseButton { kNone, kLeft, kRight, kMiddle };

// Bits of MouseEvent::buttons.
enum MouseButtonBit : unsigned { kLeftButton = 0x1, kRightButton = 0x2, kMiddleButton = 0x4 };

// Bits of the modifiers of mouse and key events.
enum KeyModifier : unsigned { kModShift = 0x1, kModControl = 0x2, kModAlt = 0x4, kModMeta = 0x8 };

struct MouseEvent {
  Point pos;     // client coordinates
  Point global;  // screen coordinates
  MouseButton button = MouseButton::kNone;  // the button that changed
  unsigned buttons = 0;                     // held after the change
  unsigned modifiers = 0;
};

// Key numbers are the virtual-key numbers the program has always used:
// letters and digits are their upper-case ASCII codes.
enum KeyCode : int {
  kKeyUnknown = 0,
  kKeyBack = 0x08,
  kKeyTab = 0x09,
  kKeyReturn = 0x0D,
  kKeyShift = 0x10,
  kKeyControl = 0x11,
  kKeyMenu = 0x12,  // Alt
  kKeyEscape = 0x1B,
  kKeySpace = 0x20,
  kKeyPrior = 0x21,
  kKeyNext = 0x22,
  kKeyEnd = 0x23,
  kKeyHome = 0x24,
  kKeyLeft = 0x25,
  kKeyUp = 0x26,
  kKeyRight = 0x27,
  kKeyDown = 0x28,
  kKeyInsert = 0x2D,
  kKeyDelete = 0x2E,
  kKeyF1 = 0x70,
  kKeyF4 = 0x73,
  kKeyF10 = 0x79,
};

struct KeyEvent {
  int key = kKeyUnknown;
  unsigned modifiers = 0;
  std::wstring text;  // what the key types, empty for keys that type nothing
  bool repeat = false;
};

enum class CursorShape { kArrow, kHand, kIBeam, kWait, kSizeWE, kSizeNS, kSizeNWSE, kSizeNESW, kSizeAll };

// Bits for StartSystemResize.
enum WindowEdge : unsigned { kEdgeLeft = 0x1, kEdgeTop = 0x2, kEdgeRight = 0x4, kEdgeBottom = 0x8 };

enum class WindowState { kNormal, kMinimized, kMaximized };

// What a window tells its toolkit object. Every call comes on the GUI thread
// from inside the backend's event handling; none may destroy the window.
class IWindowDelegate {
 public:
  virtual ~IWindowDelegate() = default;

  // The surface the window shows: its pixel (x, y) is the client area's
  // (x, y); alpha is ignored. Only `dirty` needs to be current. Null shows
  // the window's background colour.
  virtual const Surface* OnPaint(const Rect& dirty) = 0;

  virtual void OnMouseMove(const MouseEvent&) {}
  virtual void OnMousePress(const MouseEvent&) {}
  virtual void OnMouseRelease(const MouseEvent&) {}
  virtual void OnMouseDoubleClick(const MouseEvent&) {}
  // `delta` in eighths of a degree; 120 is one notch away from the user.
  virtual void OnMouseWheel(const MouseEvent&, int /*delta*/) {}
  virtual void OnMouseLeave() {}
  // True when the key was used; an unused key goes on to the parent window.
  virtual bool OnKeyPress(const KeyEvent&) { return false; }
  virtual bool OnKeyRelease(const KeyEvent&) { return false; }
  virtual void OnFocusChange(bool /*focused*/) {}
  virtual void OnActivationChange(bool /*active*/) {}
  // Client size.
  virtual void OnResize(Size) {}
  virtual void OnMove(Point) {}
  virtual void OnVisibilityChange(bool /*visible*/) {}
  // The user asked to close the window (the frame's close button, Alt+F4 in
  // a system frame). False keeps it open; true hides it.
  virtual bool OnCloseRequest() { return true; }
};

class IPlatformWindow {
 public:
  virtual ~IPlatformWindow() = default;

  virtual WindowKind Kind() const = 0;
  virtual unsigned Flags() const = 0;

  // The client rectangle: in screen coordinates for top-level and pop-up
  // windows, in the parent's client coordinates for child windows.
  virtual void SetGeometry(const Rect& rect) = 0;
  virtual Rect Geometry() const = 0;
  // The frame around the client area (left, top, right, bottom widths); all
  // zero for frameless windows.
  virtual Rect FrameMargins() const = 0;
  virtual Point MapToGlobal(Point client) const = 0;

  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;

  // Z-order among siblings (child windows) or among top-level windows.
  virtual void Raise() = 0;
  virtual void Lower() = 0;
  // Puts this window directly below `sibling`.
  virtual void StackUnder(IPlatformWindow& sibling) = 0;

  virtual void SetFocus() = 0;
  virtual bool HasFocus() const = 0;
  // While captured, every mouse event goes to this window.
  virtual void SetMouseCapture(bool capture) = 0;
  virtual bool HasMouseCapture() const = 0;
  virtual void SetCursor(CursorShape shape) = 0;

  virtual void SetTitle(const std::wstring& title) = 0;
  virtual std::wstring Title() const = 0;
  // The window's icon from 0xAARRGGBB pixels; an empty surface removes it.
  virtual void SetIcon(const Surface& pixels) = 0;

  // Client sizes. A zero component means no limit in that direction.
  virtual void SetMinimumSize(Size size) = 0;
  virtual void SetMaximumSize(Size size) = 0;
  virtual Size MinimumSize() const = 0;
  virtual Size MaximumSize() const = 0;

  virtual void SetTopmost(bool topmost) = 0;
  virtual void Activate() = 0;
  virtual bool IsActive() const = 0;
  virtual void SetState(WindowState state) = 0;
  virtual WindowState State() const = 0;

  // Painting: the rectangle (client coordinates) is repainted from the
  // delegate's surface on the next paint; Update paints pending areas now.
  virtual void Invalidate(const Rect& rect) = 0;
  virtual void InvalidateAll() = 0;
  virtual void Update() = 0;

  // Frameless windows: the window manager moves or sizes the window from the
  // current mouse press, so snapping and tiling keep working. False when the
  // desktop cannot (the toolkit then moves the window itself).
  virtual bool StartSystemMove() = 0;
  virtual bool StartSystemResize(unsigned edges) = 0;
  // The window manager's window menu (move, size, minimise, maximise,
  // close) at a screen point, for windows that draw their own frame. False
  // where the desktop offers none.
  virtual bool ShowWindowMenu(Point screen) = 0;
  // Rounds the window's corners by `radius` pixels (0: square).
  virtual void SetCornerRadius(int radius) = 0;
  // Asks the user to turn to the window (its taskbar entry flashes) for
  // about `milliseconds`; nothing where the desktop has no such request.
  virtual void RequestAttention(int /*milliseconds*/) {}

  // What the window shows now, as 0xFFRRGGBB pixels of its client size.
  virtual Surface Grab() = 0;
};

class IWindowSystem {
 public:
  virtual ~IWindowSystem() = default;

  // The window starts hidden.
  virtual std::unique_ptr<IPlatformWindow> CreateWindow(const WindowOptions& options,
                                                        IWindowDelegate& delegate) = 0;
  // The area free of panels on the monitor that shows most of `window`
  // (the primary monitor for null), in screen coordinates.
  virtual Rect WorkArea(const IPlatformWindow* window) const = 0;
  virtual Rect WorkAreaAt(Point screen) const = 0;
  // Whether a compositing manager draws the desktop (translucency works).
  virtual bool IsCompositionEnabled() const = 0;
  virtual Point CursorPosition() const = 0;
  virtual int DoubleClickMilliseconds() const = 0;
  // A native combo box inside `window` (platform/combo_box.h), hidden until
  // shown; null where the backend has none.
  virtual std::unique_ptr<IComboBox> CreateComboBox(IPlatformWindow& window, IComboBoxDelegate& delegate);
  // Native text entries inside this system's windows (platform/text_edit.h);
  // null where there are none.
  virtual ITextEditFactory* GetTextEditFactory() { return nullptr; }
};

}  // namespace platform
