#pragma once
// The first steps of the entry point: become the one console of the user or
// hand over to the running one, then stop stale copies from other folders.

#include <memory>

#include "platform/single_instance.h"

namespace console::shell {

struct StartDecision {
  // Null when another console runs: it was asked to show its room windows
  // (whether it answered or not) and this process should exit with 0.
  std::unique_ptr<platform::SingleInstance> instance;
};

// Takes the single-instance lock in `folder` (normally
// platform::SingleInstance::DefaultFolder()); as the first instance, stops
// stale copies of the console before returning. A non-empty
// `stale_copies_below` limits that clean-up to copies inside the folder
// (tests and development runs on a shared machine).
StartDecision ClaimConsole(const std::string& folder, const std::string& stale_copies_below = {});

}  // namespace console::shell
