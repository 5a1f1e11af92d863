#pragma once
// Hands a link (http, https, mailto, file, a custom scheme) to the desktop's
// opener, xdg-open, as one argument of a new process: no shell ever sees it.

#include <string>
#include <vector>

namespace platform {

// Any thread. True when the opener process started. Empty targets, targets
// longer than 8192 bytes and targets with control characters are refused.
bool OpenLinkWithDesktop(const std::string& target);

// Starts `argv` (argv[0] looked up in PATH) detached from this process: the
// child is re-parented so no zombie remains, and its output goes nowhere.
// True when exec succeeded.
bool SpawnDetached(const std::vector<std::string>& argv);

}  // namespace platform
