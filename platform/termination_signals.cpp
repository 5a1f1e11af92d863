#include "platform/termination_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// Written by the handler, so plain ints: the handler may only use
// async-signal-safe calls.
int g_pipe[2] = {-1, -1};
struct sigaction g_saved_term;
struct sigaction g_saved_int;

// The byte that stops the watcher; signal numbers never reach it.
constexpr unsigned char kStopByte = 0xFF;

void OnTerminationSignal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] ssize_t ignored = write(g_pipe[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  if (g_pipe[0] != -1) return;  // one object per process
  if (pipe2(g_pipe, O_CLOEXEC) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    std::perror("termination signals: pipe2");
    return;
  }
  // The handler must never block on a full pipe.
  fcntl(g_pipe[1], F_SETFL, fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
  watcher_ = std::thread([this] { Watch(); });

  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGTERM, &action, &g_saved_term);
  sigaction(SIGINT, &action, &g_saved_int);
  installed_ = true;
}

TerminationSignals::~TerminationSignals() {
  if (!installed_) return;
  sigaction(SIGTERM, &g_saved_term, nullptr);
  sigaction(SIGINT, &g_saved_int, nullptr);
  const unsigned char stop = kStopByte;
  while (write(g_pipe[1], &stop, 1) < 0 && errno == EINTR) {
  }
  watcher_.join();
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::Watch() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t got = read(g_pipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == kStopByte) return;
    if (on_signal_) on_signal_(byte);
  }
}

}  // namespace platform
