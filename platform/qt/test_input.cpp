/*
 * Drives Qt windows with synthetic mouse and key input by building QMouseEvent and QKeyEvent
 * objects and delivering them with QApplication::sendEvent, so the widget's handlers run before
 * each call returns. Calls aimed at a window first recover its QWidget through a dynamic_cast to
 * QtWindow and return false when that fails. Calls aimed at the focus use
 * QApplication::focusWidget instead. Helpers translate the backend's buttons, modifier bits and
 * key codes into Qt values. Typing sends one press and release pair per character, with that
 * character as the event text, and ProcessPendingEvents flushes what Qt has queued.
 */
#include "platform/qt/test_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include "platform/qt/qt_window.h"

namespace platform::qt {

namespace {

// Yields null for any window that is not a QtWindow, and every public entry point turns that null
// into a false result.
QWidget* WidgetOf(IPlatformWindow& window) {
  auto* qt = dynamic_cast<QtWindow*>(&window);
  return qt != nullptr ? qt->widget() : nullptr;
}

// kNone and any value outside the enum both become Qt::NoButton.
Qt::MouseButton ToQt(MouseButton button) {
  switch (button) {
    case MouseButton::kLeft: return Qt::LeftButton;
    case MouseButton::kRight: return Qt::RightButton;
    case MouseButton::kMiddle: return Qt::MiddleButton;
    case MouseButton::kNone: return Qt::NoButton;
  }
  return Qt::NoButton;
}

// Each named backend bit sets its Qt modifier and any other bit is dropped, so 0 gives no
// modifiers.
Qt::KeyboardModifiers ModifiersToQt(unsigned modifiers) {
  Qt::KeyboardModifiers out;
  if (modifiers & kModShift) out |= Qt::ShiftModifier;
  if (modifiers & kModControl) out |= Qt::ControlModifier;
  if (modifiers & kModAlt) out |= Qt::AltModifier;
  if (modifiers & kModMeta) out |= Qt::MetaModifier;
  return out;
}

// Uppercase letters and digits pass through because Qt's key values for them equal their ASCII
// codes. The function keys form one run, so kKeyF1 + n becomes Qt::Key_F1 + n for n up to 23; for
// example kKeyF1 + 3 gives Qt::Key_F4. Any other unlisted code becomes Qt::Key_unknown.
int KeyToQt(int key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;
  if (key >= kKeyF1 && key <= kKeyF1 + 23) return Qt::Key_F1 + (key - kKeyF1);
  switch (key) {
    case kKeyBack: return Qt::Key_Backspace;
    case kKeyTab: return Qt::Key_Tab;
    case kKeyReturn: return Qt::Key_Return;
    case kKeyShift: return Qt::Key_Shift;
    case kKeyControl: return Qt::Key_Control;
    case kKeyMenu: return Qt::Key_Alt;
    case kKeyEscape: return Qt::Key_Escape;
    case kKeySpace: return Qt::Key_Space;
    case kKeyPrior: return Qt::Key_PageUp;
    case kKeyNext: return Qt::Key_PageDown;
    case kKeyEnd: return Qt::Key_End;
    case kKeyHome: return Qt::Key_Home;
    case kKeyLeft: return Qt::Key_Left;
    case kKeyUp: return Qt::Key_Up;
    case kKeyRight: return Qt::Key_Right;
    case kKeyDown: return Qt::Key_Down;
    case kKeyInsert: return Qt::Key_Insert;
    case kKeyDelete: return Qt::Key_Delete;
    default: return Qt::Key_unknown;
  }
}

}  // namespace

// `pos` is in the widget's client coordinates, and the global position is derived from it with
// mapToGlobal so the two always agree. The result says the event was delivered, not that the
// widget handled it.
bool SendMouse(IPlatformWindow& window, MouseAction action, Point pos, MouseButton button, unsigned modifiers) {
  QWidget* widget = WidgetOf(window);
  if (widget == nullptr) return false;
  const QPointF local(pos.x, pos.y);
  const QPointF global = widget->mapToGlobal(local);
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton changed = ToQt(button);
  Qt::MouseButtons held = changed;
  // Press and double click report the button as both changed and held. Release reports it as
  // changed with nothing held, and a move reports neither, so a move is never a drag.
  switch (action) {
    case MouseAction::kMove:
      changed = Qt::NoButton;
      held = Qt::NoButton;
      break;
    case MouseAction::kPress: type = QEvent::MouseButtonPress; break;
    case MouseAction::kRelease:
      type = QEvent::MouseButtonRelease;
      held = Qt::NoButton;
      break;
    case MouseAction::kDoubleClick: type = QEvent::MouseButtonDblClick; break;
  }
  // The local point also serves as the scene position.
  QMouseEvent event(type, local, local, global, changed, held, ModifiersToQt(modifiers));
  QApplication::sendEvent(widget, &event);
  return true;
}

// The && stops early, so no release is sent when the press could not be delivered.
bool Click(IPlatformWindow& window, Point pos, unsigned modifiers) {
  return SendMouse(window, MouseAction::kPress, pos, MouseButton::kLeft, modifiers) &&
         SendMouse(window, MouseAction::kRelease, pos, MouseButton::kLeft, modifiers);
}

bool SendKey(IPlatformWindow& window, int key, unsigned modifiers, std::wstring_view text) {
  QWidget* widget = WidgetOf(window);
  if (widget == nullptr) return false;
  // The key code and the text are independent: a key of Qt::Key_unknown can still type text, and
  // the release repeats the same text.
  const QString typed = QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
  QKeyEvent press(QEvent::KeyPress, KeyToQt(key), ModifiersToQt(modifiers), typed);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, KeyToQt(key), ModifiersToQt(modifiers), typed);
  QApplication::sendEvent(widget, &release);
  return true;
}

