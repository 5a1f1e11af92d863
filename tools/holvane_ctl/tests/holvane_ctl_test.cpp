// holvane_ctl against the simulator with the example scenario.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/pins/certificate_pin_store.h"
#include "net/tests/support/tls_test_peer.h"
#include "platform/registry_store.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A child with pipes on its standard input and output.
class child_process {
 public:
  // Spawns args[0] with the child's standard input and output tied to two fresh pipes; on a pipe
  // or spawn failure pid_ stays -1, so started() is false.
  child_process(std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
    int in[2], out[2];
    // Both pipes are close-on-exec, so the child keeps only the copies made on descriptors 0 and 1
    // (dup2 clears the flag on the new descriptor) and none of the parent's pipe ends.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    // The char pointers point into args, which lives until the constructor returns, after
    // posix_spawn has used them.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    // The child gets the test's whole environment followed by extra_env, so variables such as
    // HOLVANE_BINARY_DIR reach it too.
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn, unlike posix_spawnp, does no PATH search, so argv[0] is taken as a path.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here so that closing stdin_ gives the child end of input, and a
    // read on stdout_ returns 0 once the child has exited; with out[1] still open in the parent
    // that end would never come.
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
  // Appends the newline that ends each command line the tool reads.
  void write_line(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = write(stdin_, text.data(), text.size());
  }
  // Closing the pipe is how the tool sees end of input, which the tests use as a second way to
  // quit.
  void close_input() {
    close(stdin_);
    stdin_ = -1;
  }
  // Reads until the output from offset `from` on contains `needle` (true) or
  // the output ends or time is up.
  bool wait_for(const std::string& needle, std::chrono::seconds limit = 30s, std::size_t from = 0) {
    // Output already in output_ is searched first, so a needle read earlier returns true without
    // waiting; only text at or after `from` counts, e.g. from = 120 ignores the first 120 bytes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(needle, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // After end of output stdout_ is -1, so later calls return false at once unless output_
      // already holds the needle.
      if (left.count() <= 0 || stdout_ < 0) return false;
      pollfd p{stdout_, POLLIN, 0};
      // Waits at most the time left, in milliseconds; a poll error and a timeout both end the wait
      // as false.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(stdout_, buffer, sizeof(buffer));
      // End of output or a read error: the pipe is closed and the answer rests on what was read.
      if (n <= 0) {
        close(stdout_);
        stdout_ = -1;
        return output_.find(needle, from) != std::string::npos;
      }
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // The exit status, or -1 when the child still runs after `limit`.
  int wait_exit_within(std::chrono::seconds limit) {
    // Polls with WNOHANG every 50 ms instead of blocking, so a child that never exits gives -1 and
    // stays unreaped for the destructor to kill.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // A child ended by a signal reports 128 plus the signal number, as shells do, e.g. 137 for
        // SIGKILL (9).
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(50ms);
    }
  }
  int wait_exit() {
    int status = 0;
    // Blocks until the child exits; reaped_ then keeps the destructor from signalling a pid that
    // may be gone.
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Returns the whole line around the first match of needle in what has been read so far, without
  // the newline; it reads more only while no newline has arrived at all, so the needle must
  // already be in output_.
  std::string first_line_of(const std::string& needle) {
    wait_for("\n");
    const std::size_t at = output_.find(needle);
    if (at == std::string::npos) return {};
    // The line starts just after the newline before the match, or at 0 when the match is on the
    // first line.
    const std::size_t start = output_.rfind('\n', at) == std::string::npos ? 0 : output_.rfind('\n', at) + 1;
    // With no newline after the match the length is npos minus start, which substr clamps to the
    // end of output_.
    return output_.substr(start, output_.find('\n', at) - start);
  }
  const std::string& output() const { return output_; }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  // -1 means no child; reaped_ tells the destructor whether a waitpid is still owed.
  pid_t pid_ = -1;
  bool reaped_ = false;
  int stdin_ = -1, stdout_ = -1;
  std::string output_;
};

class HolvaneCtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both directories fall back to the working directory when the variables are unset.
    const std::string binary = std::getenv("HOLVANE_BINARY_DIR") ? std::getenv("HOLVANE_BINARY_DIR") : ".";
    const std::string source = std::getenv("HOLVANE_SOURCE_DIR") ? std::getenv("HOLVANE_SOURCE_DIR") : ".";
    // Central port 0 lets the simulator pick its own port, which SetUp then reads back from the
    // lines it prints; its state goes to the test's own temporary data folder.
    simulator = std::make_unique<child_process>(std::vector<std::string>{
        binary + "/tools/provider_sim/holvane_provider_sim", "--scenario",
        source + "/tools/provider_sim/scenarios/example.json", "--central-port", "0", "--data-dir", data.path()});
    ASSERT_TRUE(simulator->started());
    // The central and rs1 lines are parsed out of the output read by the time the "room rs2" line
    // has arrived.
    ASSERT_TRUE(simulator->wait_for("room rs2"));
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(simulator->first_line_of("central ").c_str(), "central 127.0.0.1:%u", &port), 1);
    central = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(std::sscanf(simulator->first_line_of("room rs1 ").c_str(), "room rs1 127.0.0.1:%u", &port), 1);
    demo_server = "127.0.0.1:" + std::to_string(port);
  }

  // Signs in to a room through the simulator's central address; with json the --json option goes
  // first, before --central.
  child_process run_ctl(const std::string& room, const std::string& password, bool json = true) {
    std::vector<std::string> args{"--central", central, "signin", room};
    if (json) args.insert(args.begin(), "--json");
    return run_with(args, password);
  }
  child_process run_with(std::vector<std::string> args, const std::string& password) {
    // HOLVANE_CTL names the tool's path; without it the plain name is used.
    const char* ctl = std::getenv("HOLVANE_CTL");
    args.insert(args.begin(), ctl ? ctl : "holvane_ctl");
    // The pins go to a settings store of the test's own.
    return child_process(std::move(args), {"HOLVANE_PASSWORD=" + password, "XDG_CONFIG_HOME=" + config.path()});
  }
  // Reads the pins straight from the store under the test's config folder, where XDG_CONFIG_HOME
  // points the tool, so a test can compare what the tool saved.
  std::map<std::string, std::string> stored_pins() {
    platform::RegistryStore store(config.path() + "/holvane");
    return console::CertificatePinStore(store).All();
  }

  // Declared before simulator, so they are destroyed after it: the simulator is killed before its
  // data folder goes.
  net::testing::temp_folder data;
  net::testing::temp_folder config;
  std::string demo_server;  // the room server of "demo"
  std::unique_ptr<child_process> simulator;
  std::string central;
};

