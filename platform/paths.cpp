/*
 * Finds the program's folders from environment variables and /proc, and creates folders on disk.
 * AbsoluteEnv feeds XdgFolder, which ConfigHome and DataHome use, and the settings and data
 * folders append their own names to those, so an empty result at any step stays empty.
 * MakePrivateFolder builds on MakeFolders, then checks the owner and the mode.
 */
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  // Unset and relative values both give empty, so callers cannot tell the two apart.
  if (value == nullptr || value[0] != '/') return {};
  // Trailing slashes are dropped, but a lone "/" is kept: "/home/a//" gives "/home/a", "/" stays
  // "/".
  std::string path(value);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string XdgFolder(const char* variable, const char* below_home) {
  std::string path = AbsoluteEnv(variable);
  if (!path.empty()) return path;
  std::string home = AbsoluteEnv("HOME");
  if (home.empty()) return {};
  // Without this, HOME=/ would give "//.config"; with it the result is "/.config".
  if (home == "/") home.clear();
  return home + below_home;
}

}  // namespace

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }
std::string DataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }
std::string RuntimeDir() { return AbsoluteEnv("XDG_RUNTIME_DIR"); }

std::string SettingsFolder() {
  std::string home = ConfigHome();
  return home.empty() ? std::string{} : home + "/holvane";
}

std::string AppDataFolder() {
  std::string home = DataHome();
  return home.empty() ? std::string{} : home + "/Holvane/";
}

std::string ExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // A length that fills the whole buffer may be cut off, so it counts as failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  struct stat info {};
  // An existing non-folder at `path` fails here without creating anything.
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  std::size_t slash = path.find_last_of('/');
  // Parents are made first, leaf last; slash > 0 keeps "/a" from recursing into an empty path.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode)) return false;
  // EEXIST covers a folder made by someone else between the stat and the mkdir; the second stat
  // confirms it is a folder.
  if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST) {
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  return false;
}

bool MakePrivateFolder(const std::string& path) {
  if (!MakeFolders(path, 0700)) return false;
  struct stat info {};
  // Ownership is compared with the effective user id, so a folder owned by anyone else is refused
  // rather than changed.
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  // A folder made earlier by hand, by another program or under a wide umask.
  if ((info.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace platform
