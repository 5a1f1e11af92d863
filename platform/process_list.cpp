#include "platform/process_list.h"

#include <csignal>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::vector<ProcessEntry> ListOwnProcesses() {
  std::vector<ProcessEntry> processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return processes;
  uid_t me = getuid();
  while (dirent* entry = readdir(proc)) {
    std::string_view name(entry->d_name);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos || name.size() > 9) continue;
    struct stat info {};
    if (fstatat(dirfd(proc), entry->d_name, &info, 0) != 0 || info.st_uid != me) continue;
    std::string link = "/proc/" + std::string(name) + "/exe";
    char target[4096];
    ssize_t length = readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) continue;
    std::string executable(target, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (executable.ends_with(kDeleted)) executable.resize(executable.size() - kDeleted.size());
    processes.push_back({static_cast<pid_t>(std::stol(std::string(name))), std::move(executable)});
  }
  closedir(proc);
  return processes;
}

bool KillProcess(pid_t pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

}  // namespace platform
