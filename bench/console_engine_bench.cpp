// Start-up time of the console: from starting holvane_gui to its message
// loop running with the skin loaded and the modules started, on Qt's
// offscreen platform in a private home. The program reports when its loop
// runs (HOLVANE_DEV_STARTUP=quit) and then shuts down in full.
//
//   holvane_console_engine_bench [runs]   (default 20)
//
// Prints each run and the medians of: spawn to "running" as seen from
// here, main() to "running" as the program measured it, spawn to exit.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Run {
  double to_running = 0;  // spawn -> "running" line
  double in_main = 0;     // main() -> loop running, as the program says
  double to_exit = 0;     // spawn -> exit
  bool ok = false;
};

Run StartOnce(const std::string& home) {
  Run run;
  int out[2];
  if (pipe(out) != 0) return run;
  const Clock::time_point spawned = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HOLVANE_DEV_STARTUP", "quit", 1);
    setenv("HOLVANE_DEV_STALE_COPIES_BELOW", (home + "/none").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    execl(HOLVANE_GUI, HOLVANE_GUI, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t got = 0;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.find('\n') != std::string::npos && run.to_running == 0) run.to_running = Milliseconds(Clock::now() - spawned);
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.to_exit = Milliseconds(Clock::now() - spawned);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && text.rfind("running ", 0) == 0;
  if (run.ok) run.in_main = std::atof(text.c_str() + 8);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  char pattern[] = "/tmp/holvane-startup-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string home = pattern;
  std::filesystem::create_directories(home + "/runtime");
  std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);

  std::vector<double> to_running, in_main, to_exit;
  for (int i = 0; i < runs; ++i) {
    const Run run = StartOnce(home);
    if (!run.ok) {
      std::fprintf(stderr, "run %d failed\n", i + 1);
      continue;
    }
    std::printf("run %2d: spawn->running %7.2f ms  main->running %7.2f ms  spawn->exit %7.2f ms\n", i + 1,
                run.to_running, run.in_main, run.to_exit);
    to_running.push_back(run.to_running);
    in_main.push_back(run.in_main);
    to_exit.push_back(run.to_exit);
  }
  std::filesystem::remove_all(home);
  if (to_running.empty()) return 1;
  std::printf("median of %zu runs: spawn->running %.2f ms, main->running %.2f ms, spawn->exit %.2f ms\n",
              to_running.size(), Median(to_running), Median(in_main), Median(to_exit));
  return 0;
}
