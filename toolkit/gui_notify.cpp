/*
 * Keeps the windows registered for this window's size, move, show and repaint events, one mode per
 * registration, and sends each of them kMsgGuiNotify through the message loop. Registrations
 * arrive as messages. Repaint registrations are also copied to the child relays. A repaint notice
 * goes out once per size change, on the next paint after it.
 */
#include "toolkit/gui_notify.h"

#include <algorithm>

#include "toolkit/messages.h"

namespace toolkit {

bool CGUINotifyTS::HandleNotifyMessage(const platform::Message& message) {
  if (message.id != kMsgGuiNotifyRegister && message.id != kMsgGuiNotifyUnregister) return false;
  const std::intptr_t mode = message.lparam;
  // An out-of-range mode still counts as handled, but changes nothing.
  if (mode < 0 || mode > static_cast<std::intptr_t>(GuiNotifyMode::kShow)) return true;
  const Registration r{static_cast<platform::WindowHandle>(message.wparam), static_cast<GuiNotifyMode>(mode)};
  if (message.id == kMsgGuiNotifyRegister) {
    Register(r);
  } else {
    Unregister(r);
  }
  return true;
}

void CGUINotifyTS::Register(const Registration& registration) {
  // Removing first means a repeated registration of the same window and mode is kept only once.
  Unregister(registration);
  registrations_.push_back(registration);
  // A window that repaints with this one repaints with its child windows
  // too: they paint themselves after a size change of their own.
  if (registration.mode == GuiNotifyMode::kRepaint) {
    ForEachChildRelay([&registration](CGUINotifyTS& child) { child.Register(registration); });
  }
}

void CGUINotifyTS::Unregister(const Registration& registration) {
  std::erase(registrations_, registration);
  if (registration.mode == GuiNotifyMode::kRepaint) {
    ForEachChildRelay([&registration](CGUINotifyTS& child) { child.Unregister(registration); });
  }
}

void CGUINotifyTS::NotifySized(bool minimised) {
  // Arms the one-shot repaint notice. The show notice carries 0 when minimised and 1 otherwise.
  paint_pending_ = true;
  Send(GuiNotifyMode::kSize, 0);
  Send(GuiNotifyMode::kShow, minimised ? 0 : 1);
}

void CGUINotifyTS::NotifyMoved() { Send(GuiNotifyMode::kMove, 0); }

void CGUINotifyTS::NotifyPainted() {
  // Paints with no size change since the last notice send nothing.
  if (!paint_pending_) return;
  paint_pending_ = false;
  Send(GuiNotifyMode::kRepaint, 0);
}

void CGUINotifyTS::NotifyShown(bool shown) { Send(GuiNotifyMode::kShow, shown ? 1 : 0); }

void CGUINotifyTS::Send(GuiNotifyMode mode, std::intptr_t argument) {
  platform::MessageLoop* loop = NotifyLoop();
  // Without a loop nothing is sent. NotifyPainted has already cleared its flag by then, so that
  // repaint notice is lost.
  if (loop == nullptr) return;
  // A receiver may unregister while being told; walk a copy.
  const std::vector<Registration> targets = registrations_;
  for (const Registration& r : targets) {
    if (r.mode == mode) loop->SendMessage(r.window, kMsgGuiNotify, static_cast<std::uintptr_t>(mode), argument);
  }
}

}  // namespace toolkit
