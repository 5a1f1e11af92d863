/*
 * Routes commands, button messages, mouse-leave and the family's message range from the container
 * to the dialog above it, after a subclass's OwnCommand has first claim on commands.
 */
#include "toolkit/controls/family_container.h"

#include "toolkit/host.h"
#include "toolkit/messages.h"

namespace toolkit {

std::intptr_t CFamilyContainerTS::OnMessage(const platform::Message& message) {
  const bool button_message = message.id >= kMsgButtonLeftDown && message.id <= kMsgButtonAskTip;
  if (message.id == platform::kMsgCommand || button_message || message.id == kMsgMouseLeave ||
      (message.id >= kMsgFamilyFirst && message.id <= kMsgFamilyLast)) {
    // The container's own commands stay (an object list's scroll buttons).
    if (message.id == platform::kMsgCommand && OwnCommand(static_cast<std::int32_t>(message.wparam))) return 0;
    // What SendToDialog returns becomes this message's result.
    return SendToDialog(message.id, message.wparam, message.lparam);
  }
  return CDialogTS::OnMessage(message);
}

void CFamilyContainerTS::Redraw() {
  // Does nothing until the container has a window.
  if (window_ != nullptr) Relayout();
}

}  // namespace toolkit
