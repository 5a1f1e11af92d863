#pragma once
// The program's own crash handler. While installed, a fatal signal (SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE, SIGILL) writes a report to
// <folder>/crash-<unix time>-<pid>.txt holding the version, the signal and a
// backtrace, then lets the signal end the process as it would have. The
// report is written with async-signal-safe calls only; nothing is sent
// anywhere.

#include <string>

namespace platform {

// GUI thread, at engine start. `folder` is normally AppDataFolder() +
// "crash"; it is created here, because the handler cannot create it later.
// False (and nothing installed) when the folder cannot be made or a handler
// is installed already.
bool InstallCrashHandler(const std::string& folder, const std::string& version);

// Restores the signal dispositions found at installation.
void RemoveCrashHandler();

}  // namespace platform
