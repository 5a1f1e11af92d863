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

// One process held by a pidfd: whatever is asked of it afterwards reaches that
// process, or nothing once it has ended, never a later process given the
// same id.
class ProcessHandle {
 public:
  // Any thread. Invalid when the process does not exist (or pidfds are not
  // available).
  explicit ProcessHandle(pid_t pid);
  ~ProcessHandle();
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  bool valid() const { return fd_ >= 0; }
  // The held process's executable, read after the pidfd was taken, so it
  // names that process (or one that ended: then Kill fails). Empty when
  // unknown.
  std::string Executable() const;
  // SIGKILL through the pidfd.
  bool Kill() const;

 private:
  pid_t pid_;
  int fd_ = -1;
};

}  // namespace platform
