/*
 * Implements toolkit windows on Qt Widgets. Each QtWindow owns a HostWidget that turns Qt's paint,
 * input, focus, geometry and close events into IWindowDelegate calls, while QtWindow's methods map
 * the platform interface onto QWidget calls. Invalidate collects dirty areas in pending_ and
 * queues an update; Update repaints them at once, and paintEvent removes each painted region from
 * pending_. Sizes reach the delegate through ReportSize, whether from resizeEvent or from
 * SetGeometry on a hidden widget. Under X11 the window menu and composition check talk to the
 * window manager through xcb, and QtWindowSystem creates windows, combo boxes and the text-edit
 * factory.
 */
#include "platform/qt/qt_window.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include "platform/qt/qt_combo_box.h"
#include "platform/qt/qt_text_edit.h"

namespace platform::qt {

namespace {

// Letters and digits use the same codes in both, so they pass through unchanged. F1 to F24 keep
// their order from kKeyF1; for example, Qt::Key_F5 becomes kKeyF1 + 4. Backtab folds into kKeyTab,
// so the direction can only come from the modifiers. Alt becomes kKeyMenu, and any unlisted key
// becomes kKeyUnknown.
int KeyFromQt(int key) {
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return kKeyF1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return kKeyBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyReturn;
    case Qt::Key_Shift: return kKeyShift;
    case Qt::Key_Control: return kKeyControl;
    case Qt::Key_Alt: return kKeyMenu;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Space: return kKeySpace;
    case Qt::Key_PageUp: return kKeyPrior;
    case Qt::Key_PageDown: return kKeyNext;
    case Qt::Key_End: return kKeyEnd;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Insert: return kKeyInsert;
    case Qt::Key_Delete: return kKeyDelete;
    default: return kKeyUnknown;
  }
}

unsigned ModifiersFromQt(Qt::KeyboardModifiers m) {
  unsigned out = 0;
  if (m & Qt::ShiftModifier) out |= kModShift;
  if (m & Qt::ControlModifier) out |= kModControl;
  if (m & Qt::AltModifier) out |= kModAlt;
  if (m & Qt::MetaModifier) out |= kModMeta;
  return out;
}

MouseButton ButtonFromQt(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return MouseButton::kLeft;
    case Qt::RightButton: return MouseButton::kRight;
    case Qt::MiddleButton: return MouseButton::kMiddle;
    default: return MouseButton::kNone;
  }
}

unsigned ButtonsFromQt(Qt::MouseButtons b) {
  unsigned out = 0;
  if (b & Qt::LeftButton) out |= kLeftButton;
  if (b & Qt::RightButton) out |= kRightButton;
  if (b & Qt::MiddleButton) out |= kMiddleButton;
  return out;
}

// Shared by mouse and wheel events. button is the one that changed, buttons holds every button
// still down, and both positions are rounded to whole pixels.
MouseEvent FromQt(const QSinglePointEvent& e) {
  MouseEvent out;
  const QPoint pos = e.position().toPoint();
  const QPoint global = e.globalPosition().toPoint();
  out.pos = Point{pos.x(), pos.y()};
  out.global = Point{global.x(), global.y()};
  out.button = ButtonFromQt(e.button());
  out.buttons = ButtonsFromQt(e.buttons());
  out.modifiers = ModifiersFromQt(e.modifiers());
  return out;
}

// Only a one-character text is tested. For example, Return's carriage return is cleared so only
// kKeyReturn reports it, while longer text passes unchanged.
KeyEvent FromQt(const QKeyEvent& e) {
  KeyEvent out;
  out.key = KeyFromQt(e.key());
  out.modifiers = ModifiersFromQt(e.modifiers());
  out.text = e.text().toStdWString();
  // Control characters are keys, not text.
  if (out.text.size() == 1 && (out.text[0] < 0x20 || out.text[0] == 0x7F)) out.text.clear();
  out.repeat = e.isAutoRepeat();
  return out;
}

Qt::CursorShape CursorToQt(CursorShape shape) {
  switch (shape) {
    case CursorShape::kArrow: return Qt::ArrowCursor;
    case CursorShape::kHand: return Qt::PointingHandCursor;
    case CursorShape::kIBeam: return Qt::IBeamCursor;
    case CursorShape::kWait: return Qt::WaitCursor;
    case CursorShape::kSizeWE: return Qt::SizeHorCursor;
    case CursorShape::kSizeNS: return Qt::SizeVerCursor;
    case CursorShape::kSizeNWSE: return Qt::SizeFDiagCursor;
    case CursorShape::kSizeNESW: return Qt::SizeBDiagCursor;
    case CursorShape::kSizeAll: return Qt::SizeAllCursor;
  }
  return Qt::ArrowCursor;
}

