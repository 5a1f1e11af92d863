// holvane_dev_room: a development aid, never installed. Remembers a room in
// the console's settings of this environment ($XDG_CONFIG_HOME/holvane) as
// the console itself would after a sign-in with "save password" on and
// "sign me in automatically" off, so that a private profile (scripts/run)
// opens with the room's form filled in.
//
//   HOLVANE_PASSWORD=... holvane_dev_room NICKNAME
//
// A room already remembered under that nickname keeps its id (and window
// place); only its credentials are written again. The password is kept in
// its scrambled form, never in a keyring: a throw-away profile must not
// leave items in the desktop's keyring.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "console/installation_value.h"
#include "console/password_vault.h"
#include "console/room_record.h"
#include "console/settings_store.h"
#include "platform/paths.h"
#include "platform/registry_store.h"
#include "skin/utf8.h"

namespace {

// Nicknames are compared as the provider does: ASCII letters fold.
bool SameNickname(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: HOLVANE_PASSWORD=PASSWORD holvane_dev_room NICKNAME\n");
    return 64;
  }
  const char* password = std::getenv("HOLVANE_PASSWORD");
  if (password == nullptr || password[0] == '\0') {
    std::fprintf(stderr, "holvane_dev_room: HOLVANE_PASSWORD is not set\n");
    return 64;
  }
  const std::string folder = platform::SettingsFolder();
  if (folder.empty() || !platform::MakePrivateFolder(folder)) {
    std::fprintf(stderr, "holvane_dev_room: no settings folder (set XDG_CONFIG_HOME or HOME)\n");
    return 1;
  }
  console::SettingsStore settings(std::make_unique<platform::RegistryStore>(folder), console::MakeNoVault());
  // The console scrambles with the same value: made here when it is the
  // profile's first use, read by the console later.
  std::string error;
  const auto installation = console::LoadOrCreateInstallationValue(folder, error);
  if (!installation) {
    std::fprintf(stderr, "holvane_dev_room: no installation value: %s\n", error.c_str());
    return 1;
  }
  settings.SetKeyWords(*installation);
  // The scrambled form is what this tool asks for: no notice about it.
  settings.SetLog([](std::string_view) {});

  const std::string nickname = argv[1];
  std::wstring id;
  for (const console::RoomRecord& record : settings.LoadRoomRecords()) {
    if (SameNickname(skin::WideToUtf8(record.name), nickname)) {
      id = record.id;
      break;
    }
  }
  if (id.empty()) id = console::NewRoomId();
  console::SignInData data;
  data.nickname = nickname;
  data.password = password;
  data.save_pass = true;
  data.auto_signin = false;
  settings.SaveRoomCredentials(id, data, console::CredentialsWrite::kEverything);

  // Read back: the store writes atomically but reports no failure itself.
  console::RoomRecord check;
  check.id = id;
  settings.ReadRoomRecord(check);
  if (skin::WideToUtf8(check.name) != nickname || skin::WideToUtf8(check.password) != data.password ||
      !check.save_pass || check.auto_signin) {
    std::fprintf(stderr, "holvane_dev_room: the room could not be saved in %s\n", folder.c_str());
    return 1;
  }
  std::printf("%s\n", skin::WideToUtf8(id).c_str());
  return 0;
}
