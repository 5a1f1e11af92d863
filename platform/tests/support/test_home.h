#pragma once
// Test helpers: a private home folder per test (the XDG variables point into
// it while the object lives) and child processes with deadlines.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::testing {

class TestHome {
 public:
  // Makes a fresh folder under $TMPDIR and points HOME, XDG_CONFIG_HOME,
  // XDG_DATA_HOME and XDG_RUNTIME_DIR into it.
  TestHome();
  // Restores the variables and removes the folder.
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::string& root() const { return root_; }
  std::string config() const { return root_ + "/config"; }
  std::string data() const { return root_ + "/data"; }
  std::string runtime() const { return root_ + "/runtime"; }

 private:
  std::string root_;
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<std::string> unset_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Names in `folder` (without "." and "..").
std::vector<std::string> ListFolder(const std::string& folder);

// Starts `argv` with its standard output on a pipe; -1 on failure.
pid_t StartChild(const std::vector<std::string>& argv, int* stdout_fd = nullptr);
// Reads one '\n'-terminated line from `fd` before the deadline; false on
// end of file or time-out.
bool ReadLine(int fd, std::string& line, std::chrono::milliseconds deadline);
// Waits for the child's end until the deadline; returns its wait status or
// -1 after the deadline (the child is then killed and reaped).
int WaitChild(pid_t child, std::chrono::milliseconds deadline);

// What may stand where the program expects one of its regular files.
enum class Oddity { kFifo, kSymlink, kDanglingSymlink, kFolder, kUnreadable };
inline constexpr Oddity kOddities[] = {Oddity::kFifo, Oddity::kSymlink, Oddity::kDanglingSymlink, Oddity::kFolder,
                                       Oddity::kUnreadable};
const char* Describe(Oddity oddity);
// Replaces whatever is at `path` with `oddity`. Links point to
// OddityTarget(path), which holds `content` for kSymlink and is absent for
// kDanglingSymlink; kUnreadable is a regular file of mode 0 with `content`.
void MakeOddity(const std::string& path, Oddity oddity, const std::string& content = "target");
std::string OddityTarget(const std::string& path);
// Mode 0 keeps nothing from root: such cases prove nothing then.
bool ModesBindUs();

// Uses up the process's file descriptors while it lives (the soft limit is
// lowered first, so this is quick), as a busy process runs out of them.
class DescriptorsExhausted {
 public:
  DescriptorsExhausted();
  ~DescriptorsExhausted();
  DescriptorsExhausted(const DescriptorsExhausted&) = delete;
  DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;

 private:
  std::vector<int> taken_;
  unsigned long saved_limit_ = 0;
};

}  // namespace platform::testing