namespace {

// Works like SendKey but on a widget pointer, so a null focus widget gives false.
bool SendKeyTo(QWidget* widget, int key, unsigned modifiers, std::wstring_view text) {
  if (widget == nullptr) return false;
  const QString typed = QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
  QKeyEvent press(QEvent::KeyPress, KeyToQt(key), ModifiersToQt(modifiers), typed);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, KeyToQt(key), ModifiersToQt(modifiers), typed);
  QApplication::sendEvent(widget, &release);
  return true;
}

// Lowercase letters are folded to uppercase, and anything that is not a letter or digit gets
// kKeyUnknown and travels only as text. For example L'h' gives 'H', and L'%' gives kKeyUnknown.
int KeyOfCharacter(wchar_t c) {
  const wchar_t upper = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  return (upper >= L'A' && upper <= L'Z') || (upper >= L'0' && upper <= L'9') ? static_cast<int>(upper) : kKeyUnknown;
}

}  // namespace

// Stops at the first character that cannot be delivered. Empty text returns true without sending
// anything. Modifiers are always 0, so an uppercase letter is sent without Shift.
bool Type(IPlatformWindow& window, std::wstring_view text) {
  for (const wchar_t c : text) {
    if (!SendKey(window, KeyOfCharacter(c), 0, std::wstring_view(&c, 1))) return false;
  }
  return true;
}

bool SendKeyToFocus(int key, unsigned modifiers, std::wstring_view text) {
  return SendKeyTo(QApplication::focusWidget(), key, modifiers, text);
}

bool TypeToFocus(std::wstring_view text) {
  for (const wchar_t c : text) {
    // The focus widget is looked up again for every character, so a handler that moves the focus
    // redirects the rest of the text.
    if (!SendKeyTo(QApplication::focusWidget(), KeyOfCharacter(c), 0, std::wstring_view(&c, 1))) return false;
  }
  return true;
}

// Handles what is already queued and returns without waiting for more.
void ProcessPendingEvents() { QApplication::processEvents(); }

}  // namespace platform::qt
