#pragma once
// For processes that hold passwords (the console, holvane_ctl, the provider
// simulator): no core file may carry them off, and other processes of the
// same user may not read this one's memory.

namespace platform {

// Any thread, early in main. Sets the core file limit to 0 (soft and hard)
// and marks the process not dumpable, which also keeps the user's other
// processes from attaching to it or reading /proc/<pid>/mem and environ.
// True when both took effect. The program's own crash reports
// (crash_handler.h) are not affected.
bool DisableCoreDumps();

}  // namespace platform
