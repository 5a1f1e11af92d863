// Paths, the autostart entry and link opening: the services that only touch
// the environment, files and child processes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/autostart.h"
#include "platform/open_link.h"
#include "platform/paths.h"
#include "platform/tests/support/test_home.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::FileExists;
using testing::ReadFile;
using testing::TestHome;
using testing::WriteFile;

// The first checks expect the folders that TestHome provides. AppDataFolder ends with a slash, and
// SettingsFolder does not.
TEST(PathsTest, XdgVariablesWinAndRelativeOnesAreIgnored) {
  TestHome home;
  EXPECT_EQ(SettingsFolder(), home.config() + "/holvane");
  EXPECT_EQ(AppDataFolder(), home.data() + "/Holvane/");
  EXPECT_EQ(RuntimeDir(), home.runtime());

  // A relative or empty XDG value falls back to the default under HOME, here root/home. With no
  // runtime dir the result is empty.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  setenv("XDG_DATA_HOME", "", 1);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(ConfigHome(), home.root() + "/home/.config");
  EXPECT_EQ(AppDataFolder(), home.root() + "/home/.local/share/Holvane/");
  EXPECT_EQ(RuntimeDir(), "");

  // readlink adds no terminator, so its returned length builds the string that ExecutablePath must
  // match.
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  ASSERT_GT(length, 0);
  EXPECT_EQ(ExecutablePath(), std::string(self, static_cast<std::size_t>(length)));
  EXPECT_EQ(ExecutableFolder(), std::filesystem::path(ExecutablePath()).parent_path().string());
}

TEST(AutostartTest, ExecValueQuotesThePathForDesktopEntries) {
  // Each path must come out wrapped in double quotes, with % doubled. A path containing a newline
  // cannot be written as an Exec value and gives an empty string.
  struct Case {
    std::string path;
    std::string exec;
  } cases[] = {
      {"/opt/holvane/holvane_gui", "\"/opt/holvane/holvane_gui\""},
      {"/home/a b/holvane_gui", "\"/home/a b/holvane_gui\""},
      // Inside quotes '"', '`', '$' and '\' get a backslash; then every
      // backslash of the value is doubled for the string escape.
      {"/x/\"q\"/$HOME/`id`/back\\slash", "\"/x/\\\\\"q\\\\\"/\\\\$HOME/\\\\`id\\\\`/back\\\\\\\\slash\""},
      {"/x/100%/y", "\"/x/100%%/y\""},
      {"/x/new\nline", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExecValue(c.path), c.exec) << c.path;
}

TEST(AutostartTest, TogglingTwiceLeavesEverythingAsItWas) {
  TestHome home;
  const std::string entry = home.config() + "/autostart/holvane.desktop";
  EXPECT_EQ(AutostartEntryPath(), entry);
  EXPECT_FALSE(IsAutostartEnabled());

  // A path with a space must go in quoted on the Exec line.
  ASSERT_TRUE(SetAutostartEnabled(true, "/opt/Holvane Console/holvane_gui"));
  EXPECT_TRUE(IsAutostartEnabled());
  std::string text = ReadFile(entry);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"/opt/Holvane Console/holvane_gui\"\n"), std::string::npos) << text;

  ASSERT_TRUE(SetAutostartEnabled(false, ""));
  EXPECT_FALSE(IsAutostartEnabled());
  EXPECT_FALSE(FileExists(entry));
  EXPECT_TRUE(SetAutostartEnabled(false, "")) << "switching off twice is not an error";

  // Any file there counts as on, as any value type did.
  std::filesystem::create_directories(home.config() + "/autostart");
  WriteFile(entry, "");
  EXPECT_TRUE(IsAutostartEnabled());
  // Enabling with a newline in the path fails even though a file is already there.
  EXPECT_FALSE(SetAutostartEnabled(true, "/x/new\nline"));
}

// A fake xdg-open on PATH records each argument on a line of its own.
class OpenLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = home_.root() + "/bin";
    record_ = home_.root() + "/opened";
    std::filesystem::create_directories(bin_);
    // The fake opener writes to a .part file and renames it, so the record only appears once it is
    // complete.
    WriteFile(bin_ + "/xdg-open",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record_ + ".part\"\n"
              "/bin/mv \"" + record_ + ".part\" \"" + record_ + "\"\n");
    chmod((bin_ + "/xdg-open").c_str(), 0700);
    const char* path = std::getenv("PATH");
    // An unset PATH is remembered as empty and restored that way.
    old_path_ = path != nullptr ? path : "";
    // PATH holds only the fake's folder, so no other opener can be found.
    setenv("PATH", bin_.c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  // The opener runs detached: wait for its record with a deadline.
  std::string WaitForRecord() {
    auto until = std::chrono::steady_clock::now() + 20s;
    while (!FileExists(record_) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    std::string text = ReadFile(record_);
    // The record is removed so the next target waits for its own record.
    std::filesystem::remove(record_);
    return text;
  }

  TestHome home_;
  std::string bin_;
  std::string record_;
  std::string old_path_;
};

TEST_F(OpenLinkTest, TargetReachesTheOpenerAsOneUntouchedArgument) {
  // Targets with spaces, shell metacharacters and quotes must each reach the opener as exactly one
  // argument, unchanged.
  const char* targets[] = {
      "https://example.invalid/help?a=1&b=2",
      "mailto:owner@example.invalid?subject=a b",
      "https://example.invalid/$(touch pwned);`id`|\"x\" 'y'",
      "tellavo:join:Room Name",
  };
  for (const char* target : targets) {
    ASSERT_TRUE(OpenLinkWithDesktop(target)) << target;
    EXPECT_EQ(WaitForRecord(), std::string(target) + "\n");
  }
  // No file named pwned appears, so nothing in the targets was run by a shell.
  EXPECT_FALSE(FileExists("pwned"));
}

TEST_F(OpenLinkTest, RefusedTargetsAndMissingOpener) {
  // These are refused: an empty target, one starting with a dash that could be read as an option,
  // one with a newline, and one of 8193 bytes.
  for (std::string target : {std::string(), std::string("--help"), std::string("http://a/\nb"),
                             std::string(8193, 'a')}) {
    EXPECT_FALSE(OpenLinkWithDesktop(target)) << target.substr(0, 20);
  }
  // With PATH pointing at a missing folder there is no opener to run, so the call reports failure.
  setenv("PATH", (home_.root() + "/nowhere").c_str(), 1);
  EXPECT_FALSE(OpenLinkWithDesktop("https://example.invalid/"));
}

}  // namespace
}  // namespace platform
