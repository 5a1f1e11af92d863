#pragma once
// Records from the network side. The core module builds them on the control
// client's work thread and posts them to the engine window with the
// registered message "WM_NETWORK_MESSAGE_TREADSWITCH"; the engine delivers
// each record's event to all modules on the GUI thread and then releases it.
// A record posted after the engine window is gone is released unseen.

#include <memory>

#include "console/engine/events.h"

namespace Messages {

class Message {
 public:
  virtual ~Message() = default;
  // The event the engine delivers to all modules.
  virtual Event& GetEvent() = 0;
};

// The head of every record from the network side: events::kFromNet with the
// record's kind and the room window it is for.
class BaseMsg : public Message {
 public:
  BaseMsg(std::int32_t kind, platform::WindowHandle window) {
    event_.kind = kind;
    event_.window = window;
    event_.owner = this;
  }
  // The event points back at its record.
  BaseMsg(const BaseMsg&) = delete;
  BaseMsg& operator=(const BaseMsg&) = delete;
  Event& GetEvent() override { return event_; }
  FromNetEvent& event() { return event_; }

  // A receiver of events::kFromNet finds the record the event belongs to;
  // every such event is the head of a BaseMsg.
  static BaseMsg& Of(Event& event) { return *static_cast<OwnedEvent&>(static_cast<FromNetEvent&>(event)).owner; }
  static const BaseMsg& Of(const Event& event) {
    return *static_cast<const OwnedEvent&>(static_cast<const FromNetEvent&>(event)).owner;
  }

 private:
  struct OwnedEvent : FromNetEvent {
    BaseMsg* owner = nullptr;
  };
  OwnedEvent event_;
};

}  // namespace Messages

inline constexpr const char* kThreadSwitchMessageName = "WM_NETWORK_MESSAGE_TREADSWITCH";
