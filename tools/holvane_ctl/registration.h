#pragma once
// Registers a new room with the central server, without a room session.

#include <string>

#include "control/control_client.h"
#include "tools/holvane_ctl/command_line.h"
#include "tools/holvane_ctl/event_printer.h"

namespace holvane_ctl {

// Starts and stops the control client itself; the exit status (0 registered).
int register_room(event_printer& out, const options& opt, const std::string& password, control::ctrl_config config);

// Why the registration form would refuse this password; empty when it passes.
std::string registration_password_problem(const std::string& password);

}  // namespace holvane_ctl
