/*
 * Installs handlers for five fatal signals that write a crash report and then let the signal end
 * the process. Installation prepares everything the handler touches: the folder and version copied
 * into fixed buffers, the backtrace unwinder loaded, and an alternate stack set. The handler
 * builds its text in a fixed-size Text buffer and writes it with plain system calls.
 * RemoveCrashHandler puts back the dispositions saved in g_previous.
 */
#include "platform/crash_handler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/paths.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Everything the handler touches is prepared at installation.
char g_folder[1024];
char g_version[128];
struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_installed{false};
std::atomic<bool> g_reporting{false};
alignas(16) char g_alternate_stack[64 * 1024];

// A small fixed buffer writer: no allocation, no locale, no stdio.
struct Text {
  // Text past 1536 bytes is dropped silently; Terminate overwrites the last byte when the buffer
  // is full.
  char bytes[1536];
  std::size_t size = 0;

  void Add(const char* text) {
    while (*text != '\0' && size < sizeof bytes) bytes[size++] = *text++;
  }
  void AddNumber(unsigned long long value) {
    char digits[24];
    int count = 0;
    // Digits come out lowest first and are copied back in reverse; do-while makes 0 print as "0".
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0 && size < sizeof bytes) bytes[size++] = digits[--count];
  }
  void Terminate() { bytes[size < sizeof bytes ? size : sizeof bytes - 1] = '\0'; }
};

// Gives up on the first error other than EINTR; a report may then be cut short.
void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
  // A second fault while reporting (or in another thread) skips the report.
  if (!g_reporting.exchange(true)) {
    int saved_errno = errno;
    Text path;
    path.Add(g_folder);
    path.Add("/crash-");
    path.AddNumber(static_cast<unsigned long long>(time(nullptr)));
    path.Add("-");
    path.AddNumber(static_cast<unsigned long long>(getpid()));
    path.Add(".txt");
    path.Terminate();
    // O_EXCL keeps an existing file from being overwritten; if the name is taken, no report is
    // written.
    int fd = open(path.bytes, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      Text header;
      header.Add("Holvane crash report\nversion: ");
      header.Add(g_version);
      header.Add("\nsignal: ");
      header.AddNumber(static_cast<unsigned long long>(signal));
      header.Add(" (");
      header.Add(SignalName(signal));
      header.Add(")\ncode: ");
      header.AddNumber(static_cast<unsigned long long>(info != nullptr ? info->si_code : 0));
      header.Add("\npid: ");
      header.AddNumber(static_cast<unsigned long long>(getpid()));
      header.Add("\nbacktrace:\n");
      WriteAll(fd, header.bytes, header.size);
      void* frames[64];
      int count = backtrace(frames, 64);
      backtrace_symbols_fd(frames, count, fd);
      fsync(fd);
      close(fd);
    }
    errno = saved_errno;
  }
  // Let the signal end the process the way it would have without us.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  // The handler has no SA_NODEFER, so the raised signal stays blocked until the handler returns
  // and then takes the default action.
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// The source plus its terminator must fit: a 1023-byte string fits in a capacity of 1024, a
// 1024-byte one does not.
bool CopyBounded(char* destination, std::size_t capacity, const std::string& source) {
  if (source.size() >= capacity) return false;
  std::memcpy(destination, source.c_str(), source.size() + 1);
  return true;
}

}  // namespace

bool InstallCrashHandler(const std::string& folder, const std::string& version) {
  if (g_installed.load() || folder.empty() || !MakePrivateFolder(folder)) return false;
  // The 64 bytes held back cover "/crash-", two 20-digit numbers, "-" and ".txt" (52 bytes).
  if (!CopyBounded(g_folder, sizeof g_folder - 64, folder)) return false;
  if (!CopyBounded(g_version, sizeof g_version, version)) CopyBounded(g_version, sizeof g_version, "?");
  // backtrace() loads its unwinder on first use, which allocates: do it now.
  void* warm_up[4];
  backtrace(warm_up, 4);
  // A stack overflow leaves no stack for the handler on this thread.
  stack_t alternate{};
  alternate.ss_sp = g_alternate_stack;
  alternate.ss_size = sizeof g_alternate_stack;
  // Set for the installing thread only.
  sigaltstack(&alternate, nullptr);

  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  // Cleared so a new installation reports again after an earlier one was removed.
  g_reporting = false;
  g_installed = true;
  return true;
}

void RemoveCrashHandler() {
  // Restores only when a handler is installed, so repeated calls do nothing.
  if (!g_installed.exchange(false)) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
}

}  // namespace platform
