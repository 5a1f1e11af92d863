// A child process for the platform tests. Roles:
//   store-writer <folder>   rewrites the store in a loop (each generation
//                           complete); says "ready" after the first write
//   instance <folder>       takes part in the single-instance race
//   crash <folder> <how>    installs the crash handler and dies (segv, abort)

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/crash_handler.h"
#include "platform/registry_store.h"
#include "platform/single_instance.h"

namespace {

void Say(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
}

int StoreWriter(const std::string& folder) {
  platform::RegistryStore store(folder);
  for (std::uint32_t generation = 1;; ++generation) {
    bool written = store.Update([generation](platform::RegistryTree& tree) {
      tree.DeleteKey("Software\\BrindellInc\\Holvane\\Rooms");
      for (int room = 0; room < 50; ++room) {
        auto* key = tree.CreateKey("Software\\BrindellInc\\Holvane\\Rooms\\room" + std::to_string(room));
        key->SetValue("generation", platform::RegistryValue::Dword(generation));
        key->SetValue("name", platform::RegistryValue::String(std::string(200, static_cast<char>('a' + generation % 26))));
      }
      return true;
    });
    if (!written) return 1;
    if (generation == 1) Say("ready");
  }
}

int Instance(const std::string& folder) {
  platform::SingleInstance instance(folder);
  if (instance.role() == platform::SingleInstance::Role::kSecond) {
    Say(instance.AskToShow() ? "handed-over" : "no-answer");
    return 0;
  }
  std::mutex lock;
  std::condition_variable shown;
  bool asked = false;
  if (!instance.Listen([&] {
        std::lock_guard guard(lock);
        asked = true;
        shown.notify_one();
      })) {
    Say("listen-failed");
    return 1;
  }
  Say("first");
  std::unique_lock guard(lock);
  bool got = shown.wait_for(guard, std::chrono::seconds(20), [&] { return asked; });
  Say(got ? "shown" : "not-asked");
  return 0;
}

int Crash(const std::string& folder, const std::string& how) {
  if (!platform::InstallCrashHandler(folder, "1.2.3-test")) return 2;
  if (how == "abort") std::abort();
  if (how == "removed") {
    platform::RemoveCrashHandler();
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
  }
  // A real fault (not raise()): a write to a page that allows no access.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return 3;
  *static_cast<volatile int*>(page) = 1;
  return 4;
}

}  // namespace

int main(int argc, char** argv) {
  std::string role = argc > 1 ? argv[1] : "";
  if (role == "store-writer" && argc == 3) return StoreWriter(argv[2]);
  if (role == "instance" && argc == 3) return Instance(argv[2]);
  if (role == "crash" && argc == 4) return Crash(argv[2], argv[3]);
  std::fprintf(stderr, "usage: platform_test_helper store-writer|instance|crash ...\n");
  return 64;
}
