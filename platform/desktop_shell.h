#pragma once
// The tray icon and global hot keys. Both report to a window of the message
// layer by posting, as the program's engine window expects:
// - the tray icon posts its callback message (3026 for the engine) with
//   lparam kTrayDoubleClick or kTrayRightButtonDown;
// - a hot key posts kMsgHotKey with wparam = the hot key's id.
// Sessions without a tray (plain Wayland, Xvfb, offscreen) or without X11
// key grabs report themselves unavailable; callers say so once and go on.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/icon.h"
#include "platform/message_loop.h"

namespace platform {

inline constexpr MessageId kMsgHotKey = 0x0312;
inline constexpr std::intptr_t kTrayDoubleClick = 0x0203;     // left button double click
inline constexpr std::intptr_t kTrayRightButtonDown = 0x0204;

// Modifier bits of a hot key (the registry's numbering).
inline constexpr unsigned kHotKeyAlt = 1;
inline constexpr unsigned kHotKeyControl = 2;
inline constexpr unsigned kHotKeyShift = 4;

class ITrayIcon {
 public:
  virtual ~ITrayIcon() = default;
  // GUI thread.
  virtual bool IsAvailable() const = 0;
  // Shows or updates the icon; the tip keeps at most 127 characters.
  virtual bool Show(const Icon& icon, const std::wstring& tip) = 0;
  // Drawings of the same icon at other sizes (a scaled picture blurs),
  // preferred over Show's icon at their size; they take effect with the
  // next Show. Backends that cannot use them ignore them.
  virtual void SetSizes(std::vector<Icon> /*sizes*/) {}
  virtual void Hide() = 0;
};

class IGlobalHotKeys {
 public:
  virtual ~IGlobalHotKeys() = default;
  // GUI thread. `key` is an upper-case letter or digit ('H'). False when the
  // session offers no key grabs or another program holds the combination.
  virtual bool Register(WindowHandle window, int id, unsigned modifiers, unsigned key) = 0;
  virtual void Unregister(WindowHandle window, int id) = 0;
};

}  // namespace platform
