/*
 * Starts the test helper in its crash role in a private home, then waits for the child. It checks
 * that the child ended by the expected signal and left exactly one report. The report must have
 * the right name, mode 0600, version, signal line and a backtrace. With the handler removed,
 * nothing may be written.
 */
#include "platform/crash_handler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/tests/support/test_home.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::TestHome;

TEST(CrashHandlerTest, FatalSignalsLeaveAReportAndStillEndTheProcess) {
  struct Case {
    const char* how;
    int signal;
    const char* name;
  } cases[] = {{"segv", SIGSEGV, "SIGSEGV"}, {"abort", SIGABRT, "SIGABRT"}};
  for (const Case& c : cases) {
    TestHome home;
    std::string folder = home.data() + "/Holvane/crash";
    pid_t child = testing::StartChild({HOLVANE_PLATFORM_HELPER, "crash", folder, c.how});
    int status = testing::WaitChild(child, 60s);
    // The handler must let the process die by the signal rather than exit normally.
    ASSERT_TRUE(WIFSIGNALED(status)) << c.how << " status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);

    std::vector<std::string> reports = testing::ListFolder(folder);
    ASSERT_EQ(reports.size(), 1u) << c.how;
    // The file name ends with the child's pid, as returned by StartChild.
    EXPECT_TRUE(reports[0].starts_with("crash-") && reports[0].ends_with("-" + std::to_string(child) + ".txt"))
        << reports[0];
    std::string path = folder + "/" + reports[0];
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string report = testing::ReadFile(path);
    // The helper passes "1.2.3-test" to InstallCrashHandler.
    EXPECT_NE(report.find("version: 1.2.3-test\n"), std::string::npos) << report;
    EXPECT_NE(report.find("signal: " + std::to_string(c.signal) + " (" + c.name + ")\n"), std::string::npos) << report;
    std::size_t trace = report.find("backtrace:\n");
    ASSERT_NE(trace, std::string::npos) << report;
    // The search starts at "backtrace:", so the program name must appear among the frames.
    EXPECT_NE(report.find("platform_test_helper", trace), std::string::npos) << "frames name the program\n" << report;
  }
}

TEST(CrashHandlerTest, RemovedHandlerWritesNothing) {
  TestHome home;
  std::string folder = home.data() + "/Holvane/crash";
  // This role removes the handler and resets SIGABRT to its default before aborting.
  pid_t child = testing::StartChild({HOLVANE_PLATFORM_HELPER, "crash", folder, "removed"});
  int status = testing::WaitChild(child, 60s);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_TRUE(testing::ListFolder(folder).empty());
}

}  // namespace
}  // namespace platform
