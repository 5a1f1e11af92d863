// A child process for the console tests, copied under the name holvane_gui
// into several folders. Roles:
//   sleep     says "ready" and waits to be killed
//   cleanup <folder>  stops stale copies of holvane_gui below <folder> (its
//                     own path excepted), prints each stopped pid, then "done"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "console/shell/stale_copies.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  std::string role = argc > 1 ? argv[1] : "";
  if (role == "sleep") {
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pause();
  }
  if (role == "cleanup" && argc == 3) {
    std::string own = platform::ExecutablePath();
    for (pid_t pid : console::shell::StopStaleCopies(own, console::shell::kConsoleExecutableName, argv[2])) {
      std::printf("%d\n", static_cast<int>(pid));
    }
    std::printf("done\n");
    return 0;
  }
  std::fprintf(stderr, "usage: console_test_helper sleep|cleanup <folder>\n");
  return 64;
}
