// holvane_gui as a process on Qt's offscreen platform, in a private home:
// it starts and keeps running, a second start hands over and exits with 0,
// and SIGTERM shuts it down in full with exit code 0; --help and --version
// answer without starting it.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tests/support/test_home.h"

namespace {

using namespace std::chrono_literals;
using platform::testing::ReadLine;
using platform::testing::StartChild;
using platform::testing::TestHome;
using platform::testing::WaitChild;

class HolvaneGuiTest : public ::testing::Test {
 protected:
  HolvaneGuiTest() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HOLVANE_DEV_STARTUP", "report", 1);
    // Only this test's folder is searched for stale copies, so the program
    // never stops someone else's console on a shared machine.
    setenv("HOLVANE_DEV_STALE_COPIES_BELOW", (home_.root() + "/nothing-here").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no keyring: the scrambled fallback
  }

  TestHome home_;
};

bool ExitedWithZero(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

TEST_F(HolvaneGuiTest, RunsUntilSigtermAndASecondStartHandsOver) {
  int out = -1;
  const pid_t first = StartChild({HOLVANE_GUI}, &out);
  ASSERT_GT(first, 0);
  std::string line;
  ASSERT_TRUE(ReadLine(out, line, 120s)) << "the message loop never ran";
  EXPECT_EQ(line.rfind("running ", 0), 0u) << line;

  // The second start finds the first, asks it to show its windows, exits 0.
  unsetenv("HOLVANE_DEV_STARTUP");
  const pid_t second = StartChild({HOLVANE_GUI});
  ASSERT_GT(second, 0);
  EXPECT_TRUE(ExitedWithZero(WaitChild(second, 120s)));
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first one keeps running";

  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_TRUE(ExitedWithZero(WaitChild(first, 120s)));
  close(out);

  // The run made its installation value in the private settings folder.
  EXPECT_TRUE(platform::testing::FileExists(home_.config() + "/holvane/installation"));
}

TEST_F(HolvaneGuiTest, QuitsOnItsOwnWithTheStartupAid) {
  setenv("HOLVANE_DEV_STARTUP", "quit", 1);
  int out = -1;
  const pid_t child = StartChild({HOLVANE_GUI}, &out);
  ASSERT_GT(child, 0);
  std::string line;
  EXPECT_TRUE(ReadLine(out, line, 120s));
  EXPECT_TRUE(ExitedWithZero(WaitChild(child, 120s)));
  close(out);
}

// --help and --version answer and exit: no display needed, no console
// claimed, no settings made.
TEST_F(HolvaneGuiTest, HelpAndVersionAnswerWithoutStartingTheConsole) {
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("DISPLAY");
  const struct {
    const char* argument;
    const char* first_line_starts;
  } cases[] = {
      {"--version", "holvane_gui "},
      {"--help", "usage: holvane_gui"},
      {"-h", "usage: holvane_gui"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    int out = -1;
    const pid_t child = StartChild({HOLVANE_GUI, c.argument}, &out);
    ASSERT_GT(child, 0);
    std::string line;
    EXPECT_TRUE(ReadLine(out, line, 120s));
    EXPECT_EQ(line.rfind(c.first_line_starts, 0), 0u) << line;
    EXPECT_TRUE(ExitedWithZero(WaitChild(child, 120s)));
    close(out);
  }
  EXPECT_FALSE(platform::testing::FileExists(home_.config() + "/holvane/installation"));
}

}  // namespace
