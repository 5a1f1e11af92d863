#include "toolkit/controls/family_container.h"

#include "toolkit/host.h"
#include "toolkit/messages.h"

namespace toolkit {

platform::WindowHandle NearestDialogHandle(const CObjectTS& object) {
  for (const CContainerBaseTS* c = object.GetParent(); c != nullptr; c = c->Self().GetParent()) {
    if (const auto* dialog = dynamic_cast<const CDialogTS*>(&c->Self())) return dialog->Handle();
  }
  return 0;
}

platform::WindowHandle CFamilyContainerTS::OuterDialogHandle() const { return NearestDialogHandle(*this); }

std::intptr_t CFamilyContainerTS::Relay(const platform::Message& message) {
  platform::MessageLoop* loop = NotifyLoop();
  const platform::WindowHandle outer = OuterDialogHandle();
  if (loop == nullptr || outer == 0) return 0;
  return loop->SendMessage(outer, message.id, message.wparam, message.lparam);
}

void CFamilyContainerTS::PostUp(platform::MessageId id, std::uintptr_t wparam, std::intptr_t lparam) {
  platform::MessageLoop* loop = NotifyLoop();
  const platform::WindowHandle outer = OuterDialogHandle();
  if (loop != nullptr && outer != 0) loop->PostMessage(outer, id, wparam, lparam);
}

std::intptr_t CFamilyContainerTS::OnMessage(const platform::Message& message) {
  const bool button_message = message.id >= kMsgButtonLeftDown && message.id <= kMsgButtonAskTip;
  if (message.id == platform::kMsgCommand || button_message || message.id == kMsgMouseLeave ||
      (message.id >= kMsgFamilyFirst && message.id <= kMsgFamilyLast)) {
    // The container's own commands stay (an object list's scroll buttons).
    if (message.id == platform::kMsgCommand && OwnCommand(static_cast<std::int32_t>(message.wparam))) return 0;
    return Relay(message);
  }
  return CDialogTS::OnMessage(message);
}

void CFamilyContainerTS::Redraw() {
  if (window_ != nullptr) Relayout();
}

}  // namespace toolkit