// Child, pop-up and tooltip kinds ignore options.flags. For a top-level, frameless wins over the
// no-minimise and no-maximise flags. Either of those flags switches to a customised frame with
// title, system menu and close, plus whichever of minimise and maximise is not excluded. Topmost
// applies to any top-level.
Qt::WindowFlags FlagsToQt(const WindowOptions& options) {
  Qt::WindowFlags f;
  switch (options.kind) {
    case WindowKind::kChild: return Qt::Widget;
    case WindowKind::kPopup: return Qt::Popup | Qt::FramelessWindowHint;
    case WindowKind::kToolTip: return Qt::ToolTip | Qt::FramelessWindowHint;
    case WindowKind::kTopLevel: break;
  }
  f = (options.flags & kWindowTool) != 0 ? Qt::Tool : Qt::Window;
  if ((options.flags & kWindowFrameless) != 0) {
    f |= Qt::FramelessWindowHint;
  } else if ((options.flags & (kWindowNoMinimize | kWindowNoMaximize)) != 0) {
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((options.flags & kWindowNoMinimize) == 0) f |= Qt::WindowMinimizeButtonHint;
    if ((options.flags & kWindowNoMaximize) == 0) f |= Qt::WindowMaximizeButtonHint;
  }
  if ((options.flags & kWindowTopmost) != 0) f |= Qt::WindowStaysOnTopHint;
  return f;
}

