#pragma once
// SIGTERM and SIGINT as requests to shut down in order. The signal handler
// only writes a byte to a pipe (the self-pipe trick); a watcher thread reads
// it and runs the callback, which posts to the GUI thread. The handlers are
// one-shot: a second signal of the same kind ends the process the default
// way, so a console that hangs while shutting down can still be stopped.

#include <functional>
#include <thread>

namespace platform {

class TerminationSignals {
 public:
  // Installs the handlers and starts the watcher. `on_signal` runs on the
  // watcher thread with the signal number. One object per process.
  explicit TerminationSignals(std::function<void(int)> on_signal);
  // Stops the watcher and restores the dispositions found at installation.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  bool installed() const { return installed_; }

 private:
  void Watch();

  std::function<void(int)> on_signal_;
  bool installed_ = false;
  std::thread watcher_;
};

}  // namespace platform
