#pragma once
// Run-on-startup as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/holvane.desktop, whose Exec starts the given
// executable. The entry's presence is the switch.

#include <string>

namespace platform {

// Any thread. "$XDG_CONFIG_HOME/autostart/holvane.desktop"; empty when no
// config home is known.
std::string AutostartEntryPath();

// True when the entry exists, whatever it holds.
bool IsAutostartEnabled();

// On: writes the entry (atomically) with Exec set to the quoted `executable`.
// Off: removes it. False when nothing could be done, or when the path holds
// control characters that an Exec line cannot carry.
bool SetAutostartEnabled(bool on, const std::string& executable);

// The Exec value for one program path without arguments: the path in double
// quotes, '"', '`', '$' and '\' escaped inside them, '%' doubled (field codes),
// and then the backslashes of the whole value doubled, as string values of
// desktop entries require. Empty for a path with control characters.
std::string DesktopExecValue(const std::string& executable);

}  // namespace platform