Rect FromQt(const QRect& r) { return Rect::FromSize(r.x(), r.y(), r.width(), r.height()); }
QRect ToQt(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

class HostWidget final : public QWidget {
 public:
  // Opaque painting with no system background leaves every pixel to paintEvent. Mouse tracking
  // delivers moves with no button held, and tool tips show without taking activation.
  HostWidget(QtWindow& owner, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    if (owner.Kind() == WindowKind::kToolTip) setAttribute(Qt::WA_ShowWithoutActivating);
  }

 protected:
  // Returning true after keyPressEvent keeps QWidget::event from handling Tab or Backtab even when
  // the delegate ignores the key. Activation changes are reported only for widgets that are
  // windows.
  bool event(QEvent* e) override {
    // Tab would move Qt's focus chain; the toolkit has its own.
    if (e->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(e);
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        keyPressEvent(key);
        return true;
      }
    }
    if (e->type() == QEvent::ActivationChange && isWindow()) {
      owner_.delegate_.OnActivationChange(isActiveWindow());
    }
    return QWidget::event(e);
  }

  // Subtracting the region before calling OnPaint means any area the delegate invalidates while
  // painting stays pending. With no surface, or an empty one, the whole dirty rect gets the
  // palette's window colour.
  void paintEvent(QPaintEvent* e) override {
    const QRect dirty = e->rect();
    owner_.pending_ -= e->region();
    QPainter painter(this);
    const Surface* source = owner_.delegate_.OnPaint(FromQt(dirty));
    if (source == nullptr || source->width() == 0 || source->height() == 0) {
      painter.fillRect(dirty, palette().window());
      return;
    }
    // Wrapping a non-const buffer keeps Qt from copying it.
    QImage image(const_cast<uchar*>(source->bits()), source->width(), source->height(), source->stride(),
                 QImage::Format_RGB32);
    // For example, a 200x100 surface and a dirty rect at (150,80) sized 100x40 draws the 50x20
    // overlap; the rest is filled below.
    const QRect inside = dirty.intersected(image.rect());
    painter.drawImage(inside.topLeft(), image, inside);
    // Whatever lies beyond the surface shows the background colour.
    const QRegion outside = QRegion(dirty) - QRegion(inside);
    for (const QRect& r : outside) painter.fillRect(r, palette().window());
  }

  void mouseMoveEvent(QMouseEvent* e) override { owner_.delegate_.OnMouseMove(FromQt(*e)); }
  void mousePressEvent(QMouseEvent* e) override { owner_.delegate_.OnMousePress(FromQt(*e)); }
  void mouseReleaseEvent(QMouseEvent* e) override { owner_.delegate_.OnMouseRelease(FromQt(*e)); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { owner_.delegate_.OnMouseDoubleClick(FromQt(*e)); }
  // Passes the vertical angle delta unchanged, in eighths of a degree (120 per common wheel
  // notch); horizontal scrolling is dropped.
  void wheelEvent(QWheelEvent* e) override {
    MouseEvent m = FromQt(*e);
    owner_.delegate_.OnMouseWheel(m, e->angleDelta().y());
  }
  void leaveEvent(QEvent*) override { owner_.delegate_.OnMouseLeave(); }
  // An event the delegate does not handle is ignored, so Qt passes it on to the parent widget.
  void keyPressEvent(QKeyEvent* e) override {
    if (!owner_.delegate_.OnKeyPress(FromQt(*e))) e->ignore();
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (!owner_.delegate_.OnKeyRelease(FromQt(*e))) e->ignore();
  }
  void focusInEvent(QFocusEvent*) override { owner_.delegate_.OnFocusChange(true); }
  void focusOutEvent(QFocusEvent*) override { owner_.delegate_.OnFocusChange(false); }
  // The mask is rebuilt for the new size before the delegate hears of it.
  void resizeEvent(QResizeEvent* e) override {
    owner_.ApplyMask();
    owner_.ReportSize(Size{e->size().width(), e->size().height()});
  }
  void moveEvent(QMoveEvent* e) override { owner_.delegate_.OnMove(Point{e->pos().x(), e->pos().y()}); }
  void showEvent(QShowEvent*) override { owner_.delegate_.OnVisibilityChange(true); }
  void hideEvent(QHideEvent*) override { owner_.delegate_.OnVisibilityChange(false); }
  // The delegate decides; an ignored event leaves the window open.
  void closeEvent(QCloseEvent* e) override {
    if (owner_.delegate_.OnCloseRequest()) {
      e->accept();
    } else {
      e->ignore();
    }
  }

 private:
  QtWindow& owner_;
};

// widget_ is a QPointer, so it becomes null if Qt deletes the widget along with its parent. The
// widget starts hidden until SetVisible shows it.
QtWindow::QtWindow(const WindowOptions& options, IWindowDelegate& delegate) : options_(options), delegate_(delegate) {
  QWidget* parent = nullptr;
  // A parent must be a QtWindow; its widget becomes the Qt parent of this one.
  if (options.parent != nullptr) parent = static_cast<QtWindow*>(options.parent)->widget();
  assert((options.kind != WindowKind::kChild || parent != nullptr) && "a child window needs its parent");
  widget_ = new HostWidget(*this, parent, FlagsToQt(options));
  widget_->hide();
  if (options.kind == WindowKind::kPopup) {
    // Pop-ups (drop-downs, the colour grid) close when another application
    // takes the activation, as desktop pop-ups do; their grab does not see it.
    QWidget* popup = widget_.data();
    // The popup widget is the connection's context, so the connection ends when the widget is
    // destroyed.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, popup, [popup](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive && popup->isVisible()) popup->hide();
    });
  }
}

// In that case QPointer yields null, and deleting null does nothing.
QtWindow::~QtWindow() {
  // A parent deleted first took its child widgets with it.
  delete widget_.data();
}

QWidget* QtWindow::widget() const { return widget_.data(); }

void QtWindow::SetGeometry(const Rect& rect) {
  widget_->setGeometry(ToQt(rect));
  // Fixed-size windows get their minimum and maximum set to this rect's size on every call.
  if ((options_.flags & kWindowFixedSize) != 0) widget_->setFixedSize(rect.Width(), rect.Height());
  // Qt holds resize events back until a hidden widget is shown; the toolkit
  // lays a window out (and renders it offscreen) before that.
  if (!widget_->isVisible()) {
    ApplyMask();
    ReportSize(Size{widget_->width(), widget_->height()});
  }
}

// Skipping an unchanged size means a hidden window already sized by SetGeometry is not told again
// when its resize event arrives on show.
void QtWindow::ReportSize(Size size) {
  if (size == reported_size_) return;
  reported_size_ = size;
  delegate_.OnResize(size);
}

Rect QtWindow::Geometry() const { return FromQt(widget_->geometry()); }

