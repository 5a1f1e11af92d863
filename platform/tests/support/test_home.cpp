/*
 * Test helpers. TestHome makes a temporary folder with mkdtemp and points HOME and three XDG
 * variables into it. It records their earlier values, or their absence, so the destructor can
 * restore them. Child processes are started with an optional pipe on their standard output, then
 * read and waited on against steady-clock deadlines. MakeOddity puts irregular file-system objects
 * where files are expected. DescriptorsExhausted lowers the soft RLIMIT_NOFILE and duplicates
 * /dev/null until EMFILE, and its destructor closes them and restores the limit.
 */
#include "platform/tests/support/test_home.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::testing {
namespace {

// These are the variables TestHome saves and replaces.
constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};

}  // namespace

TestHome::TestHome() {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR is used only when it is an absolute path. mkdtemp rewrites the XXXXXX in place, which
  // is why the buffer is passed writable.
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/holvane-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  // Absent variables are recorded separately, so the destructor unsets them rather than setting
  // them to an empty string.
  for (const char* name : kVariables) {
    if (const char* old = std::getenv(name)) {
      saved_.emplace_back(name, old);
    } else {
      unset_.emplace_back(name);
    }
  }
  // Only home and runtime are created here; the config and data folders are named in the variables
  // but left to be created by the code under test.
  std::filesystem::create_directories(root_ + "/home");
  std::filesystem::create_directory(runtime());
  // owner_all replaces the whole mode with 0700, the access mode the XDG base directory rules
  // require for the runtime folder.
  std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
  setenv("HOME", (root_ + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", config().c_str(), 1);
  setenv("XDG_DATA_HOME", data().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
}

TestHome::~TestHome() {
  for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  for (const std::string& name : unset_) unsetenv(name.c_str());
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(root_, ignored);
}

// A missing or unreadable file gives an empty string, because nothing is copied from an unopened
// stream buffer.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// access follows symbolic links, so a dangling link reports false.
bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// With the error_code overload, a missing folder gives an empty list instead of throwing.
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The pipe ends are close-on-exec. The copy that dup2 puts on descriptor 1 does not carry that
// flag, so only the child's standard output survives exec. execv does not search PATH, so argv[0]
// must be a path.
pid_t StartChild(const std::vector<std::string>& argv, int* stdout_fd) {
  int out[2] = {-1, -1};
  if (stdout_fd != nullptr && pipe2(out, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (stdout_fd != nullptr) dup2(out[1], 1);
    execv(args[0], args.data());
    // Reached only if exec fails. _exit skips the parent's atexit handlers and stream flushing in
    // the child.
    _exit(127);
  }
  if (stdout_fd != nullptr) {
    // The parent drops its write end so that reads see end of file once the child exits. If fork
    // failed, the read end is closed too and -1 is returned.
    close(out[1]);
    if (child < 0) {
      close(out[0]);
    } else {
      *stdout_fd = out[0];
    }
  }
  return child;
}

// One byte is read at a time, so nothing past the newline is taken from `fd` and later calls see
// the rest. The remaining time is recomputed each pass, so the whole line shares one deadline. The
// newline is not stored, and on failure `line` keeps whatever partial text was read.
bool ReadLine(int fd, std::string& line, std::chrono::milliseconds deadline) {
  line.clear();
  auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char c;
    ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

// Polls with WNOHANG about every 5 ms. A poll on zero descriptors serves as the sleep. After the
// deadline the child is killed and reaped with a blocking wait.
int WaitChild(pid_t child, std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0 && errno != EINTR) return -1;
    // Poll the child's state in short steps until the deadline.
    pollfd none{-1, 0, 0};
    poll(&none, 0, 5);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return -1;
}

// "?" covers values outside the enumerators.
const char* Describe(Oddity oddity) {
  switch (oddity) {
    case Oddity::kFifo: return "FIFO";
    case Oddity::kSymlink: return "symbolic link";
    case Oddity::kDanglingSymlink: return "dangling symbolic link";
    case Oddity::kFolder: return "folder";
    case Oddity::kUnreadable: return "unreadable file";
  }
  return "?";
}

std::string OddityTarget(const std::string& path) { return path + ".target"; }

// Both the path and its target are removed first. This way a folder or link left by an earlier
// call does not remain; for example, kDanglingSymlink after kSymlink finds no target.
void MakeOddity(const std::string& path, Oddity oddity, const std::string& content) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  std::filesystem::remove(OddityTarget(path), ignored);
  bool made = true;
  switch (oddity) {
    case Oddity::kFifo: made = mkfifo(path.c_str(), 0600) == 0; break;
    case Oddity::kSymlink:
      WriteFile(OddityTarget(path), content);
      made = symlink(OddityTarget(path).c_str(), path.c_str()) == 0;
      break;
    case Oddity::kDanglingSymlink: made = symlink(OddityTarget(path).c_str(), path.c_str()) == 0; break;
    case Oddity::kFolder: made = mkdir(path.c_str(), 0700) == 0; break;
    case Oddity::kUnreadable:
      WriteFile(path, content);
      made = chmod(path.c_str(), 0) == 0;
      break;
  }
  if (!made) throw std::runtime_error("cannot make " + std::string(Describe(oddity)) + " at " + path);
}

// Root ignores permission bits, so a mode-0 file stays readable; this returns true only for a
// non-root effective user.
bool ModesBindUs() { return geteuid() != 0; }

// Example: if the highest open descriptor, including the one this directory listing holds, is 6,
// the soft limit becomes 22, capped at the hard maximum.
DescriptorsExhausted::DescriptorsExhausted() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  saved_limit_ = limit.rlim_cur;
  // Room for what is open now plus a few; the rest of the table is taken.
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(highest) + 16);
  setrlimit(RLIMIT_NOFILE, &limit);
  int seed = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (seed >= 0) taken_.push_back(seed);
  for (int fd = seed; fd >= 0;) {
    // F_DUPFD_CLOEXEC with a minimum of 0 takes the lowest free number, so gaps below the limit
    // are filled as well.
    fd = fcntl(seed, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) taken_.push_back(fd);
  }
  // errno comes from the last fcntl that failed; any reason other than EMFILE is treated as
  // failure.
  if (seed < 0 || errno != EMFILE) throw std::runtime_error("descriptors could not be used up");
}

DescriptorsExhausted::~DescriptorsExhausted() {
  for (int fd : taken_) close(fd);
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(saved_limit_);
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace platform::testing
