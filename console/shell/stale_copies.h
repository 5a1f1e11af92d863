#pragma once
// Start-up clean-up: copies of the console that run from another folder (an
// older installation, say) are stopped, so that only one console works with
// the settings and the room sessions.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/process_list.h"

namespace console::shell {

inline constexpr std::string_view kConsoleExecutableName = "holvane_gui";

// Decides for one process: its executable's file name is exactly `name` and
// its full path differs from `own_path`.
bool IsStaleCopy(std::string_view executable, std::string_view own_path, std::string_view name);

// Stops every process of the user that IsStaleCopy selects, never this
// process. Failures are skipped; returns the processes that were stopped.
// A non-empty `only_below` limits the search to executables inside that
// folder, so tests on a shared machine never reach other people's copies.
std::vector<pid_t> StopStaleCopies(std::string_view own_path, std::string_view name = kConsoleExecutableName,
                                   std::string_view only_below = {});

// The same for processes listed earlier: each is checked again at the
// moment it is stopped, since its id may belong to another process by then.
std::vector<pid_t> StopListedCopies(const std::vector<platform::ProcessEntry>& listed, std::string_view own_path,
                                    std::string_view name, std::string_view only_below);

}  // namespace console::shell
