#pragma once
// CGUINotifyTS: the window-event relay every dialog carries. Other windows
// register with it (kMsgGuiNotifyRegister) for a mode and are then told of
// the dialog's size changes, moves, first paint after a size change and
// showing (kMsgGuiNotify). A transparent dialog over its owner follows the
// owner this way. GUI thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/message_loop.h"

namespace toolkit {

enum class GuiNotifyMode : int {
  kRepaint = 0,  // the first paint after a size change
  kSize = 1,
  kMove = 2,
  kShow = 3,  // shown or hidden, minimised or restored
};

class CGUINotifyTS {
 public:
  struct Registration {
    platform::WindowHandle window = 0;
    GuiNotifyMode mode = GuiNotifyMode::kRepaint;
    bool operator==(const Registration&) const = default;
  };

  // Handles kMsgGuiNotifyRegister and kMsgGuiNotifyUnregister; false for
  // other messages.
  bool HandleNotifyMessage(const platform::Message& message);
  void Register(const Registration& registration);
  void Unregister(const Registration& registration);
  const std::vector<Registration>& Registrations() const { return registrations_; }

  // Events of the window holding the relay.
  void NotifySized(bool minimised);
  void NotifyMoved();
  void NotifyPainted();
  void NotifyShown(bool shown);

 protected:
  virtual ~CGUINotifyTS() = default;
  // The loop the notifications are sent through; null sends nothing.
  virtual platform::MessageLoop* NotifyLoop() const = 0;
  // Relays of child windows, to which a repaint registration is passed on.
  virtual void ForEachChildRelay(const std::function<void(CGUINotifyTS&)>& visit) = 0;

 private:
  void Send(GuiNotifyMode mode, std::intptr_t argument);

  std::vector<Registration> registrations_;
  bool paint_pending_ = false;
};

}  // namespace toolkit
