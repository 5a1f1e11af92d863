/*
 * Tests RegistryStore, which keeps a RegistryTree in a "registry" file under the settings folder.
 * Read returns the stored tree, or an empty one when no file exists. A damaged or odd file is
 * moved aside under a "registry.damaged-" name, and one notice goes to the callback. Update hands
 * the tree to a function and writes only when that function returns true. A write needs the
 * store's ".lock" file, sets user-only modes and removes leftover "registry.tmp-" files. A writer
 * killed at any moment must leave a whole generation behind.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/paths.h"
#include "platform/registry_format.h"
#include "platform/tests/support/test_home.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::FileExists;
using testing::ListFolder;
using testing::ReadFile;
using testing::TestHome;
using testing::WriteFile;

// The mask keeps the permission, setuid, setgid and sticky bits, so the result compares directly
// with 0700 or 0600. A failing stat is reported and gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The lambda returns SetValue's success, and Update takes that result as whether to keep the
// change, so a refused value writes nothing.
bool SetRoomName(RegistryStore& store, const std::string& room, const std::string& name) {
  return store.Update([&](RegistryTree& tree) {
    return tree.CreateKey("Software\\BrindellInc\\Holvane\\Rooms\\" + room)->SetValue("name", RegistryValue::String(name));
  });
}

TEST(RegistryStoreTest, FirstWriteMakesUserOnlyFolderAndFile) {
  TestHome home;
  RegistryStore store(SettingsFolder());
  EXPECT_EQ(store.path(), home.config() + "/holvane/registry");
  EXPECT_EQ(store.Read(), RegistryTree{});
  EXPECT_FALSE(FileExists(home.config() + "/holvane")) << "reading must not create anything";

  umask(0);  // the store's modes must not depend on the caller's umask
  ASSERT_TRUE(SetRoomName(store, "R1", "alice"));
  // umask is process-wide, so it is set back before the checks.
  umask(022);
  EXPECT_EQ(ModeOf(home.config() + "/holvane"), 0700u);
  EXPECT_EQ(ModeOf(store.path()), 0600u);

  // A second store on the same folder reads what the first one wrote.
  RegistryStore other(SettingsFolder());
  EXPECT_EQ(other.Read().FindKey("Software\\BrindellInc\\Holvane\\Rooms\\R1")->FindValue("name")->data, "alice");
}

TEST(RegistryStoreTest, DeclinedChangeWritesNothing) {
  TestHome home;
  RegistryStore store(SettingsFolder());
  ASSERT_TRUE(SetRoomName(store, "R1", "alice"));
  std::string before = ReadFile(store.path());
  // The function empties the tree but returns false, so the file must keep its bytes.
  EXPECT_FALSE(store.Update([](RegistryTree& tree) {
    tree.DeleteKey("Software");
    return false;
  }));
  EXPECT_EQ(ReadFile(store.path()), before);
}

TEST(RegistryStoreTest, DamagedStoreIsKeptAsideAndDefaultsApply) {
  const std::string valid = SerializeRegistry(RegistryTree{});
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"garbage", "not a store at all\n"},
      {"truncated", valid.substr(0, valid.size() - 3)},
      {"binary noise", std::string("\0\x01\x02\xFF", 4)},
      {"too large", std::string(kMaxRegistryFileSize + 1, 'x')},
  };
  for (const Case& c : cases) {
    TestHome home;
    std::vector<std::string> notices;
    RegistryStore store(SettingsFolder(), [&](const std::string& notice) { notices.push_back(notice); });
    // Reading does not create the folder, so it is made here before the damaged file is placed.
    MakeFolders(SettingsFolder(), 0700);
    WriteFile(store.path(), c.content);

    EXPECT_EQ(store.Read(), RegistryTree{}) << c.what;
    // Exactly one notice is sent for each damaged file, and it says where the file was kept.
    ASSERT_EQ(notices.size(), 1u) << c.what;
    EXPECT_NE(notices[0].find("kept as"), std::string::npos) << notices[0];
    std::vector<std::string> aside;
    for (const std::string& name : ListFolder(SettingsFolder())) {
      if (name.starts_with("registry.damaged-")) aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u) << c.what;
    EXPECT_EQ(ReadFile(SettingsFolder() + "/" + aside[0]), c.content) << "the damaged store must survive unchanged";

    // The next write starts from defaults and is read back without complaint.
    ASSERT_TRUE(SetRoomName(store, "R1", "bob")) << c.what;
    EXPECT_NE(store.Read().FindKey("Software\\BrindellInc\\Holvane\\Rooms\\R1"), nullptr);
    // The rewrite and the reread add no notice, because the damaged file is already out of the
    // way.
    EXPECT_EQ(notices.size(), 1u) << c.what;
  }
}

// lstat does not follow links, so a link to a regular file does not count.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// lstat also sees dangling links, which stat would report as missing.
bool IsThere(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Builds the tree expected after a single SetRoomName on an empty store.
RegistryTree TreeWithRoom(const std::string& room, const std::string& name) {
  RegistryTree tree;
  tree.CreateKey("Software\\BrindellInc\\Holvane\\Rooms\\" + room)->SetValue("name", RegistryValue::String(name));
  return tree;
}

// Whatever stands at the store's path instead of a regular file is moved
// aside unread: no wait on a FIFO, no settings taken through a link, and a
// link's target is never touched.
TEST(RegistryStoreTest, OddThingsAtTheStorePathAreSetAsideUnread) {
  const std::string linked = SerializeRegistry(TreeWithRoom("R9", "through a link"));
  for (testing::Oddity oddity : testing::kOddities) {
    SCOPED_TRACE(testing::Describe(oddity));
    if (oddity == testing::Oddity::kUnreadable && !testing::ModesBindUs()) continue;
    TestHome home;
    std::vector<std::string> notices;
    RegistryStore store(SettingsFolder(), [&](const std::string& notice) { notices.push_back(notice); });
    ASSERT_TRUE(SetRoomName(store, "R1", "alice"));
    // The real store is replaced by the oddity. A link points at a file holding the R9 tree, so
    // any settings read through the link would show up.
    testing::MakeOddity(store.path(), oddity, linked);

    // Neither R1 nor R9 comes back, and the oddity no longer stands at the path.
    EXPECT_EQ(store.Read(), RegistryTree{});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("kept as"), std::string::npos) << notices[0];
    EXPECT_FALSE(IsThere(store.path()));

    // The next write starts from empty, so only R2 remains, now in a regular file at the path
    // itself.
    ASSERT_TRUE(SetRoomName(store, "R2", "bob"));
    EXPECT_TRUE(IsRegularFile(store.path()));
    EXPECT_EQ(store.Read(), TreeWithRoom("R2", "bob"));
    if (oddity == testing::Oddity::kSymlink) {
      // The link's target keeps its R9 content byte for byte.
      EXPECT_EQ(ReadFile(testing::OddityTarget(store.path())), linked);
    }
    if (oddity == testing::Oddity::kDanglingSymlink) {
      // The write must not have created the dangling link's target.
      EXPECT_FALSE(IsThere(testing::OddityTarget(store.path())));
    }
  }
}

// Without a lock of its own the store is not changed (another process may be
// writing), but it is still read; the lock is never taken through a link.
TEST(RegistryStoreTest, OddThingsAtTheLockPathStopWritesNotReads) {
  for (testing::Oddity oddity : {testing::Oddity::kFifo, testing::Oddity::kSymlink, testing::Oddity::kDanglingSymlink,
                                 testing::Oddity::kFolder}) {
    SCOPED_TRACE(testing::Describe(oddity));
    TestHome home;
    std::vector<std::string> notices;
    RegistryStore store(SettingsFolder(), [&](const std::string& notice) { notices.push_back(notice); });
    ASSERT_TRUE(SetRoomName(store, "R1", "alice"));
    const std::string lock = store.path() + ".lock";
    testing::MakeOddity(lock, oddity);

    // The write is refused with one notice, and the existing store is left as it was and still
    // reads back.
    EXPECT_FALSE(SetRoomName(store, "R2", "bob"));
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(store.Read(), TreeWithRoom("R1", "alice"));
    if (oddity == testing::Oddity::kSymlink) {
      // The link's target keeps its content, so the lock was not opened through it.
      EXPECT_EQ(ReadFile(testing::OddityTarget(lock)), "target");
    }
    if (oddity == testing::Oddity::kDanglingSymlink) {
      EXPECT_FALSE(IsThere(testing::OddityTarget(lock)));
    }
  }
}

// Out of descriptors the store cannot be read, which says nothing about its
// content: it is neither moved aside nor overwritten.
TEST(RegistryStoreTest, RunningOutOfDescriptorsLeavesTheStoreAlone) {
  TestHome home;
  std::vector<std::string> notices;
  RegistryStore store(SettingsFolder(), [&](const std::string& notice) { notices.push_back(notice); });
  ASSERT_TRUE(SetRoomName(store, "R1", "alice"));
  const std::string before = ReadFile(store.path());
  {
    testing::DescriptorsExhausted busy;
    // The read's result is ignored. What matters is what it does to the folder, which is checked
    // after the scope ends and descriptors are free again.
    store.Read();
    EXPECT_FALSE(SetRoomName(store, "R2", "bob"));
  }
  // Two entries remain, so nothing was moved aside and no temporary file was left.
  EXPECT_EQ(ListFolder(SettingsFolder()).size(), 2u) << "only the store and its lock";
  EXPECT_EQ(ReadFile(store.path()), before);
  EXPECT_EQ(store.Read(), TreeWithRoom("R1", "alice"));
  // Notices may appear, but none may say that the store was kept aside.
  for (const std::string& notice : notices) EXPECT_EQ(notice.find("kept as"), std::string::npos) << notice;
}

TEST(RegistryStoreTest, AnExistingWideSettingsFolderIsMadeUserOnly) {
  TestHome home;
  ASSERT_TRUE(MakeFolders(SettingsFolder(), 0755));
  // chmod sets exactly 0755, whatever the umask or MakeFolders left, so the check shows that the
  // store tightened the folder.
  chmod(SettingsFolder().c_str(), 0755);
  RegistryStore store(SettingsFolder());
  ASSERT_TRUE(SetRoomName(store, "R1", "alice"));
  EXPECT_EQ(ModeOf(SettingsFolder()), 0700u);
}

TEST(RegistryStoreTest, LeftoverTemporaryFilesAreRemoved) {
  TestHome home;
  RegistryStore store(SettingsFolder());
  ASSERT_TRUE(SetRoomName(store, "R1", "alice"));
  // AbC123 has the length of the store's own temporary suffix, while "keep" does not. Only the
  // first is removed, on Read.
  WriteFile(store.path() + ".tmp-AbC123", "half a store");
  WriteFile(store.path() + ".tmp-keep", "not ours: wrong length");
  EXPECT_NE(store.Read().FindKey("Software\\BrindellInc\\Holvane\\Rooms\\R1"), nullptr);
  EXPECT_FALSE(FileExists(store.path() + ".tmp-AbC123"));
  EXPECT_TRUE(FileExists(store.path() + ".tmp-keep"));
}

// A writer killed at random moments must always leave a complete store: the
// generation it finished last or the one before, never a mix or a damaged file.
TEST(RegistryStoreTest, WriterKilledAtRandomMomentsNeverDamagesTheStore) {
  TestHome home;
  // The fixed seed makes the kill moments the same on every run.
  std::mt19937 random(20261213u);
  std::uint32_t last_generation = 0;
  for (int run = 0; run < 60; ++run) {
    int out = -1;
    // The helper is started as a child, and its "ready" line is awaited so that the kill lands
    // after the writer is running.
    pid_t child = testing::StartChild({HOLVANE_PLATFORM_HELPER, "store-writer", SettingsFolder()}, &out);
    ASSERT_GT(child, 0);
    std::string line;
    ASSERT_TRUE(testing::ReadLine(out, line, 20s)) << "run " << run;
    ASSERT_EQ(line, "ready");
    // The delay only picks the moment of the kill, anywhere in the write cycle.
    std::uniform_int_distribution<int> delay_us(0, 30000);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    // SIGKILL gives the writer no chance to clean up, so what it left is what a crash leaves.
    kill(child, SIGKILL);
    int status = testing::WaitChild(child, 20s);
    close(out);
    ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run;

    std::vector<std::string> notices;
    // A fresh store reads the result, and any notice would mean the file was found damaged.
    RegistryStore store(SettingsFolder(), [&](const std::string& notice) { notices.push_back(notice); });
    RegistryTree tree = store.Read();
    ASSERT_TRUE(notices.empty()) << "run " << run << ": " << notices[0];
    for (const std::string& name : ListFolder(SettingsFolder())) {
      EXPECT_FALSE(name.starts_with("registry.tmp-")) << "run " << run << ": a killed write's leftover stayed";
    }
    const RegistryKey* rooms = tree.FindKey("Software\\BrindellInc\\Holvane\\Rooms");
    ASSERT_NE(rooms, nullptr) << "run " << run;
    // Each generation is expected to hold 50 rooms with 200-byte names, so a partial write would
    // show as missing rooms, short names or mixed generations.
    ASSERT_EQ(rooms->subkeys().size(), 50u) << "run " << run;
    std::optional<std::uint32_t> generation;
    for (const auto& [name, room] : rooms->subkeys()) {
      const RegistryValue* value = room.FindValue("generation");
      ASSERT_NE(value, nullptr);
      if (!generation) generation = value->AsDword();
      ASSERT_EQ(value->AsDword(), generation) << "run " << run << ": rooms from different writes";
      ASSERT_EQ(room.FindValue("name")->data.size(), 200u);
    }
    // Every run must find a full generation, the first run included.
    ASSERT_TRUE(generation && *generation >= 1);
    last_generation = *generation;
    // The next writer starts again at generation 1 on top of this store.
  }
  EXPECT_GE(last_generation, 1u);
}

}  // namespace
}  // namespace platform
