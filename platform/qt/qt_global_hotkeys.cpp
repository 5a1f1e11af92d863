/*
 * Global hot keys through key grabs on the X root window. Register turns a letter or digit into a
 * keysym and then a keycode, grabs that key on the root window once for each lock combination, and
 * records the grab in grabs_ under its (window, id) pair. nativeEventFilter matches incoming key
 * presses against grabs_ and posts kMsgHotKey with the id to that window through the message loop.
 * Without an xcb connection the object stays inert: Register fails and nothing is filtered. The
 * destructor releases every grab still held.
 */
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>
#include <xcb/xcb.h>

#include "platform/qt/qt_desktop_shell.h"

namespace platform::qt {
namespace {

struct Grab {
  xcb_keycode_t keycode;
  // This is the state a press must show, with Lock and Mod2 removed, for nativeEventFilter to
  // match it.
  std::uint16_t modifiers;  // X modifier bits, Lock and NumLock excluded
};

// Lock keys change the modifier state; a grab is made for each combination.
constexpr std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

xcb_keycode_t KeycodeFor(xcb_connection_t* connection, xcb_keysym_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  xcb_keycode_t first = setup->min_keycode;
  auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* reply =
      xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, count), nullptr);
  if (reply == nullptr) return 0;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
  int per_code = reply->keysyms_per_keycode;
  xcb_keycode_t found = 0;
  // Scans the mapping one keycode's row of keysyms_per_keycode entries at a time; the first
  // keycode with the keysym in any column wins, and 0 means none.
  for (int code = 0; code < count && found == 0; ++code) {
    for (int i = 0; i < per_code; ++i) {
      if (keysyms[code * per_code + i] == keysym) {
        found = static_cast<xcb_keycode_t>(first + code);
        break;
      }
    }
  }
  // xcb replies are malloc'd and must be released with free.
  free(reply);
  return found;
}

class XcbHotKeys final : public IGlobalHotKeys, public QAbstractNativeEventFilter {
 public:
  explicit XcbHotKeys(MessageLoop& loop) : loop_(loop) {
    if (QGuiApplication::platformName() != "xcb") return;  // offscreen has the interface but no connection
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return;
    connection_ = x11->connection();
    // The root of the first screen in the setup; grabs are made only there.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~XcbHotKeys() override {
    if (connection_ == nullptr) return;
    while (!grabs_.empty()) Unregister(grabs_.begin()->first.first, grabs_.begin()->first.second);
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }

  bool Register(WindowHandle window, int id, unsigned modifiers, unsigned key) override {
    if (connection_ == nullptr) return false;
    xcb_keysym_t keysym;
    if (key >= 'A' && key <= 'Z') {
      // X keysyms for lowercase letters equal their ASCII codes: 'K' (0x4B) becomes 'k' (0x6B).
      keysym = key - 'A' + 'a';
    } else if (key >= '0' && key <= '9') {
      // Digit keysyms equal their ASCII codes as well.
      keysym = key;
    } else {
      return false;
    }
    Grab grab{KeycodeFor(connection_, keysym), 0};
    if (grab.keycode == 0) return false;
    if (modifiers & kHotKeyAlt) grab.modifiers |= XCB_MOD_MASK_1;
    if (modifiers & kHotKeyControl) grab.modifiers |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kHotKeyShift) grab.modifiers |= XCB_MOD_MASK_SHIFT;
    // A registration under the same window and id replaces the old one, so a failed
    // re-registration leaves that id with no grab.
    Unregister(window, id);
    bool granted = true;
    for (std::uint16_t lock : kLockMasks) {
      // The checked variant makes xcb_request_check return each grab's error, if any.
      xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 1, root_, grab.modifiers | lock, grab.keycode,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        granted = false;  // BadAccess: another program holds the combination
        free(error);
      }
    }
    if (!granted) {
      // Any refused combination releases all four, so a hot key is grabbed completely or not at
      // all.
      Ungrab(grab);
      return false;
    }
    grabs_[{window, id}] = grab;
    return true;
  }

  void Unregister(WindowHandle window, int id) override {
    auto it = grabs_.find({window, id});
    if (it == grabs_.end()) return;
    Ungrab(it->second);
    grabs_.erase(it);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit of response_type marks events sent by another client; masking it lets those
    // presses match too.
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
    auto* press = static_cast<xcb_key_press_event_t*>(message);
    // Lock bits are stripped to match how grabs are stored; any other extra modifier, such as
    // Mod4, prevents a match.
    auto state = static_cast<std::uint16_t>(press->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
    for (const auto& [key, grab] : grabs_) {
      if (grab.keycode == press->detail && grab.modifiers == state) {
        loop_.PostMessage(key.first, kMsgHotKey, static_cast<std::uintptr_t>(key.second));
        // Returning true stops Qt from delivering the press any further.
        return true;
      }
    }
    return false;
  }

 private:
  void Ungrab(const Grab& grab) {
    for (std::uint16_t lock : kLockMasks) xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | lock);
    // xcb_ungrab_key is unchecked and buffered; the flush sends the requests now.
    xcb_flush(connection_);
  }

  MessageLoop& loop_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::map<std::pair<WindowHandle, int>, Grab> grabs_;
};

}  // namespace

// Always returns an object, even off xcb, where every Register returns false.
std::unique_ptr<IGlobalHotKeys> MakeGlobalHotKeys(MessageLoop& loop) { return std::make_unique<XcbHotKeys>(loop); }

}  // namespace platform::qt
