// The control client against the simulator executable with the repository's
// example scenario: the path a newcomer takes in the demo, both halves of
// the room protocol meeting over real TLS.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "control/control_client.h"
#include "net/tests/support/tls_test_peer.h"

namespace control {
namespace {

using namespace std::chrono_literals;

// The simulator as a child process; its listening lines are read from a pipe.
class simulator_process {
 public:
  // If either environment variable is missing or the pipe cannot be made, construction stops here
  // with no child and no stream, so central_port() returns 0 and the test fails its start
  // assertion.
  simulator_process(const std::string& data_dir) {
    const char* binary_dir = std::getenv("HOLVANE_BINARY_DIR");
    const char* source_dir = std::getenv("HOLVANE_SOURCE_DIR");
    if (!binary_dir || !source_dir) return;
    const std::string program = std::string(binary_dir) + "/tools/provider_sim/holvane_provider_sim";
    const std::string scenario = std::string(source_dir) + "/tools/provider_sim/scenarios/example.json";
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    // In the child, standard output is moved onto the pipe's write end. execl returns only on
    // failure, and _exit(127) then ends the child without running the parent's destructors.
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execl(program.c_str(), program.c_str(), "--scenario", scenario.c_str(), "--central-port", "0", "--data-dir",
            data_dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent closes its copy of the write end so that fgets reaches end of file once the child
    // exits, instead of blocking forever.
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
  }
  // SIGTERM, then waitpid, so the child is reaped before its output stream is closed.
  ~simulator_process() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_) std::fclose(stdout_);
  }
  // The port of the "central" line, or 0.
  std::uint16_t central_port() {
    char line[256];
    while (stdout_ && std::fgets(line, sizeof(line), stdout_)) {
      unsigned port = 0;
      if (std::sscanf(line, "central 127.0.0.1:%u", &port) == 1) return static_cast<std::uint16_t>(port);
    }
    return 0;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* stdout_ = nullptr;
};

TEST(SimulatorSignIn, DemoRoomSignsInAndShowsItsUsers) {
  net::testing::temp_folder data;
  simulator_process simulator(data.path());
  const std::uint16_t port = simulator.central_port();
  ASSERT_NE(port, 0) << "the simulator did not start";

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  int sign_in_result = -1;
  bool users_fetched = false;
  ctrl_callbacks callbacks;
  // Each callback mutates the shared state under the lock and notifies after unlocking, so the
  // waits below see consistent values.
  auto record = [&](const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    changed.notify_all();
  };
  callbacks.session_event = [&](std::uint32_t, std::int32_t event, const std::string& text) {
    record([&] { events.push_back("session " + std::to_string(event) + " " + text); });
  };
  callbacks.operation_result = [&](std::int32_t kind, std::uint32_t, const std::string&, std::int32_t result) {
    record([&] {
      // Only operation kind 0 is kept, as the sign-in result; -1 stays the "not yet answered"
      // mark.
      if (kind == 0) sign_in_result = result;
    });
  };
  callbacks.snapshot_event = [&](ctrl_snapshot* snapshot, std::int32_t event, const void*) {
    record([&] {
      // Only snapshot event 1 on a user-list snapshot counts as the users having arrived.
      if (event == 1 && ctrl_snapshot_kind(snapshot) == k_snapshot_userlist) users_fetched = true;
    });
  };
  callbacks.certificate = [&](const certificate_report& r) {
    record([&] { events.push_back("certificate " + std::to_string(static_cast<int>(r.event))); });
  };
  ctrl_config config;
  config.central_override = central_host{"127.0.0.1", port};
  ASSERT_EQ(ctrl_start(nullptr, callbacks, config), 0);

  const std::uint32_t csid = ctrl_take_session_id();
  ASSERT_EQ(ctrl_open_remote_session("demo", csid, "demo-password"), 0);
  {
    std::unique_lock lock(mutex);
    // Wakes on any callback and rechecks until the sign-in answer replaces the -1 mark, for at
    // most 30 seconds.
    ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return sign_in_result != -1; }));
    EXPECT_EQ(sign_in_result, 0);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "certificate 1");  // first sight of the server: pinned
    EXPECT_EQ(events[1], "session 1 ");
  }

  ctrl_snapshot* users = nullptr;
  ASSERT_EQ(ctrl_create_snapshot("demo", csid, k_snapshot_userlist, k_snapshot_flag_notify, &users), 0);
  EXPECT_EQ(ctrl_refresh_snapshot(users), 16);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return users_fetched; }));
  }
  std::vector<user_entry> list;
  ASSERT_EQ(ctrl_get_user_list(users, list), 0);
  EXPECT_GE(list.size(), 10u);  // the example room's users, whatever churn did meanwhile
  ctrl_release_snapshot(users);

  // The session is closed before the client is stopped.
  EXPECT_EQ(ctrl_close_session(csid), 0);
  ctrl_stop();
}

}  // namespace
}  // namespace control
