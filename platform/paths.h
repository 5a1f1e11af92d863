#pragma once
// Where the program finds itself and keeps its files. Folders follow the XDG
// base directory rules; relative XDG values are ignored, as the rules say.

#include <string>
#include <sys/types.h>

namespace platform {

// Any thread. "$XDG_CONFIG_HOME" or "$HOME/.config", without a trailing '/';
// empty when neither is known.
std::string ConfigHome();
// "$XDG_DATA_HOME" or "$HOME/.local/share"; empty when neither is known.
std::string DataHome();
// "$XDG_RUNTIME_DIR" when it is set and absolute; empty otherwise.
std::string RuntimeDir();

// The program's own settings folder: ConfigHome() + "/holvane".
std::string SettingsFolder();
// The application-data folder with a trailing '/': DataHome() + "/Holvane/".
// Empty when no data home is known.
std::string AppDataFolder();

// Full path of the running executable (/proc/self/exe); empty on failure.
std::string ExecutablePath();
// Its folder, without a trailing '/'.
std::string ExecutableFolder();

// Creates `path` and its missing parents; the folders it creates get `mode`.
// True when the folder exists afterwards.
bool MakeFolders(const std::string& path, mode_t mode);

// A folder of the program's own: made as MakeFolders(path, 0700) does, and
// brought to 0700 when it already exists with a wider mode. False when it is
// not a folder of this user afterwards.
bool MakePrivateFolder(const std::string& path);

}  // namespace platform
