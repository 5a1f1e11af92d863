// CPU cost of a busy room for the control client: the simulator (a separate
// process, so its own work is not counted) runs a room of 2,000 users with
// 1,000 joins and leaves a second; the client is signed in with a notifying
// user-list snapshot, as the console keeps one, and every change is read out
// of it. Over a 10 s window this process's CPU time (all its threads: the
// client's work and socket threads; the main thread only sleeps) is compared
// with the wall time, once per pacing mode.
//
//   holvane_control_churn_bench [seconds]   (default 10)
//
// Run from a Release build without sanitizers.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/control_client.h"

// Declared here so that posix_spawn below can hand this process's own environment to the
// simulator.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The room name "busy" and its password must match the ctrl_open_remote_session call in Run, and
// the 2,000 generated users and churn of 1,000 are the figures the result line prints.
const char* const kScenario = R"({
  "room_servers": {"rs1": {"port": 0}},
  "rooms": {
    "busy": {"password": "busy-password", "server": "rs1", "generated_users": 2000, "churn": 1000}
  }
})";

// getrusage with RUSAGE_SELF sums user and system time over every thread of this process, so the
// client's threads all count; only differences of two calls are used, e.g. 1.5 s of CPU over a 10
// s window prints 15.0%.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Simulator {
  pid_t pid = -1;
  std::uint16_t port = 0;

  // Writes the scenario, starts the simulator with its stdout on a pipe and stderr discarded, and
  // learns the central port from its first output line; false on a pipe or spawn failure or an
  // unreadable line.
  bool Start(const std::string& folder) {
    const std::string scenario = folder + "/scenario.json";
    std::ofstream(scenario) << kScenario;
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {HOLVANE_PROVIDER_SIM, "--scenario", scenario,     "--central-port",
                                      "0",                  "--data-dir", folder + "/data"};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // posix_spawn does no PATH search, so argv[0] must be a usable path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // end of file if the simulator exits before printing a newline.
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      return false;
    }
    // "central 127.0.0.1:PORT" comes first.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const auto colon = line.rfind(':');
    if (!line.starts_with("central ") || colon == std::string::npos) return false;
    port = static_cast<std::uint16_t>(std::atoi(line.c_str() + colon + 1));
    return port != 0;
  }
  // The simulator gets SIGTERM and is reaped, so no child outlives a run.
  ~Simulator() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Shared between the client's callback threads and Run; the mutex and condition variable guard the
// two flags, while changes is atomic so that every notice can be counted without taking the lock.
struct Counters {
  std::mutex mutex;
  std::condition_variable changed;
  bool logged_in = false;
  bool filled = false;
  std::atomic<long> changes{0};
  // Stays null until ctrl_create_snapshot has returned, so notices arriving before then are
  // ignored by snapshot_event.
  control::ctrl_snapshot* users = nullptr;
};

void Run(net::pacing mode, const char* name, std::uint16_t central_port, int seconds) {
  Counters counters;
  control::ctrl_callbacks callbacks;
  callbacks.session_event = [&](std::uint32_t, std::int32_t event, const std::string&) {
    if (event != control::k_session_logged_in) return;
    std::lock_guard lock(counters.mutex);
    counters.logged_in = true;
    counters.changed.notify_all();
  };
  callbacks.operation_result = [](std::int32_t, std::uint32_t, const std::string&, std::int32_t) {};
  callbacks.certificate = [](const control::certificate_report&) {};
  // Every notice copies the whole user list, so the copying is part of the CPU being measured.
  callbacks.snapshot_event = [&](control::ctrl_snapshot* snapshot, std::int32_t event, const void*) {
    if (snapshot != counters.users) return;
    // Read what changed, as the console's user list does.
    std::vector<control::user_entry> list;
    control::ctrl_get_user_list(snapshot, list);
    if (event == control::k_snapshot_fetched) {
      std::lock_guard lock(counters.mutex);
      counters.filled = true;
      counters.changed.notify_all();
    } else {
      counters.changes.fetch_add(1, std::memory_order_relaxed);
    }
  };
  control::ctrl_config config;
  config.pacing = mode;
  config.version = {1, 0, 0};
  config.central_override = control::central_host{"127.0.0.1", central_port};
  if (control::ctrl_start(nullptr, callbacks, config) != 0) {
    std::fprintf(stderr, "ctrl_start failed\n");
    return;
  }
  const std::uint32_t csid = control::ctrl_take_session_id();
  control::ctrl_open_remote_session("busy", csid, "busy-password");
  {
    std::unique_lock lock(counters.mutex);
    // Gives up after 30 s without a sign-in and stops the client before returning.
    if (!counters.changed.wait_for(lock, std::chrono::seconds(30), [&] { return counters.logged_in; })) {
      std::fprintf(stderr, "%s: no sign-in\n", name);
      control::ctrl_stop();
      return;
    }
  }
  control::ctrl_snapshot* users = nullptr;
  control::ctrl_create_snapshot("busy", csid, control::k_snapshot_userlist, control::k_snapshot_flag_notify, &users);
  {
    std::lock_guard lock(counters.mutex);
    counters.users = users;
  }
  control::ctrl_refresh_snapshot(users);
  {
    std::unique_lock lock(counters.mutex);
    // The wait's result is not checked: the window is measured even if the first fetch never
    // arrived.
    counters.changed.wait_for(lock, std::chrono::seconds(30), [&] { return counters.filled; });
  }

  // The CPU time and notice count are read as differences across the sleep, so set-up and the
  // first fetch are left out.
  const double cpu0 = CpuSeconds();
  const long changes0 = counters.changes.load();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;
  const long changes = counters.changes.load() - changes0;

  control::ctrl_release_snapshot(users);
  control::ctrl_close_session(csid);
  control::ctrl_stop();
  std::printf("%-8s churn 1000/s on 2,000 users: %ld change notices (the simulator batches every 250 ms) in %.1f s, "
              "client CPU %.1f%% of one core\n",
              name, changes, wall, 100.0 * cpu / wall);
}

}  // namespace

int main(int argc, char** argv) {
  // Never below one second: a count that is missing, zero or not a number all give the default or
  // 1.
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  char pattern[] = "/tmp/holvane-churn-XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr) return 1;
  {
    Simulator simulator;
    if (!simulator.Start(folder)) {
      std::fprintf(stderr, "the simulator did not start\n");
      return 1;
    }
    // Both pacing modes run one after the other against the same simulator and room.
    Run(net::pacing::wake_up, "wake_up", simulator.port, seconds);
    Run(net::pacing::fixed, "fixed", simulator.port, seconds);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
