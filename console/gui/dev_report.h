#pragma once
// A development aid (HOLVANE_DEV_STARTUP=report): the room windows' module
// wrapped so that what reaches the windows from the network is also told on
// standard output, one line per change, for end-to-end tests that drive the
// program from outside:
//   room NICKNAME signed-in users=N
// once the window's room is online and has had a user list, and again when
// the count changes. Nothing else about the module changes.

#include <functional>
#include <memory>
#include <string>

#include "console/engine/gui_module.h"

namespace console::gui {

// `line` gets each line without its newline (GUI thread).
std::shared_ptr<Modules::IGUIModule> WithRoomReport(std::shared_ptr<Modules::IGUIModule> windows,
                                                     std::function<void(const std::string&)> line);

}  // namespace console::gui
