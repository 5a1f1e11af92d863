// holvane_dev_room as scripts/run uses it, in a private home: the room it
// remembers reads back through the console's settings store as the console
// reads it (scrambled with the profile's installation value, password kept,
// no automatic sign-in), a second run rewrites the same record, and misuse
// writes nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "console/installation_value.h"
#include "console/password_vault.h"
#include "console/settings_store.h"
#include "platform/registry_store.h"
#include "platform/tests/support/test_home.h"

namespace {

using namespace std::chrono_literals;
using platform::testing::FileExists;
using platform::testing::ReadLine;
using platform::testing::StartChild;
using platform::testing::TestHome;
using platform::testing::WaitChild;

struct DevRoomRun {
  int status = -1;
  std::string line;  // the first line printed: the room's id
};

DevRoomRun DevRoom(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{HOLVANE_DEV_ROOM};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int out = -1;
  DevRoomRun run;
  const pid_t child = StartChild(argv, &out);
  if (child <= 0) return run;
  ReadLine(out, run.line, 60s);
  run.status = WaitChild(child, 60s);
  close(out);
  return run;
}

bool ExitedWith(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

class DevRoomTest : public ::testing::Test {
 protected:
  DevRoomTest() { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
  ~DevRoomTest() override { unsetenv("HOLVANE_PASSWORD"); }

  std::string Folder() const { return home_.config() + "/holvane"; }

  // The console's own view of the profile.
  std::vector<console::RoomRecord> Rooms() {
    console::SettingsStore settings(std::make_unique<platform::RegistryStore>(Folder()), console::MakeNoVault());
    std::string error;
    const auto installation = console::LoadOrCreateInstallationValue(Folder(), error);
    EXPECT_TRUE(installation.has_value()) << error;
    if (installation) settings.SetKeyWords(*installation);
    return settings.LoadRoomRecords();
  }

  TestHome home_;
};

TEST_F(DevRoomTest, RemembersTheRoomAsTheConsoleReadsIt) {
  setenv("HOLVANE_PASSWORD", "demo-password", 1);
  const DevRoomRun first = DevRoom({"demo"});
  ASSERT_TRUE(ExitedWith(first.status, 0));
  std::vector<console::RoomRecord> rooms = Rooms();
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].id, std::wstring(first.line.begin(), first.line.end()));
  EXPECT_EQ(rooms[0].name, L"demo");
  EXPECT_EQ(rooms[0].password, L"demo-password");
  EXPECT_TRUE(rooms[0].save_pass);
  EXPECT_FALSE(rooms[0].auto_signin);
  // Scrambled in the file: the password is not there in clear.
  EXPECT_EQ(platform::testing::ReadFile(Folder() + "/registry").find("demo-password"), std::string::npos);

  // Again, with the console's later changes to the record: the same record
  // gets the demo's credentials back, its place stays, no second room.
  {
    console::SettingsStore settings(std::make_unique<platform::RegistryStore>(Folder()), console::MakeNoVault());
    settings.SaveRoomCredentials(rooms[0].id, console::SignInData{"DEMO", "", false, false},
                                 console::CredentialsWrite::kEverything);
    settings.SaveRoomPlacement(rooms[0].id, platform::Rect{10, 20, 400, 640}, true);
  }
  setenv("HOLVANE_PASSWORD", "another-password", 1);
  const DevRoomRun second = DevRoom({"demo"});
  ASSERT_TRUE(ExitedWith(second.status, 0));
  EXPECT_EQ(second.line, first.line);
  rooms = Rooms();
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].name, L"demo");
  EXPECT_EQ(rooms[0].password, L"another-password");
  EXPECT_TRUE(rooms[0].save_pass);
  EXPECT_FALSE(rooms[0].auto_signin);
  EXPECT_EQ(rooms[0].position.right, 400);

  // Another nickname is another room; the first is left as it is.
  const DevRoomRun other = DevRoom({"big"});
  ASSERT_TRUE(ExitedWith(other.status, 0));
  EXPECT_NE(other.line, first.line);
  rooms = Rooms();
  ASSERT_EQ(rooms.size(), 2u);
  for (const auto& room : rooms) {
    EXPECT_EQ(room.name, room.id == std::wstring(first.line.begin(), first.line.end()) ? L"demo" : L"big");
  }
}

TEST_F(DevRoomTest, MisuseWritesNothing) {
  const struct {
    const char* what;
    const char* password;  // null: unset
    std::vector<std::string> arguments;
  } cases[] = {
      {"no nickname", "p", {}},
      {"two nicknames", "p", {"demo", "big"}},
      {"an option", "p", {"--help"}},
      {"an empty nickname", "p", {""}},
      {"no password", nullptr, {"demo"}},
      {"an empty password", "", {"demo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.password != nullptr) {
      setenv("HOLVANE_PASSWORD", c.password, 1);
    } else {
      unsetenv("HOLVANE_PASSWORD");
    }
    EXPECT_TRUE(ExitedWith(DevRoom(c.arguments).status, 64));
    EXPECT_FALSE(FileExists(Folder() + "/registry"));
    EXPECT_FALSE(FileExists(Folder() + "/installation"));
  }
}

}  // namespace
