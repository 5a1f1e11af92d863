// Saved passwords against a real Secret Service: the test starts itself again
// inside a private session bus (dbus-run-session) with a fresh, unlocked
// GNOME Keyring, so the user's own keyring is never touched. Without those
// programs only the fallback is tested, and the run says so.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "console/password_vault.h"
#include "console/settings_store.h"
#include "platform/paths.h"
#include "platform/tests/support/test_home.h"

namespace console {
namespace {

using namespace std::chrono_literals;
using platform::testing::TestHome;

// Marks the copy started again inside the private session; only the exact value "1" counts.
bool Inside() {
  const char* inner = std::getenv("HOLVANE_KEYRING_INNER");
  return inner != nullptr && std::string(inner) == "1";
}

// Checks execute permission, so a file that is present but not executable counts as missing.
bool HaveProgram(const char* path) { return access(path, X_OK) == 0; }

// The fixed key words make the scrambled fallback match between separate store objects opened in
// one test, which the fallback test relies on when it reads back through a new store.
std::unique_ptr<SettingsStore> OpenSettings(std::unique_ptr<IPasswordVault> vault) {
  auto settings = std::make_unique<SettingsStore>(
      std::make_unique<platform::RegistryStore>(platform::SettingsFolder()), std::move(vault));
  settings->SetKeyWords({1, 2, 3, 4});
  return settings;
}

TEST(KeyringTest, RealSecretServiceInAPrivateSession) {
  if (!Inside()) {
    if (!HaveProgram("/usr/bin/dbus-run-session") || !HaveProgram("/usr/bin/gnome-keyring-daemon")) {
      GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing: only the fallback is tested";
    }
    TestHome home;  // the keyring's files go into the private home
    // Set before the child starts so the child inherits it, and unset just after so this process
    // and later tests do not take themselves to be inside.
    setenv("HOLVANE_KEYRING_INNER", "1", 1);
    int out = -1;
    // The password is piped to --unlock, and && runs the test only when the daemon started. $0 is
    // the executable path passed after the script, and the filter runs only this test.
    pid_t child = platform::testing::StartChild(
        {"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c",
         "printf 'holvane-test' | /usr/bin/gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 && "
         "exec \"$0\" --gtest_filter=KeyringTest.RealSecretServiceInAPrivateSession",
         platform::ExecutablePath()},
        &out);
    unsetenv("HOLVANE_KEYRING_INNER");
    ASSERT_GT(child, 0);
    std::string output;
    std::string line;
    while (platform::testing::ReadLine(out, line, 120s)) output += line + "\n";
    close(out);
    int status = platform::testing::WaitChild(child, 60s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    // A skipped inner run still exits with 0, so passing and not skipping are both checked.
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
    return;
  }

  // Inside the private session.
  TestHome home;
  std::unique_ptr<IPasswordVault> vault = MakeSecretServiceVault();
  ASSERT_TRUE(vault->IsAvailable());
  EXPECT_EQ(vault->Lookup("ROOM-A"), std::nullopt);
  // A non-ASCII UTF-8 password with a space.
  ASSERT_TRUE(vault->Store("ROOM-A", "p\xC3\xA4ss word"));
  ASSERT_TRUE(vault->Store("ROOM-B", "other"));
  EXPECT_EQ(vault->Lookup("ROOM-A"), "p\xC3\xA4ss word");
  ASSERT_TRUE(vault->Store("ROOM-A", "changed"));
  EXPECT_EQ(vault->Lookup("ROOM-A"), "changed");
  EXPECT_TRUE(vault->Erase("ROOM-A"));
  EXPECT_EQ(vault->Lookup("ROOM-A"), std::nullopt);
  EXPECT_EQ(vault->Lookup("ROOM-B"), "other");

  auto settings = OpenSettings(MakeSecretServiceVault());
  ASSERT_TRUE(settings->HasKeyring());
  settings->SaveRoomCredentials(L"R1", {"alice", "keyring secret", true, true}, CredentialsWrite::kEverything);
  std::string file = platform::testing::ReadFile(platform::SettingsFolder() + "/registry");
  // The first "password" entry in the file must be the empty string.
  EXPECT_EQ(file.find("\"password\" \"\""), file.find("\"password\"")) << "the file holds an empty password\n" << file;
  // Read through a new store and vault, so the password can only come from the keyring.
  std::vector<RoomRecord> rooms = OpenSettings(MakeSecretServiceVault())->LoadRoomRecords();
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].password, L"keyring secret");
  settings->DeleteRoomRecord(L"R1");
  EXPECT_EQ(MakeSecretServiceVault()->Lookup("R1"), std::nullopt);
}

TEST(KeyringTest, WithoutASessionBusTheScrambledFormIsUsed) {
  if (Inside()) GTEST_SKIP() << "needs a process without a session bus";
  TestHome home;
  // The value is copied, since unsetenv may invalidate the pointer getenv returned.
  const char* old_bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string saved = old_bus != nullptr ? old_bus : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  auto settings = OpenSettings(MakeSecretServiceVault());
  EXPECT_FALSE(settings->HasKeyring());
  settings->SaveRoomCredentials(L"R1", {"alice", "fallback secret", true, true}, CredentialsWrite::kEverything);
  // Restored before the checks that follow.
  if (old_bus != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  std::string file = platform::testing::ReadFile(platform::SettingsFolder() + "/registry");
  EXPECT_EQ(file.find("fallback secret"), std::string::npos);
  // The scrambled form is stored as a binary value.
  EXPECT_NE(file.find("binary \"password\""), std::string::npos) << file;
  // A store without a keyring still reads it, from the file alone, using the same key words.
  EXPECT_EQ(OpenSettings(MakeNoVault())->LoadRoomRecords().at(0).password, L"fallback secret");
}

}  // namespace
}  // namespace console