TEST_F(HolvaneCtlTest, SignsTheDemoRoomInAndTakesCommands) {
  child_process ctl = run_ctl("demo", "demo-password");
  ASSERT_TRUE(ctl.started());
  ASSERT_TRUE(ctl.wait_for("{\"event\":\"signed_in\",\"room\":\"demo\"}")) << ctl.output();
  ASSERT_TRUE(ctl.wait_for("{\"event\":\"operation\",\"kind\":0,\"text\":\"demo\",\"result\":0")) << ctl.output();
  ASSERT_TRUE(ctl.wait_for("\"event\":\"users\",\"full\":true")) << ctl.output();
  // The complete user list arrives as one line, and the owner's nickname must be on it.
  EXPECT_NE(ctl.first_line_of("\"full\":true").find("\"nickname\":\"Owner-Olga\""), std::string::npos);

  // The status command's effect isn't checked; it only has to leave the session usable for the
  // lines after it.
  ctl.write_line("status back in five");
  ctl.write_line("no-such-command");
  ASSERT_TRUE(ctl.wait_for("unknown command (try help)")) << ctl.output();
  // The unknown word is not echoed back, as it may be a password typed at the wrong prompt.
  EXPECT_EQ(ctl.output().find("no-such-command"), std::string::npos);
  ctl.write_line("quit");
  EXPECT_EQ(ctl.wait_exit(), 0);
  // The password reaches the tool only through its environment and must never show in its output.
  EXPECT_EQ(ctl.output().find("demo-password"), std::string::npos);
}

