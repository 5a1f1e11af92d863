// holvane_ctl against the simulator with the example scenario.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "net/tests/support/tls_test_peer.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A child with pipes on its standard input and output.
class child_process {
 public:
  child_process(std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~child_process() {
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void write_line(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = write(stdin_, text.data(), text.size());
  }
  void close_input() {
    close(stdin_);
    stdin_ = -1;
  }
  // Reads until a line contains `needle` (true) or the output ends or time is up.
  bool wait_for(const std::string& needle, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(needle) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || stdout_ < 0) return false;
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(stdout_, buffer, sizeof(buffer));
      if (n <= 0) {
        close(stdout_);
        stdout_ = -1;
        return output_.find(needle) != std::string::npos;
      }
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  int wait_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string first_line_of(const std::string& needle) {
    wait_for("\n");
    const std::size_t at = output_.find(needle);
    if (at == std::string::npos) return {};
    const std::size_t start = output_.rfind('\n', at) == std::string::npos ? 0 : output_.rfind('\n', at) + 1;
    return output_.substr(start, output_.find('\n', at) - start);
  }
  const std::string& output() const { return output_; }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int stdin_ = -1, stdout_ = -1;
  std::string output_;
};

class HolvaneCtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string binary = std::getenv("HOLVANE_BINARY_DIR") ? std::getenv("HOLVANE_BINARY_DIR") : ".";
    const std::string source = std::getenv("HOLVANE_SOURCE_DIR") ? std::getenv("HOLVANE_SOURCE_DIR") : ".";
    simulator = std::make_unique<child_process>(std::vector<std::string>{
        binary + "/tools/provider_sim/holvane_provider_sim", "--scenario",
        source + "/tools/provider_sim/scenarios/example.json", "--central-port", "0", "--data-dir", data.path()});
    ASSERT_TRUE(simulator->started());
    ASSERT_TRUE(simulator->wait_for("room rs2"));
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(simulator->first_line_of("central ").c_str(), "central 127.0.0.1:%u", &port), 1);
    central = "127.0.0.1:" + std::to_string(port);
  }

  child_process run_ctl(const std::string& room, const std::string& password) {
    const char* ctl = std::getenv("HOLVANE_CTL");
    return child_process({ctl ? ctl : "holvane_ctl", "--central", central, "--json", "signin", room},
                         {"HOLVANE_PASSWORD=" + password});
  }

  net::testing::temp_folder data;
  std::unique_ptr<child_process> simulator;
  std::string central;
};

TEST_F(HolvaneCtlTest, SignsTheDemoRoomInAndTakesCommands) {
  child_process ctl = run_ctl("demo", "demo-password");
  ASSERT_TRUE(ctl.started());
  ASSERT_TRUE(ctl.wait_for("{\"event\":\"signed_in\",\"room\":\"demo\"}")) << ctl.output();
  ASSERT_TRUE(ctl.wait_for("{\"event\":\"operation\",\"kind\":0,\"text\":\"demo\",\"result\":0")) << ctl.output();
  ASSERT_TRUE(ctl.wait_for("\"event\":\"users\",\"full\":true")) << ctl.output();
  EXPECT_NE(ctl.first_line_of("\"full\":true").find("\"nickname\":\"Owner-Olga\""), std::string::npos);

  ctl.write_line("status back in five");
  ctl.write_line("no-such-command");
  ASSERT_TRUE(ctl.wait_for("unknown command: no-such-command")) << ctl.output();
  ctl.write_line("quit");
  EXPECT_EQ(ctl.wait_exit(), 0);
  EXPECT_EQ(ctl.output().find("demo-password"), std::string::npos);
}

TEST_F(HolvaneCtlTest, FailedSignInSaysWhyAndExitsNonZero) {
  child_process ctl = run_ctl("demo", "not-the-password");
  ASSERT_TRUE(ctl.wait_for("\"reason\":\"cs_incorrect_password\"")) << ctl.output();
  EXPECT_NE(ctl.output().find("error_stop_reason_cs_incorrect_password"), std::string::npos);
  ctl.close_input();
  EXPECT_EQ(ctl.wait_exit(), 1);
}

}  // namespace