// Returns the frame's thickness on each side as left, top, right and bottom widths, not as a
// rectangle; child widgets report none. For example, a frame (0,0)-(809,629) around a client
// (4,30)-(805,625) gives 4, 30, 4, 4.
Rect QtWindow::FrameMargins() const {
  if (!widget_->isWindow()) return Rect{};
  const QRect frame = widget_->frameGeometry();
  const QRect client = widget_->geometry();
  return Rect{client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
              frame.bottom() - client.bottom()};
}

Point QtWindow::MapToGlobal(Point client) const {
  const QPoint p = widget_->mapToGlobal(QPoint(client.x, client.y));
  return Point{p.x(), p.y()};
}

void QtWindow::RequestAttention(int milliseconds) { QApplication::alert(widget_, milliseconds); }

void QtWindow::SetVisible(bool visible) { widget_->setVisible(visible); }
bool QtWindow::IsVisible() const { return widget_->isVisible(); }
void QtWindow::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }
bool QtWindow::IsEnabled() const { return widget_->isEnabled(); }
void QtWindow::Raise() { widget_->raise(); }
void QtWindow::Lower() { widget_->lower(); }
void QtWindow::StackUnder(IPlatformWindow& sibling) { widget_->stackUnder(static_cast<QtWindow&>(sibling).widget()); }

void QtWindow::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }
bool QtWindow::HasFocus() const { return widget_->hasFocus(); }

// Releasing only when this widget holds the grab leaves another widget's grab alone.
void QtWindow::SetMouseCapture(bool capture) {
  if (capture) {
    widget_->grabMouse();
  } else if (QWidget::mouseGrabber() == widget_) {
    widget_->releaseMouse();
  }
}

bool QtWindow::HasMouseCapture() const { return QWidget::mouseGrabber() == widget_; }
void QtWindow::SetCursor(CursorShape shape) { widget_->setCursor(CursorToQt(shape)); }
void QtWindow::SetTitle(const std::wstring& title) { widget_->setWindowTitle(QString::fromStdWString(title)); }
std::wstring QtWindow::Title() const { return widget_->windowTitle().toStdWString(); }

// An empty surface clears the icon. Otherwise the pixels are read as ARGB32 and copied, because
// the QImage only wraps the surface's buffer.
void QtWindow::SetIcon(const Surface& pixels) {
  if (pixels.width() == 0 || pixels.height() == 0) {
    widget_->setWindowIcon(QIcon());
    return;
  }
  const QImage image(pixels.bits(), pixels.width(), pixels.height(), pixels.stride(), QImage::Format_ARGB32);
  widget_->setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
}

void QtWindow::SetMinimumSize(Size size) { widget_->setMinimumSize(size.width, size.height); }

// Zero or negative means no limit and maps to QWIDGETSIZE_MAX; MaximumSize maps that back to zero.
void QtWindow::SetMaximumSize(Size size) {
  widget_->setMaximumSize(size.width > 0 ? size.width : QWIDGETSIZE_MAX,
                          size.height > 0 ? size.height : QWIDGETSIZE_MAX);
}

Size QtWindow::MinimumSize() const { return Size{widget_->minimumWidth(), widget_->minimumHeight()}; }

Size QtWindow::MaximumSize() const {
  const int w = widget_->maximumWidth();
  const int h = widget_->maximumHeight();
  return Size{w == QWIDGETSIZE_MAX ? 0 : w, h == QWIDGETSIZE_MAX ? 0 : h};
}

// The flag is recorded for every kind of window, but only top-levels change their Qt flags.
void QtWindow::SetTopmost(bool topmost) {
  if (topmost) {
    options_.flags |= kWindowTopmost;
  } else {
    options_.flags &= ~kWindowTopmost;
  }
  if (options_.kind != WindowKind::kTopLevel) return;
  // Changing window flags hides the window.
  const bool visible = widget_->isVisible();
  widget_->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
  // So a window that was visible is shown again.
  if (visible) widget_->show();
}

void QtWindow::Activate() {
  widget_->raise();
  widget_->activateWindow();
}

bool QtWindow::IsActive() const { return widget_->isActiveWindow(); }

void QtWindow::SetState(WindowState state) {
  switch (state) {
    case WindowState::kNormal: widget_->setWindowState(Qt::WindowNoState); break;
    case WindowState::kMinimized: widget_->setWindowState(Qt::WindowMinimized); break;
    case WindowState::kMaximized: widget_->setWindowState(Qt::WindowMaximized); break;
  }
}