TEST_F(HolvaneCtlTest, FailedSignInSaysWhyAndExitsNonZero) {
  child_process ctl = run_ctl("demo", "not-the-password");
  // The end reason is printed both as a short key and, in the error text, with an
  // error_stop_reason_ prefix.
  ASSERT_TRUE(ctl.wait_for("\"reason\":\"cs_incorrect_password\"")) << ctl.output();
  EXPECT_NE(ctl.output().find("error_stop_reason_cs_incorrect_password"), std::string::npos);
  // Exit status 1 marks the failed sign-in; input is closed so nothing more is fed to the tool.
  ctl.close_input();
  EXPECT_EQ(ctl.wait_exit(), 1);
}

// One command, what the lines after it must hold, and what the line holding
// the first expected text must not. Each command's outcome is printed before
// the next command is read; change events may still trail it.
struct step {
  // A line written as is to the tool's input.
  std::string command;
  // Texts that must each appear after the command was written; at least one is required, since
  // run_steps reads front().
  std::vector<std::string> expected;
  // Texts that must not appear on the line holding expected.front().
  std::vector<std::string> absent = {};
};

void run_steps(child_process& ctl, const std::vector<step>& steps) {
  for (const step& s : steps) {
    // Output read before the command is skipped, so text from earlier steps can't satisfy this
    // step.
    const std::size_t from = ctl.output().size();
    ctl.write_line(s.command);
    for (const std::string& e : s.expected) {
      // Each text is searched from `from`, not from the previous match, so the order of expected
      // doesn't matter; each may take up to 60 s.
      ASSERT_TRUE(ctl.wait_for(e, 60s, from)) << s.command << "\nwanted: " << e << "\ngot:\n" << ctl.output().substr(from);
    }
    const std::string& out = ctl.output();
    // Only the line with the first expected text is checked against absent, e.g. the error line of
    // "frobnicate now" must not contain "frobnicate".
    const std::size_t at = out.find(s.expected.front(), from);
    const std::size_t start = out.rfind('\n', at) == std::string::npos ? 0 : out.rfind('\n', at) + 1;
    const std::string line = out.substr(start, out.find('\n', at) - start);
    for (const std::string& a : s.absent) EXPECT_EQ(line.find(a), std::string::npos) << s.command << "\nunwanted: " << a;
  }
}

// Every line is one JSON object whose "event" is a known one.
void expect_json_lines(const std::string& output) {
  // The event names the tool may print; any other, or a line without an event, fails.
  static const std::set<std::string> events = {"signed_in", "room_state", "statistics", "users",  "operation",
                                               "finished",  "error",      "certificate", "config", "operators",
                                               "profile",   "applied",    "changed",     "help"};
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    nlohmann::json parsed;
    // The object check comes before value(), which needs an object.
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(line)) << line;
    ASSERT_TRUE(parsed.is_object()) << line;
    // value gives "" for a missing event, which is not in the set.
    EXPECT_TRUE(events.contains(parsed.value("event", ""))) << line;
  }
}

