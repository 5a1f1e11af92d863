#include "console/shell/instance_guard.h"

#include "console/shell/stale_copies.h"
#include "platform/paths.h"

namespace console::shell {

StartDecision ClaimConsole(const std::string& folder, const std::string& stale_copies_below) {
  auto instance = std::make_unique<platform::SingleInstance>(folder);
  if (instance->role() == platform::SingleInstance::Role::kSecond) {
    // A second console never shows an error; the running one comes forward.
    instance->AskToShow();
    return {};
  }
  StopStaleCopies(platform::ExecutablePath(), kConsoleExecutableName, stale_copies_below);
  return StartDecision{std::move(instance)};
}

}  // namespace console::shell
