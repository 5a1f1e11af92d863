#include "console/shell/stale_copies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "console/shell/instance_guard.h"
#include "platform/tests/support/test_home.h"

namespace console::shell {
namespace {

using namespace std::chrono_literals;
using platform::testing::TestHome;

TEST(StaleCopiesTest, OnlyTheExactNameInAnotherFolderIsStale) {
  struct Case {
    const char* executable;
    bool stale;
  } cases[] = {
      {"/opt/old/holvane_gui", true},
      {"/home/u/.local/bin/holvane_gui", true},
      {"/usr/bin/holvane_gui", false},           // our own path
      {"/opt/old/holvane_gui_old", false},       // the name only contains ours
      {"/opt/old/my_holvane_gui", false},
      {"/opt/old/HOLVANE_GUI", false},           // file names are case-sensitive here
      {"/opt/holvane_gui/other", false},         // a folder of that name does not count
      {"holvane_gui", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStaleCopy(c.executable, "/usr/bin/holvane_gui", "holvane_gui"), c.stale) << c.executable;
}

// Real processes: copies of a helper program run as holvane_gui from several
// folders; one of them runs the clean-up.
TEST(StaleCopiesTest, CopyInAnotherFolderIsStoppedAndNeverTheRunningOne) {
  TestHome home;
  namespace fs = std::filesystem;
  const std::string current = home.root() + "/current/holvane_gui";
  const std::string old = home.root() + "/old/holvane_gui";
  const std::string longer = home.root() + "/old/holvane_gui_beta";
  for (const std::string& path : {current, old, longer}) {
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(HOLVANE_CONSOLE_HELPER, path);
    fs::permissions(path, fs::perms::owner_all);
  }

  struct Running {
    pid_t pid;
    int out;
  };
  auto start = [](const std::string& path) {
    Running child{-1, -1};
    child.pid = platform::testing::StartChild({path, "sleep"}, &child.out);
    std::string line;
    EXPECT_TRUE(platform::testing::ReadLine(child.out, line, 30s));
    EXPECT_EQ(line, "ready");
    return child;
  };
  Running same_path = start(current);  // the same executable as the cleaner: kept
  Running stale = start(old);
  Running other_name = start(longer);

  int out = -1;
  pid_t cleaner = platform::testing::StartChild({current, "cleanup", home.root() + "/"}, &out);
  std::vector<std::string> lines;
  std::string line;
  while (platform::testing::ReadLine(out, line, 30s)) lines.push_back(line);
  close(out);
  int status = platform::testing::WaitChild(cleaner, 30s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the cleaner never stops itself";
  EXPECT_EQ(lines, (std::vector<std::string>{std::to_string(stale.pid), "done"}));

  status = platform::testing::WaitChild(stale.pid, 30s);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  for (Running* kept : {&same_path, &other_name}) {
    EXPECT_EQ(waitpid(kept->pid, &status, WNOHANG), 0) << "still running";
    kill(kept->pid, SIGKILL);
    platform::testing::WaitChild(kept->pid, 30s);
  }
  for (Running* child : {&same_path, &stale, &other_name}) close(child->out);
}

// Between the listing and the stop a stale copy may end and its id go to an
// unrelated process, which must survive.
TEST(StaleCopiesTest, AnIdReusedSinceTheListingIsNotStopped) {
  TestHome home;
  int out = -1;
  pid_t unrelated = platform::testing::StartChild({HOLVANE_CONSOLE_HELPER, "sleep"}, &out);
  ASSERT_GT(unrelated, 0);
  std::string line;
  ASSERT_TRUE(platform::testing::ReadLine(out, line, 30s));
  const std::vector<platform::ProcessEntry> listed = {{unrelated, home.root() + "/old/holvane_gui"}};
  EXPECT_TRUE(StopListedCopies(listed, home.root() + "/current/holvane_gui", "holvane_gui", home.root() + "/").empty());
  int status = 0;
  EXPECT_EQ(waitpid(unrelated, &status, WNOHANG), 0) << "still running";
  kill(unrelated, SIGKILL);
  platform::testing::WaitChild(unrelated, 30s);
  close(out);
}

// The first-instance branch stops stale copies of the whole user, which a
// test on a shared machine must not do; the processes test above covers it.
TEST(ClaimConsoleTest, SecondConsoleAsksTheRunningOneAndStepsBack) {
  TestHome home;
  platform::SingleInstance running(home.runtime());
  ASSERT_EQ(running.role(), platform::SingleInstance::Role::kFirst);
  std::atomic<int> asked{0};
  ASSERT_TRUE(running.Listen([&] { ++asked; }));
  StartDecision decision = ClaimConsole(home.runtime());
  EXPECT_EQ(decision.instance, nullptr);
  EXPECT_EQ(asked.load(), 1);
}

TEST(StaleCopiesTest, UnknownOwnPathStopsNothing) { EXPECT_TRUE(StopStaleCopies("").empty()); }

}  // namespace
}  // namespace console::shell
