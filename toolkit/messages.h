#pragma once
// Message numbers the toolkit's windows exchange through the message layer
// (platform/message_loop.h). Append only; numbers are never reused.

#include "platform/message_loop.h"

namespace toolkit {

// Registers a window with a dialog's event relay: wparam = the window to
// notify, lparam = the mode (GuiNotifyMode).
inline constexpr platform::MessageId kMsgGuiNotifyRegister = 1604;
// Cancels a registration: the same wparam and lparam.
inline constexpr platform::MessageId kMsgGuiNotifyUnregister = 1605;
// Sent to registered windows: wparam = the mode or code, lparam = argument.
inline constexpr platform::MessageId kMsgGuiNotify = 1606;

// Command identifiers a dialog gets from the keyboard.
inline constexpr int kCommandOk = 1;
inline constexpr int kCommandCancel = 2;

}  // namespace toolkit
