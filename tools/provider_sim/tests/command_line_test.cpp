// The simulator executable as scripts use it: its command line, its
// "central" line on standard output, its log, its exit codes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/central_test_client.h"
#include "support/room_test_client.h"
#include "support/tls_folder.h"

// Handed to `posix_spawn`, so the simulator inherits this test's environment, including the
// variables read below.
extern char** environ;

namespace provider_sim {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using clock_type = std::chrono::steady_clock;

// Runs the executable named by HOLVANE_PROVIDER_SIM, capturing its standard output and standard
// error through pipes. `started()` is false when the variable is unset or the spawn fails.
class simulator_process {
 public:
  explicit simulator_process(const std::vector<std::string>& args) {
    const char* path = std::getenv("HOLVANE_PROVIDER_SIM");
    if (!path) return;
    int out[2], err[2];
    // With O_CLOEXEC, a later child such as the second simulator does not inherit these pipe ends
    // and keep them open. `dup2` clears the flag on descriptors 1 and 2, so the spawned simulator
    // still writes to them.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> all = {path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // `argv` points into `all`, which lives until after the spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The write ends were closed just above. That lets reads see end of file once the child and
    // any copies of the pipe end.
    out_ = out[0];
    err_ = err[0];
  }

  ~simulator_process() {
    // Kills and reaps a simulator that was never reaped, so a failed assertion does not leave one
    // holding its ports.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool started() const { return pid_ > 0; }

  // The next line of standard output, or empty at the deadline or its end.
  std::string read_line() {
    const auto until = clock_type::now() + provider_sim::testing::default_deadline;
    // `pump` reads standard error as well, so the child cannot block on a full standard error pipe
    // while this waits for a line. Text after the newline stays in `stdout_` for the next call.
    while (stdout_.find('\n') == std::string::npos && pump(until)) {
    }
    const auto end = stdout_.find('\n');
    if (end == std::string::npos) return {};
    std::string line = stdout_.substr(0, end);
    stdout_.erase(0, end + 1);
    return line;
  }

  // Reads both streams to their end, then reaps the process; -1 when it
  // does not end before the deadline.
  int wait_for_exit() {
    const auto until = clock_type::now() + provider_sim::testing::default_deadline;
    while (pump(until)) {
    }
    // If either stream is still open at the deadline, this returns -1 without reaping, and the
    // destructor kills the process.
    if (out_ >= 0 || err_ >= 0) return -1;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    exited_ = true;
    // Death by a signal is reported as 128 plus the signal number, the shell's convention.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void signal(int number) { ::kill(pid_, number); }
  const std::string& standard_output() const { return stdout_; }
  const std::string& standard_error() const { return stderr_; }

 private:
  // One round of reading; false once both streams ended or time is up.
  bool pump(clock_type::time_point until) {
    std::vector<pollfd> fds;
    for (int fd : {out_, err_}) {
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count();
    if (fds.empty() || left <= 0) return false;
    // A timeout or a poll error ends pumping.
    if (::poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) return false;
    for (const pollfd& p : fds) {
      if (!p.revents) continue;
      char buffer[4096];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      // A read of 0 (end of stream) or an error closes that stream and sets its member to -1,
      // which takes it out of later polls and ends `wait_for_exit` once both are gone.
      int& fd = p.fd == out_ ? out_ : err_;
      if (n <= 0) {
        ::close(fd);
        fd = -1;
      } else {
        (p.fd == out_ ? stdout_ : stderr_).append(buffer, static_cast<std::size_t>(n));
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int out_ = -1, err_ = -1;
  std::string stdout_, stderr_;
};

std::string example_scenario() {
  const char* source = std::getenv("HOLVANE_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tools/provider_sim/scenarios/example.json";
}

TEST(CommandLine, ServesTheExampleScenarioAndStopsCleanlyOnSignals) {
  const provider_sim::testing::scoped_folder data;
  // Both runs share one data folder. The SIGTERM run makes the room server certificate, and the
  // SIGINT run, restricted to TLS 1.0, reuses it, as the log checks below confirm.
  for (int stop_signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop_signal);
    // The second run finds the certificate the first one made; it speaks TLS 1.0 only.
    std::vector<std::string> args = {"--scenario", example_scenario(), "--central-port", "0", "--data-dir", data.path()};
    if (stop_signal == SIGINT) args.push_back("--tls1-only");
    simulator_process sim(args);
    ASSERT_TRUE(sim.started());
    const std::string line = sim.read_line();
    // The simulator prints the central line first, then one line per room server: rs1, then rs2.
    ASSERT_THAT(line, StartsWith("central 127.0.0.1:")) << sim.standard_error();
    // `stoi` stops at the first non-digit, leaving just the port.
    const int port = std::stoi(line.substr(std::string("central 127.0.0.1:").size()));
    ASSERT_GT(port, 0);
    const std::string room_line = sim.read_line();
    ASSERT_THAT(room_line, StartsWith("room rs1 127.0.0.1:"));
    const int room_port = std::stoi(room_line.substr(std::string("room rs1 127.0.0.1:").size()));
    ASSERT_THAT(sim.read_line(), StartsWith("room rs2 127.0.0.1:"));

    provider_sim::testing::central_test_client client;
    ASSERT_TRUE(client.connect(static_cast<std::uint16_t>(port)));
    ASSERT_TRUE(client.exchange_keys());
    ASSERT_TRUE(client.send_lookup("demo", "demo-password"));
    const auto r = client.read_reply();
    ASSERT_TRUE(r);
    const auto answer = provider_sim::testing::central_answer(*r);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_field(1).as_bytes(), "127.0.0.1");
    // The lookup answers with the port rs1 picked at run time, not a port fixed in the scenario.
    EXPECT_EQ(answer->get_field(2).as_u16(), room_port);

    provider_sim::testing::room_test_client room;
    ASSERT_TRUE(room.connect(static_cast<std::uint16_t>(room_port)));
    const auto login_answer = room.log_in("demo", "demo-password");
    ASSERT_TRUE(login_answer);
    EXPECT_EQ(login_answer->command, 103);
    EXPECT_EQ(login_answer->get_field(1).as_u8(), 0);
    EXPECT_EQ(room.protocol(), stop_signal == SIGINT ? "TLSv1" : "TLSv1.3");

    // The port is taken while this one runs.
    simulator_process second({"--central-port", std::to_string(port)});
    EXPECT_EQ(second.wait_for_exit(), 1);
    EXPECT_THAT(second.standard_error(), HasSubstr("bind 127.0.0.1:" + std::to_string(port)));

    sim.signal(stop_signal);
    // `wait_for_exit` reads standard error to its end, so the log checks below see everything the
    // simulator wrote.
    EXPECT_EQ(sim.wait_for_exit(), 0);
    EXPECT_THAT(sim.standard_error(), HasSubstr("lookup \"demo\": answered 127.0.0.1:" + std::to_string(room_port)));
    EXPECT_THAT(sim.standard_error(), HasSubstr("login \"demo\": accepted"));
    EXPECT_THAT(sim.standard_error(), HasSubstr(stop_signal == SIGTERM ? "made the room server certificate"
                                                                        : "using the room server certificate"));
    EXPECT_THAT(sim.standard_error(), Not(HasSubstr("demo-password")));
  }
}

TEST(CommandLine, RefusesBadArgumentsAndScenarios) {
  const std::string bad_scenario = ::testing::TempDir() + "/provider_sim_bad_scenario.json";
  // A scenario the simulator must refuse, which should produce exit 1 and an error naming the file
  // and the JSON path.
  std::ofstream(bad_scenario) << R"({"rooms": {"demo": {"password": "p", "port": 0}}})";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* output;  // standard error, or standard output for exit 0
  };
  // Command-line errors end with exit 2 and scenario errors with exit 1. Help and version end with
  // 0 and print to standard output.
  const Case cases[] = {
      {{"--help"}, 0, "--central-port PORT"},
      {{"--version"}, 0, "holvane_provider_sim "},
      {{"--central-port"}, 2, "--central-port needs a value"},
      {{"--central-port", "http"}, 2, "--central-port needs a number"},
      {{"--central-port", "65536"}, 2, "--central-port must be at most 65535"},
      {{"--close-after-key-exchange", "-1"}, 2, "needs a number"},
      {{"--never-answer", "--corrupt-record"}, 2, "only one reply fault"},
      {{"--stall"}, 2, "unknown option --stall"},
      {{"--room-drop-at", "later"}, 2, "--room-drop-at needs one of on_connect"},
      {{"--room-refuse-login", "0"}, 2, "must not be 0"},
      {{"--room-refuse-login", "room_offline:x"}, 2, "--room-refuse-login needs a number"},
      {{"--churn", "1001"}, 2, "--churn must be at most 1000"},
      {{"--scenario", bad_scenario}, 1, "provider_sim_bad_scenario.json: rooms.demo.port: must be an integer"},
      {{"--scenario", bad_scenario + ".missing"}, 1, ".missing: cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    simulator_process sim(c.args);
    ASSERT_TRUE(sim.started());
    EXPECT_EQ(sim.wait_for_exit(), c.exit_code);
    // Standard output is checked for exit 0, standard error otherwise.
    EXPECT_THAT(c.exit_code == 0 ? sim.standard_output() : sim.standard_error(), HasSubstr(c.output));
  }
}

}  // namespace
}  // namespace provider_sim
