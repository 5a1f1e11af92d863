// Core dumps off for processes that hold passwords: checked in a child, so
// the test process keeps its own settings (the sanitizers' leak check needs
// a dumpable process).

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process_hardening.h"

namespace {

TEST(ProcessHardeningTest, NoCoreFileAndNotDumpable) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes say which part failed.
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) _exit(10);  // the starting point is dumpable
    if (!platform::DisableCoreDumps()) _exit(11);
    rlimit limit{};
    if (getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_cur != 0 || limit.rlim_max != 0) _exit(12);
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) _exit(13);
    // The hard limit is down too: the process cannot raise it again.
    const rlimit again{RLIM_INFINITY, RLIM_INFINITY};
    if (geteuid() != 0 && setrlimit(RLIMIT_CORE, &again) == 0) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
