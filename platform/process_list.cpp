/*
 * Reads /proc to list and signal the calling user's processes. ExecutableOf resolves a process's
 * exe link for both the listing and ProcessHandle. ProcessHandle holds a pidfd taken at
 * construction, and its Kill goes through that descriptor instead of the bare id.
 */
#include "platform/process_list.h"

#include <csignal>
#include <dirent.h>
#include <sys/syscall.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string ExecutableOf(pid_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char target[4096];
  ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
  std::string executable(target, static_cast<std::size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  // Example: "/usr/bin/app (deleted)" becomes "/usr/bin/app".
  if (executable.ends_with(kDeleted)) executable.resize(executable.size() - kDeleted.size());
  return executable;
}

}  // namespace

std::vector<ProcessEntry> ListOwnProcesses() {
  std::vector<ProcessEntry> processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return processes;
  uid_t me = getuid();
  while (dirent* entry = readdir(proc)) {
    std::string_view name(entry->d_name);
    // Nine digits at most keep the value below the pid_t range, so the conversion below cannot
    // overflow.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos || name.size() > 9) continue;
    struct stat info {};
    // The owner of /proc/<pid> is the process's owner; it is compared with the real user id.
    if (fstatat(dirfd(proc), entry->d_name, &info, 0) != 0 || info.st_uid != me) continue;
    const auto pid = static_cast<pid_t>(std::stol(std::string(name)));
    std::string executable = ExecutableOf(pid);
    // Processes without a readable exe link, such as kernel threads, are skipped.
    if (executable.empty()) continue;
    processes.push_back({pid, std::move(executable)});
  }
  closedir(proc);
  return processes;
}

// A pid of 0 or less would signal a process group or every process, so it is refused.
bool KillProcess(pid_t pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

// By system call: the C library's wrappers are newer than some of ours.
ProcessHandle::ProcessHandle(pid_t pid) : pid_(pid) {
  // On failure the syscall returns -1, which leaves the handle invalid; for pid <= 0 fd_ keeps its
  // default of -1.
  if (pid > 0) fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // close-on-exec by itself
}

ProcessHandle::~ProcessHandle() {
  if (fd_ >= 0) close(fd_);
}

std::string ProcessHandle::Executable() const { return valid() ? ExecutableOf(pid_) : std::string{}; }

bool ProcessHandle::Kill() const {
  return valid() && syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0) == 0;
}

}  // namespace platform
