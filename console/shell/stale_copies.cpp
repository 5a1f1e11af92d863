#include "console/shell/stale_copies.h"

#include <unistd.h>

#include "platform/process_list.h"

namespace console::shell {

bool IsStaleCopy(std::string_view executable, std::string_view own_path, std::string_view name) {
  std::size_t slash = executable.rfind('/');
  std::string_view file = slash == std::string_view::npos ? executable : executable.substr(slash + 1);
  return file == name && executable != own_path;
}

std::vector<pid_t> StopStaleCopies(std::string_view own_path, std::string_view name, std::string_view only_below) {
  if (own_path.empty()) return {};  // without our own path every copy would look stale
  return StopListedCopies(platform::ListOwnProcesses(), own_path, name, only_below);
}

std::vector<pid_t> StopListedCopies(const std::vector<platform::ProcessEntry>& listed, std::string_view own_path,
                                    std::string_view name, std::string_view only_below) {
  std::vector<pid_t> stopped;
  if (own_path.empty()) return stopped;
  pid_t me = getpid();
  for (const platform::ProcessEntry& process : listed) {
    if (process.pid == me || !IsStaleCopy(process.executable, own_path, name)) continue;
    if (!only_below.empty() && !std::string_view(process.executable).starts_with(only_below)) continue;
    // Held by a pidfd and looked at again: the listed id may belong to
    // another process by now, and the handle's kill never reaches a later one.
    platform::ProcessHandle handle(process.pid);
    const std::string executable = handle.Executable();
    if (executable.empty() || !IsStaleCopy(executable, own_path, name)) continue;
    if (!only_below.empty() && !std::string_view(executable).starts_with(only_below)) continue;
    if (handle.Kill()) stopped.push_back(process.pid);
  }
  return stopped;
}

}  // namespace console::shell
