#pragma once
// What holvane_layoutview needs of a loaded window beyond showing it:
// controls found by name, and a trace of what the controls answer to input
// (commands, value changes, focus moves), one line each on standard output,
// for scripts that drive the window as a user would.

#include <cstdint>
#include <map>
#include <string>

#include "platform/message_loop.h"
#include "toolkit/container.h"

namespace layoutview {

// The first object named `name` at any depth (panes, radio groups and
// child dialogs entered), or null.
toolkit::CObjectTS* FindObject(toolkit::CContainerBaseTS& root, const std::wstring& name);

class Tracer {
 public:
  explicit Tracer(toolkit::CContainerBaseTS& root) : root_(root) {}

  // Takes the sliders' first positions; call once the layout is loaded.
  void Attach();
  // What lists, trees and sliders send the window: "select", "expand" and
  // "collapse" NAME ITEM, and "value NAME POSITION" when a slider moved.
  void Notified(const platform::Message& message);
  // "command ID NAME", and "value NAME on|off" after a check box or radio
  // button's command; a notification (a code above the id) gives "notify
  // ID NAME CODE" and, when the control's value changed, "value NAME TEXT".
  void Command(std::int32_t command);
  // "menu open" and "menu closed" around a menu button's pop-up.
  void MenuShown(bool open);
  // "focus NAME" when a control of the window has the keyboard focus and
  // it is not the one reported last.
  void FocusMoved();

 private:
  toolkit::CContainerBaseTS& root_;
  std::wstring focused_;
  std::map<std::wstring, int> positions_;
  std::map<std::wstring, std::wstring> values_;
};

}  // namespace layoutview
