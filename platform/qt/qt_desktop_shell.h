#pragma once
// The tray icon (QSystemTrayIcon; needs a QApplication) and global hot keys
// (an xcb key grab on the root window; only on the "xcb" platform).

#include <memory>

#include "platform/desktop_shell.h"

namespace platform::qt {

std::unique_ptr<ITrayIcon> MakeTrayIcon(MessageLoop& loop, WindowHandle owner, MessageId callback);
std::unique_ptr<IGlobalHotKeys> MakeGlobalHotKeys(MessageLoop& loop);

}  // namespace platform::qt
