/*
 * Switches run-on-startup by writing or removing a desktop entry under the config home, with an
 * Exec value built by DesktopExecValue.
 */
#include "platform/autostart.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/paths.h"

namespace platform {

std::string AutostartEntryPath() {
  std::string home = ConfigHome();
  return home.empty() ? std::string{} : home + "/autostart/holvane.desktop";
}

bool IsAutostartEnabled() {
  std::string path = AutostartEntryPath();
  struct stat info {};
  return !path.empty() && lstat(path.c_str(), &info) == 0;
}

// Two passes: quote and escape, then double every backslash. The path /a$b becomes "/a\$b" after
// the first pass and "/a\\$b" after the second.
std::string DesktopExecValue(const std::string& executable) {
  std::string quoted = "\"";
  for (char c : executable) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return {};
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

bool SetAutostartEnabled(bool on, const std::string& executable) {
  std::string path = AutostartEntryPath();
  if (path.empty()) return false;
  // Removing an entry that is already gone counts as success.
  if (!on) return unlink(path.c_str()) == 0 || errno == ENOENT;
  std::string exec = DesktopExecValue(executable);
  // An empty path still quotes to "", so it is refused here rather than by the Exec check.
  if (exec.empty() || executable.empty()) return false;
  if (!MakeFolders(path.substr(0, path.rfind('/')), 0700)) return false;
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Holvane\n"
      "Comment=Remote console for hosted video-chat rooms\n"
      "Exec=" + exec + "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return WriteFileAtomically(path, entry, 0644) == 0;
}

}  // namespace platform