WindowState QtWindow::State() const {
  const Qt::WindowStates s = widget_->windowState();
  if (s & Qt::WindowMinimized) return WindowState::kMinimized;
  if (s & Qt::WindowMaximized) return WindowState::kMaximized;
  return WindowState::kNormal;
}

// Clipping to the widget first means pending_ never grows beyond it, and a rect entirely outside
// does nothing.
void QtWindow::Invalidate(const Rect& rect) {
  const QRect r = ToQt(rect).intersected(widget_->rect());
  if (r.isEmpty()) return;
  pending_ += r;
  widget_->update(r);
}

void QtWindow::InvalidateAll() { Invalidate(FromQt(widget_->rect())); }

// Repaints at once, unlike Invalidate's queued update. A copy is passed because paintEvent shrinks
// pending_ during the call.
void QtWindow::Update() {
  if (pending_.isEmpty() || !widget_->isVisible()) return;
  const QRegion region = pending_;
  widget_->repaint(region);
}

// Moves and resizes act on the top-level window holding this widget. Both return false when it has
// no native window yet or the platform refuses.
bool QtWindow::StartSystemMove() {
  QWindow* window = widget_->window()->windowHandle();
  return window != nullptr && window->startSystemMove();
}

bool QtWindow::StartSystemResize(unsigned edges) {
  QWindow* window = widget_->window()->windowHandle();
  if (window == nullptr || edges == 0) return false;
  Qt::Edges e;
  if (edges & kEdgeLeft) e |= Qt::LeftEdge;
  if (edges & kEdgeTop) e |= Qt::TopEdge;
  if (edges & kEdgeRight) e |= Qt::RightEdge;
  if (edges & kEdgeBottom) e |= Qt::BottomEdge;
  return window->startSystemResize(e);
}

namespace {

// Whether the window manager lists `name` in _NET_SUPPORTED.
bool WindowManagerSupports(xcb_connection_t* c, const xcb_screen_t* root, xcb_atom_t name) {
  // Reads up to 1024 atoms of the root window's _NET_SUPPORTED list; a missing property, or one
  // not in 32-bit format, counts as unsupported. Both replies are allocated by xcb and freed here.
  static constexpr char kSupported[] = "_NET_SUPPORTED";
  xcb_intern_atom_reply_t* supported =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kSupported - 1, kSupported), nullptr);
  if (supported == nullptr) return false;
  bool found = false;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root->root, supported->atom, XCB_ATOM_ATOM, 0, 1024), nullptr);
  if (reply != nullptr && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The value length is in bytes, and each 32-bit atom takes four.
    const int count = xcb_get_property_value_length(reply) / 4;
    found = std::find(atoms, atoms + count, name) != atoms + count;
  }
  std::free(reply);
  std::free(supported);
  return found;
}

}  // namespace

// Works only under X11 with an xcb connection. Returning false sends ShowWindowMenu to its own
// plain menu.
bool QtWindow::SendWindowManagerMenu(Point screen) {
  if (QGuiApplication::platformName() != "xcb") return false;
  auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return false;
  static constexpr char kName[] = "_GTK_SHOW_WINDOW_MENU";
  // Interned with only_if_exists 0, so the atom always gets a value; whether the window manager
  // handles it is decided by _NET_SUPPORTED.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
  if (atom == nullptr) return false;
  const xcb_atom_t message = atom->atom;
  std::free(atom);
  const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!WindowManagerSupports(c, root, message)) return false;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(widget_->window()->winId());
  event.type = message;
  event.data.data32[0] = 0;  // the core pointer
  // The menu's position in root-window coordinates.
  event.data.data32[1] = static_cast<std::uint32_t>(screen.x);
  event.data.data32[2] = static_cast<std::uint32_t>(screen.y);
  // The pointer grab Qt holds for a press would keep the menu from taking
  // the pointer.
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  // Sent to the root window with the substructure masks, the way client messages meant for the
  // window manager are addressed.
  xcb_send_event(c, 0, root->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
  return true;
}