TEST_F(HolvaneCtlTest, SettingsOperatorsProfileAndCredentials) {
  child_process ctl = run_ctl("demo", "demo-password");
  // The complete user list is the last sign-in report waited for before any command is sent.
  ASSERT_TRUE(ctl.wait_for("\"event\":\"users\",\"full\":true")) << ctl.output();
  // The steps share one session and one simulator room, so each sees the changes before it:
  // line_breaks_count becomes 12 and a second set to 12 then has nothing to apply, and the
  // operator list after set-operator holds the new entries.
  run_steps(ctl, {
      // Configuration: every known parameter, a change, a refused value, the re-sign-in flag.
      {"config", {R"("event":"config","values":{"line_breaks_count":"8")", R"("motd":"Be kind. <b>No spam.</b>")",
                  R"("require_agreement":"off"})"}},
      {"set-config line_breaks_count 12 talk_time_limit 5",
       {R"("event":"applied","what":"config","result":0,"key":"","needs_sign_in":false)",
        R"({"name":"line_breaks_count","result":0,"key":""})",
        R"({"name":"talk_time_limit","result":3,"key":"error_op_not_allowed"})"}},
      {"config line_breaks_count talk_time_limit no_such",
       {R"("values":{"line_breaks_count":"12","talk_time_limit":"60"},"missing":["no_such"])"}},
      {"set-config line_breaks_count 12", {R"("command":"set-config","result":20)", "nothing to apply"}},
      {"set-config audio_mode 2 no_such 1",
       {"the room has no parameter no_such", R"("what":"config","result":0,"key":"","needs_sign_in":true)"}},
      {R"(set-config motd "Quote \"q\" and Ærø")", {R"("what":"config","result":0)"}},
      {"config motd", {R"("values":{"motd":"Quote \"q\" and Ærø"})"}},
      // Operators: nicknames are folded to lower case; quotes and non-ASCII survive.
      {"operators", {R"({"nickname":"friend-finn","level":1})", R"({"nickname":"owner-olga","level":4})"}},
      {R"(set-operator 'Say "Hi" Åse' operator+ plain-per 2)",
       {R"("event":"applied","what":"operators","result":0)", R"({"nickname":"say \"hi\" Åse","level":3})"}},
      {"operators", {R"({"nickname":"plain-per","level":2})", R"({"nickname":"say \"hi\" Åse","level":3})"}},
      {R"(remove-operator 'SAY "HI" Åse' plain-per)",
       {R"("what":"operators","result":0,"key":"","set":[],"removed":["plain-per","say \"hi\" Åse"])"}},
      {"operators", {R"({"nickname":"owner-olga","level":4})"}, {"plain-per", "say \\\"hi"}},
      // Profile: items by name or number; a bad flags byte is refused.
      {"profile", {R"("event":"profile","text":"demo","email":"owner@demo.example","homepage":"https://demo.example/",)"
                   R"("location":"NO","comments":"A room of the provider simulator.","flags":160)"}},
      {R"(set-profile homepage "https://x.example/?q=\"1\"" 5 "two  spaces" flags 228)",
       {R"("what":"profile","result":0,"key":"","needs_sign_in":true)", R"({"item":3,"name":"homepage","result":0)",
        R"({"item":5,"name":"comments","result":0)"}},
      {"profile", {R"("homepage":"https://x.example/?q=\"1\"")", R"("comments":"two  spaces","flags":228)"}},
      {"set-profile flags 999", {R"("what":"profile","result":1,"key":"error_op_failed")"}},
      // E-mail and password: answered as operation kind 4, passwords never echoed.
      // The answer comes before the profile change that carries the new address.
      {"change-email demo-password new@demo.example",
       {R"("event":"operation","kind":4,"text":"demo","result":0)",
        R"({"event":"changed","what":"profile","items":[{"item":2,"name":"email","text":"new@demo.example"}]})"}},
      {"profile", {R"("email":"new@demo.example")"}},
      {"change-password not-the-password whatever1",
       {R"("kind":4,"text":"demo","result":24,"key":"error_op_peu_current_password_invalid")"}},
      {"change-password demo-password tiny", {R"("kind":4,"text":"demo","result":25)"}},
      {"change-password demo-password brand-new-secret", {R"("kind":4,"text":"demo","result":0)"}},
      // Garbled lines: an error each, and the session goes on.
      {R"(set-config motd "open)", {R"("event":"error","command":"","text":"unbalanced quotes")"}},
      // Not echoed: it may be a password typed at the wrong prompt.
      {"frobnicate now", {R"x("command":"","text":"unknown command (try help)")x"}, {"frobnicate"}},
      {"set-operator alone", {R"("command":"set-operator","text":"set-operator NICK LEVEL)"}},
      {"set-operator someone boss", {R"("command":"set-operator","text":"LEVEL is 1-4)"}},
      {"set-profile colour red", {R"("command":"set-profile","text":"ITEM is 1-6)"}},
      {"change-password only-one", {R"("command":"change-password","text":"change-password CURRENT NEW")"}},
      {R"(status 'Back "soon" ✓')", {R"("event":"room_state","room":"demo")", R"("status_text":"Back \"soon\" ✓")"}},
  });
  // quit ends the session with status 0.
  ctl.write_line("quit");
  EXPECT_EQ(ctl.wait_exit(), 0);
  // Waits for end of output or 5 s, so output printed after quit is in output_ before the checks.
  ctl.wait_for("never printed", 5s);  // the rest of the output
  // Every line of the session, errors and change events included, must be a JSON event line.
  expect_json_lines(ctl.output());
  // Neither the sign-in password, the new password nor the wrong ones typed in the steps may
  // appear anywhere in the output.
  for (const char* secret : {"demo-password", "brand-new-secret", "not-the-password", "whatever1"}) {
    EXPECT_EQ(ctl.output().find(secret), std::string::npos) << secret;
  }
}

TEST_F(HolvaneCtlTest, TextFormAndASessionTheServerEnds) {
  {
    // Without --json the tool prints the same events as words with key=value fields.
    child_process ctl = run_ctl("demo", "demo-password", false);
    ASSERT_TRUE(ctl.wait_for("operation kind=0 text=\"demo\" result=0")) << ctl.output();
    run_steps(ctl, {
        {"config line_breaks_count motd", {"config line_breaks_count=\"8\" motd=\"Be kind. <b>No spam.</b>\"\n"}},
        {"operators", {"operators \"friend-finn\"=1 \"helper-bot\"=3 \"operator-oda\"=2 \"owner-olga\"=4\n"}},
        {"set-operator Boss owner",
         {R"(applied what="operators" result=0 key="" set=[{"nickname":"boss","level":4}] removed=[])"}},
    });
    // Closing input ends the session the same way quit does, with status 0.
    ctl.close_input();  // the end of input quits
    EXPECT_EQ(ctl.wait_exit(), 0);
  }
  // The server ends this room's session 10 s after its sign-in; the tool
  // stops by itself although its input stays open.
  child_process ctl = run_ctl("kicked", "kicked-password", false);
  ASSERT_TRUE(ctl.wait_for("signed_in room=\"kicked\"")) << ctl.output();
  // Up to 60 s for the server's end of the session, which comes 10 s after sign-in.
  ASSERT_TRUE(ctl.wait_for("finished session_event=2 reason=\"af_kicked_by_server\"", 60s)) << ctl.output();
  // The test expects status 3 for a session the server ended, unlike 0 after quit and 1 after a
  // failed sign-in.
  EXPECT_EQ(ctl.wait_exit_within(60s), 3);
}

std::string read_file(const std::string& path) {
  // Reads the file whole in binary, so the NUL separators of /proc/<pid>/environ survive; a
  // missing file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Upper-cases a hex string so a stored pin can be compared with the fingerprint as the tool
// reports it.
std::string upper(std::string hex) {
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// The console's pin store: the first certificate is kept, a different one is
// refused with both fingerprints shown until --accept-new-certificate, and
// every report comes before the sign-in.
TEST_F(HolvaneCtlTest, KeepsCertificatePinsInTheConsolesStore) {
  // Filled from the first sign-in's report and checked against the store and the later reports.
  std::string fingerprint;
  {
    child_process ctl = run_ctl("demo", "demo-password");
    ASSERT_TRUE(ctl.wait_for("\"event\":\"signed_in\"")) << ctl.output();
    const std::string line = ctl.first_line_of("\"event\":\"certificate\"");
    // first_line_of returns "" when there is no certificate report; "{}" is parsed then, so the
    // value() checks fail on defaults instead of parse throwing.
    const auto report = nlohmann::json::parse(line.empty() ? "{}" : line);
    EXPECT_EQ(report.value("state", ""), "pinned") << ctl.output();
    EXPECT_EQ(report.value("address", ""), demo_server);
    fingerprint = report.value("fingerprint", "");
    // The certificate report must come before the sign-in line.
    EXPECT_LT(ctl.output().find(line), ctl.output().find("\"event\":\"signed_in\""));
    ctl.write_line("quit");
    EXPECT_EQ(ctl.wait_exit(), 0);
  }
  // The fingerprint is 64 characters, the same length as old_pin below.
  ASSERT_EQ(fingerprint.size(), 64u);
  // The pin is stored under the room server's address; the test upper-cases it before comparing it
  // with the reported fingerprint.
  ASSERT_EQ(upper(stored_pins()[demo_server]), fingerprint);

  // As if the server's certificate had changed since: another pin stored.
  const std::string old_pin(64, 'a');
  {
    // The pin is saved straight into the store under the test's config folder, where the next run
    // of the tool reads it.
    platform::RegistryStore store(config.path() + "/holvane");
    ASSERT_TRUE(console::CertificatePinStore(store).Save(demo_server, old_pin));
  }
  {
    // A different stored pin without --accept-new-certificate: the tool refuses and exits 1.
    child_process ctl = run_ctl("demo", "demo-password", false);
    ctl.close_input();
    EXPECT_EQ(ctl.wait_exit(), 1);
    ctl.wait_for("never printed", 5s);
    // The text report shows the new fingerprint and the pinned one upper-cased.
    EXPECT_NE(ctl.output().find("certificate state=\"changed\" address=\"" + demo_server + "\" fingerprint=\"" +
                                fingerprint + "\" pinned=\"" + upper(old_pin) + "\"\n"),
              std::string::npos)
        << ctl.output();
    EXPECT_NE(ctl.output().find("reason=\"ssl_certificate_changed\""), std::string::npos) << ctl.output();
    EXPECT_EQ(ctl.output().find("signed_in"), std::string::npos) << ctl.output();
  }
  // A refused certificate leaves the stored pin untouched.
  EXPECT_EQ(stored_pins()[demo_server], old_pin);

  {
    // With --accept-new-certificate the change is still reported, then accepted, and the sign-in
    // is tried again instead of ending.
    child_process ctl = run_with({"--json", "--accept-new-certificate", "--central", central, "signin", "demo"},
                                 "demo-password");
    ASSERT_TRUE(ctl.wait_for("\"event\":\"signed_in\"")) << ctl.output();
    const std::string& out = ctl.output();
    const std::size_t changed = out.find(R"({"event":"certificate","state":"changed")");
    const std::size_t accepted = out.find(R"({"event":"certificate","state":"accepted","address":")" + demo_server +
                                          R"(","fingerprint":")" + fingerprint + R"("})");
    EXPECT_NE(changed, std::string::npos) << out;
    EXPECT_NE(accepted, std::string::npos) << out;
    // The order is changed, then accepted, then signed in.
    EXPECT_LT(changed, accepted);
    EXPECT_LT(accepted, out.find("\"event\":\"signed_in\""));
    EXPECT_EQ(out.find("ssl_certificate_changed"), std::string::npos) << out;  // not an end: tried again
    ctl.write_line("quit");
    EXPECT_EQ(ctl.wait_exit(), 0);
    expect_json_lines(out);
  }
  // The accepted fingerprint has replaced old_pin.
  EXPECT_EQ(upper(stored_pins()[demo_server]), fingerprint);

  // Trusted from now on: no report at all.
  child_process ctl = run_ctl("demo", "demo-password");
  ASSERT_TRUE(ctl.wait_for("\"event\":\"signed_in\"")) << ctl.output();
  ctl.write_line("quit");
  EXPECT_EQ(ctl.wait_exit(), 0);
  // With a matching pin no certificate line is printed at all.
  EXPECT_EQ(ctl.output().find("certificate"), std::string::npos) << ctl.output();
}

// The password leaves the environment once read, and neither the tool nor
// the simulator (which holds the scenario's passwords) can leave a core file.
TEST_F(HolvaneCtlTest, PasswordsStayOutOfTheEnvironmentAndCoreFiles) {
  child_process ctl = run_ctl("demo", "demo-password");
  ASSERT_TRUE(ctl.wait_for("\"event\":\"signed_in\"")) << ctl.output();
  // The tool's process information under /proc is read while it is signed in.
  const std::string proc = "/proc/" + std::to_string(ctl.pid());
  const std::string environment = read_file(proc + "/environ");
  EXPECT_EQ(environment.find("demo-password"), std::string::npos);
  // The kernel shows the environment as it was laid out at start: the entry
  // stays, its value is overwritten.
  const std::size_t entry = environment.find("HOLVANE_PASSWORD=");
  ASSERT_NE(entry, std::string::npos);
  // "HOLVANE_PASSWORD=" is 17 characters, so entry + 17 is the value's first byte, which must be
  // zero.
  EXPECT_EQ(environment[entry + 17], '\0');
  // Finds the "Max core file size" line of a /proc limits file and requires both its soft and hard
  // columns to be "0"; a missing line counts as false.
  const auto no_core = [](const std::string& limits) {
    std::istringstream lines(limits);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("Max core file size", 0) == 0) {
        // 18 is the length of "Max core file size"; the first two fields after it are the soft and
        // hard limits.
        std::istringstream fields(line.substr(18));
        std::string soft, hard;
        fields >> soft >> hard;
        return soft == "0" && hard == "0";
      }
    }
    return false;
  };
  EXPECT_TRUE(no_core(read_file(proc + "/limits"))) << read_file(proc + "/limits");
  // The simulator is checked the same way, since it holds the scenario's passwords.
  EXPECT_TRUE(no_core(read_file("/proc/" + std::to_string(simulator->pid()) + "/limits")));
  ctl.write_line("quit");
  EXPECT_EQ(ctl.wait_exit(), 0);
}

TEST_F(HolvaneCtlTest, RegistersRoomsAndSaysWhyNot) {
  // Each case is a command line to follow --json --central, the password for the environment, the
  // expected exit status and a text expected on standard output.
  const struct {
    std::vector<std::string> args;
    std::string password;
    int status;
    std::string expected;  // on standard output
  } cases[] = {
      {{"register", "fresh-room", "--email", "owner@fresh.example", "--type", "deaf", "--video", "super"},
       "fresh-secret",
       0,
       R"({"event":"operation","kind":5,"text":"fresh-room","result":0,"key":""})"},
      {{"register", "demo", "--email", "owner@demo.example"},
       "taken-secret",
       1,
       R"("kind":5,"text":"demo","result":22,"key":"error_op_cs_nickname_already_used")"},
      {{"register", "half-answer", "--email", "owner@half.example"},
       "half-secret",
       1,
       R"("event":"error","command":"register","result":23,"key":"error_op_cs_unknown_error")"},
      {{"register", "fresh-two", "--email", "owner@fresh.example"}, "tiny", 1, "6 to 19 characters"},
      {{"register", "fresh-three"}, "fresh-secret", 2, ""},
      {{"signin"}, "fresh-secret", 2, ""},
  };
  // The cases run one after another against the same simulator.
  for (const auto& c : cases) {
    std::vector<std::string> args{"--json", "--central", central};
    args.insert(args.end(), c.args.begin(), c.args.end());
    child_process ctl = run_with(args, c.password);
    // Input is closed at once, so each run ends after its single command.
    ctl.close_input();
    // Only the first word and the count of words go into the message.
    EXPECT_EQ(ctl.wait_exit(), c.status) << c.args[0] << " " << c.args.size();
    ctl.wait_for("never printed", 5s);
    // An empty expected text is found at offset 0 of any output, so the status-2 cases check only
    // the status.
    EXPECT_NE(ctl.output().find(c.expected), std::string::npos) << ctl.output();
    // The password must not appear even when it is refused, as "tiny" is.
    EXPECT_EQ(ctl.output().find(c.password), std::string::npos) << ctl.output();
    // Whatever the status, each line on standard output must be a JSON event line.
    expect_json_lines(ctl.output());
  }
}

}  // namespace
