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
  std::vector<pid_t> stopped;
  if (own_path.empty()) return stopped;  // without our own path every copy would look stale
  pid_t me = getpid();
  for (const platform::ProcessEntry& process : platform::ListOwnProcesses()) {
    if (process.pid == me || !IsStaleCopy(process.executable, own_path, name)) continue;
    if (!only_below.empty() && !std::string_view(process.executable).starts_with(only_below)) continue;
    if (platform::KillProcess(process.pid)) stopped.push_back(process.pid);
  }
  return stopped;
}

}  // namespace console::shell