// Returns false only for a hidden window; once the message is sent or a menu is shown, it returns
// true whatever the user picks.
bool QtWindow::ShowWindowMenu(Point screen) {
  if (!widget_->isVisible()) return false;
  if (SendWindowManagerMenu(screen)) return true;
  // A window manager without one: a plain menu of the window's own.
  const bool fixed = (options_.flags & kWindowFixedSize) != 0;
  const WindowState state = State();
  QMenu menu(widget_);
  QAction* restore = menu.addAction(QStringLiteral("Restore"));
  restore->setEnabled(state != WindowState::kNormal);
  QAction* minimise = menu.addAction(QStringLiteral("Minimise"));
  minimise->setEnabled((options_.flags & kWindowNoMinimize) == 0 && state != WindowState::kMinimized);
  QAction* maximise = menu.addAction(QStringLiteral("Maximise"));
  maximise->setEnabled(!fixed && (options_.flags & kWindowNoMaximize) == 0 && state != WindowState::kMaximized);
  menu.addSeparator();
  QAction* close = menu.addAction(QStringLiteral("Close"));
  close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  const QPointer<HostWidget> alive = widget_;
  QAction* chosen = menu.exec(QPoint(screen.x, screen.y));
  // The menu ran a nested loop: the window may be gone.
  if (alive.isNull() || chosen == nullptr) return true;
  if (chosen == restore) SetState(WindowState::kNormal);
  if (chosen == minimise) SetState(WindowState::kMinimized);
  if (chosen == maximise) SetState(WindowState::kMaximized);
  // Goes through closeEvent, so the delegate's OnCloseRequest can still refuse.
  if (chosen == close) widget_->close();
  return true;
}

// A negative radius counts as zero, which removes the mask.
void QtWindow::SetCornerRadius(int radius) {
  corner_radius_ = std::max(radius, 0);
  ApplyMask();
}

// The mask is a polygon approximating the rounded rectangle at the widget's current size, so
// resizeEvent and SetGeometry rebuild it. Pixels outside the mask are not shown.
void QtWindow::ApplyMask() {
  if (corner_radius_ == 0) {
    widget_->clearMask();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(widget_->rect()), corner_radius_, corner_radius_);
  widget_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Renders the widget into a pixmap and copies it row by row into a new Surface, four bytes per
// ARGB32 pixel. Each row goes through out.Row(y), so the two buffers' row layouts need not match.
Surface QtWindow::Grab() {
  const QImage image = widget_->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  Surface out(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(out.Row(y), image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
  }
  return out;
}

std::unique_ptr<IPlatformWindow> QtWindowSystem::CreateWindow(const WindowOptions& options,
                                                              IWindowDelegate& delegate) {
  return std::make_unique<QtWindow>(options, delegate);
}

// Created on the first request and kept for the window system's lifetime, so every caller gets the
// same factory.
ITextEditFactory* QtWindowSystem::GetTextEditFactory() {
  if (text_edits_ == nullptr) text_edits_ = std::make_unique<QtTextEditFactory>();
  return text_edits_.get();
}

// Uses the window's screen, else the primary screen, else an empty Rect. Available geometry leaves
// out the desktop's reserved areas such as panels.
Rect QtWindowSystem::WorkArea(const IPlatformWindow* window) const {
  QScreen* screen = nullptr;
  if (window != nullptr) screen = static_cast<const QtWindow*>(window)->widget()->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? FromQt(screen->availableGeometry()) : Rect{};
}

Rect QtWindowSystem::WorkAreaAt(Point p) const {
  QScreen* screen = QGuiApplication::screenAt(QPoint(p.x, p.y));
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? FromQt(screen->availableGeometry()) : Rect{};
}

bool QtWindowSystem::IsCompositionEnabled() const {
  if (QGuiApplication::platformName() != "xcb") return false;
  auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return false;
  static constexpr char kName[] = "_NET_WM_CM_S0";
  // Looked up with only_if_exists 1, so a name no client has interned gives XCB_ATOM_NONE and the
  // answer is false.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
  if (atom == nullptr) return false;
  bool owned = false;
  if (atom->atom != XCB_ATOM_NONE) {
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
  }
  std::free(atom);
  return owned;
}

Point QtWindowSystem::CursorPosition() const {
  const QPoint p = QCursor::pos();
  return Point{p.x(), p.y()};
}

int QtWindowSystem::DoubleClickMilliseconds() const { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

// Returns null for a window that is not a QtWindow or whose widget is gone; the combo box is built
// on that widget.
std::unique_ptr<IComboBox> QtWindowSystem::CreateComboBox(IPlatformWindow& window, IComboBoxDelegate& delegate) {
  auto* qt = dynamic_cast<QtWindow*>(&window);
  if (qt == nullptr || qt->widget() == nullptr) return nullptr;
  return std::make_unique<QtComboBox>(*qt->widget(), delegate);
}

}  // namespace platform::qt
