// A child process for the console tests, copied under the name holvane_gui
// into several folders. Roles:
//   sleep     says "ready" and waits to be killed
//   cleanup   stops stale copies of holvane_gui (its own path excepted) and
//             prints each stopped pid, then "done"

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
  if (role == "cleanup") {
    for (pid_t pid : console::shell::StopStaleCopies(platform::ExecutablePath())) std::printf("%d\n", static_cast<int>(pid));
    std::printf("done\n");
    return 0;
  }
  std::fprintf(stderr, "usage: console_test_helper sleep|cleanup\n");
  return 64;
}
