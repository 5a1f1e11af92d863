#pragma once
// The user's own processes, as /proc shows them.

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct ProcessEntry {
  pid_t pid = 0;
  // Full path of the process's executable; a file replaced or deleted since
  // the start keeps its old path (the kernel's " (deleted)" mark is removed).
  std::string executable;
};

// Any thread. Processes of the calling user whose executable can be read;
// the others are skipped silently.
std::vector<ProcessEntry> ListOwnProcesses();

// Ends the process at once (SIGKILL), as the clean-up of stale copies needs:
// they must not write the settings or hold room sessions any more.
bool KillProcess(pid_t pid);

}  // namespace platform
