/*
 * Tests the settings store against a real registry file inside a temporary home, covering room
 * records, credentials with and without a keyring, the scrambled fallback, placement, message
 * flags, autostart, certificate pins, room ids and the installation value. The fixture opens a
 * SettingsStore over the settings folder with fixed key words and an injected vault. Its raw
 * helpers open a second RegistryStore on the same folder, both to plant values of chosen types and
 * to check exactly what was written. FakeVault stands in for the keyring, so a test can flip it
 * between taking, refusing or being absent.
 */
#include "console/settings_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>

#include "console/installation_value.h"
#include "console/password_scramble.h"
#include "console/room_record.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "platform/tests/support/test_home.h"

namespace console {
namespace {

using platform::RegistryTree;
using platform::RegistryType;
using platform::RegistryValue;
using platform::testing::ReadFile;
using platform::testing::TestHome;

// A keyring in memory; `refuse` makes storing fail as a locked keyring would.
class FakeVault : public IPasswordVault {
 public:
  bool IsAvailable() override { return available; }
  bool Store(const std::string& id, const std::string& password) override {
    if (!available || refuse) return false;
    items[id] = password;
    return true;
  }
  // Unavailability is checked at lookup time rather than by clearing items, so a keyring that
  // comes back still holds what it had.
  std::optional<std::string> Lookup(const std::string& id) override {
    auto it = items.find(id);
    if (!available || it == items.end()) return std::nullopt;
    return it->second;
  }
  // Returns true only when an item was really removed, so erasing an unknown id reports false.
  bool Erase(const std::string& id) override { return available && items.erase(id) > 0; }

  bool available = true;
  bool refuse = false;
  std::map<std::string, std::string> items;
};

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Starts with no vault, so every test that does not call Open uses the scrambled fallback for
  // saved passwords.
  SettingsStoreTest() { Open(MakeNoVault()); }

  // Replaces the store under test; the key words are set again each time, so scrambled values
  // written through an earlier store object still read back.
  void Open(std::unique_ptr<IPasswordVault> vault) {
    settings_ = std::make_unique<SettingsStore>(std::make_unique<platform::RegistryStore>(platform::SettingsFolder()),
                                                std::move(vault));
    settings_->SetKeyWords({0x44332211u, 0x88776655u, 0xCCBBAA99u, 0x0u});
  }
  // Writes raw values the way another program (or an older version) might.
  void SetRaw(const std::string& id, const std::string& name, RegistryValue value) {
    platform::RegistryStore store(platform::SettingsFolder());
    store.Update([&](RegistryTree& tree) { return tree.CreateKey(RoomKey(id))->SetValue(name, std::move(value)); });
  }
  // Rereads the whole file into raw_ on each call; the returned pointer points into raw_ and is
  // only valid until the next Raw call.
  const RegistryValue* Raw(const std::string& id, const std::string& name) {
    raw_ = platform::RegistryStore(platform::SettingsFolder()).Read();
    const platform::RegistryKey* key = raw_.FindKey(RoomKey(id));
    return key ? key->FindValue(name) : nullptr;
  }
  // The id must be set before ReadRoomRecord, which fills the other fields for that id.
  RoomRecord Read(const std::wstring& id) {
    RoomRecord record;
    record.id = id;
    settings_->ReadRoomRecord(record);
    return record;
  }
  static std::string RoomKey(const std::string& id) { return std::string(kRoomsKey) + "\\" + id; }

  // Declared before settings_, so the store is destroyed before the temporary home it writes into.
  TestHome home_;
  std::unique_ptr<SettingsStore> settings_;
  RegistryTree raw_;
};

// A room key holding only an unrelated value still yields a room, with empty texts, every flag
// true and a zero rectangle.
TEST_F(SettingsStoreTest, RoomKeyWithoutValuesGivesTheDefaults) {
  SetRaw("R1", "unrelated", RegistryValue::String("x"));
  std::vector<RoomRecord> rooms = settings_->LoadRoomRecords();
  ASSERT_EQ(rooms.size(), 1u);
  const RoomRecord& room = rooms[0];
  EXPECT_EQ(room.id, L"R1");
  EXPECT_EQ(room.name, L"");
  EXPECT_EQ(room.password, L"");
  EXPECT_TRUE(room.save_pass && room.auto_signin && room.visible && room.keep_running_on_exit);
  EXPECT_EQ(room.position, (platform::Rect{0, 0, 0, 0}));
}

TEST_F(SettingsStoreTest, MissingStoreOrRoomsKeyGivesNoRooms) {
  EXPECT_TRUE(settings_->LoadRoomRecords().empty());
  // This writes a root value, so the file exists but has no rooms key, and the load must still
  // give no rooms.
  settings_->SetExitMessageOff();
  EXPECT_TRUE(settings_->LoadRoomRecords().empty());
}

TEST_F(SettingsStoreTest, ValuesOfTheWrongTypeReadAsTheDefault) {
  struct Case {
    const char* value;
    RegistryValue stored;
  } cases[] = {
      {"save_pass", RegistryValue::Dword(0)},                        // a flag must be REG_BINARY
      {"auto_signin", RegistryValue::String("0")},
      {"visible", RegistryValue::Binary(std::string("\0\0", 2))},  // one byte was asked for
      {"keep_running_on_exit", RegistryValue::Binary("")},
      {"position_left", RegistryValue::Binary("\x05\0\0\0")},
      {"position_top", RegistryValue::String("5")},
      {"name", RegistryValue::Binary("alice")},
      {"password", RegistryValue::Dword(1)},
  };
  // All wrong values are planted first so that one read sees every one of them together.
  for (const Case& c : cases) SetRaw("R1", c.value, c.stored);
  RoomRecord room = Read(L"R1");
  EXPECT_TRUE(room.save_pass && room.auto_signin && room.visible && room.keep_running_on_exit);
  EXPECT_EQ(room.position, (platform::Rect{0, 0, 0, 0}));
  EXPECT_EQ(room.name, L"");
  EXPECT_EQ(room.password, L"");

  // The same values with the right types are read.
  SetRaw("R1", "save_pass", RegistryValue::Binary(std::string(1, '\0')));
  // Any single nonzero byte reads as true, not only 1.
  SetRaw("R1", "visible", RegistryValue::Binary(std::string(1, '\x7F')));
  // Positions are stored as DWORDs and read as signed: 0xFFFFFFFB gives -5.
  SetRaw("R1", "position_left", RegistryValue::Dword(0xFFFFFFFBu));
  room = Read(L"R1");
  EXPECT_FALSE(room.save_pass);
  EXPECT_TRUE(room.visible);
  EXPECT_EQ(room.position.left, -5);
}

// The name is written only by kEverything, and an unsaved or empty password is stored as an empty
// string. In the first two cases only save_pass differs, yet auto_signin is stored false when the
// password is not saved, although true was passed.
TEST_F(SettingsStoreTest, CredentialWritesFollowTheSavePasswordChoice) {
  struct Case {
    const char* what;
    SignInData data;
    CredentialsWrite write;
    const char* name;           // expected "name" value, or null when not written
    bool password_is_empty_sz;  // else scrambled REG_BINARY
    bool auto_signin;
  } cases[] = {
      {"sign-in, saved", {"alice", "secret", true, true}, CredentialsWrite::kEverything, "alice", false, true},
      {"sign-in, not saved", {"alice", "secret", false, true}, CredentialsWrite::kEverything, "alice", true, false},
      {"sign-in, empty password", {"alice", "", true, false}, CredentialsWrite::kEverything, "alice", true, false},
      {"exit, not saved", {"alice", "secret", false, true}, CredentialsWrite::kFlagsOnly, nullptr, true, false},
  };
  for (const Case& c : cases) {
    // A fresh home per case, with Open called after it, so each case starts from an empty settings
    // folder rather than from the fixture's.
    TestHome home;
    Open(MakeNoVault());
    settings_->SaveRoomCredentials(L"R1", c.data, c.write);
    const RegistryValue* name = Raw("R1", "name");
    if (c.name != nullptr) {
      ASSERT_NE(name, nullptr) << c.what;
      EXPECT_EQ(*name, RegistryValue::String(c.name)) << c.what;
    } else {
      EXPECT_EQ(name, nullptr) << c.what;
    }
    const RegistryValue* password = Raw("R1", "password");
    ASSERT_NE(password, nullptr) << c.what;
    if (c.password_is_empty_sz) {
      EXPECT_EQ(*password, RegistryValue::String("")) << c.what;
    } else {
      EXPECT_EQ(password->type, RegistryType::kBinary) << c.what;
    }
    EXPECT_EQ(*Raw("R1", "save_pass"), RegistryValue::Binary(std::string(1, c.data.save_pass ? '\1' : '\0')));
    EXPECT_EQ(*Raw("R1", "auto_signin"), RegistryValue::Binary(std::string(1, c.auto_signin ? '\1' : '\0'))) << c.what;
    RoomRecord room = Read(L"R1");
    EXPECT_EQ(room.password, c.password_is_empty_sz ? L"" : L"secret") << c.what;
  }
}

TEST_F(SettingsStoreTest, FlagsOnlyWithSavedPasswordLeavesNameAndPasswordAlone) {
  settings_->SaveRoomCredentials(L"R1", {"alice", "secret", true, true}, CredentialsWrite::kEverything);
  // kFlagsOnly with the password still saved updates only the flags: the earlier name and password
  // stay.
  settings_->SaveRoomCredentials(L"R1", {"bob", "other", true, false}, CredentialsWrite::kFlagsOnly);
  RoomRecord room = Read(L"R1");
  EXPECT_EQ(room.name, L"alice");
  EXPECT_EQ(room.password, L"secret");
  EXPECT_TRUE(room.save_pass);
  EXPECT_FALSE(room.auto_signin);
}

TEST_F(SettingsStoreTest, ScrambledFormIsExactAndNeverTheClearText) {
  const std::wstring password = L"p\u00E4ssw\u00F6rd-\u20AC-long!";
  // The scrambled text must match a fixed expected value exactly for these key words.
  const ScrambleKey key = settings_->ScramblingKey();
  EXPECT_EQ(ScramblePassword(password, key), "61E85C437AC3627FBC963F9A8EC96485F8AAA3EE");
  EXPECT_EQ(UnscramblePassword("61E85C437AC3627FBC963F9A8EC96485F8AAA3EE", key), password);
  EXPECT_EQ(ScramblePassword(L"", key), "");
  ScrambleKey zero{};
  EXPECT_EQ(ScramblePassword(L"AB", zero), "4142");
  // Odd digit counts decode pair by pair as far as they go; lower case is read too.
  EXPECT_EQ(UnscramblePassword("41426", zero), L"AB");
  EXPECT_EQ(UnscramblePassword("4a", zero), L"J");
  // Bytes that are not UTF-8 fall back to a one-byte code page.
  EXPECT_EQ(UnscramblePassword("E9", zero), L"\u00E9");

  // The UTF-8 sign-in text must scramble to the same value as the wide password scrambled directly
  // above.
  settings_->SaveRoomCredentials(L"R1", {"alice", "p\xC3\xA4ssw\xC3\xB6rd-\xE2\x82\xAC-long!", true, true},
                                 CredentialsWrite::kEverything);
  EXPECT_EQ(*Raw("R1", "password"), RegistryValue::Binary("61E85C437AC3627FBC963F9A8EC96485F8AAA3EE"));
  EXPECT_EQ(Read(L"R1").password, password);
  // Checks the raw file itself for a fragment of the clear text.
  EXPECT_EQ(ReadFile(platform::SettingsFolder() + "/registry").find("long!"), std::string::npos);
}

TEST_F(SettingsStoreTest, KeyringKeepsPasswordsOutOfTheFile) {
  auto vault = std::make_unique<FakeVault>();
  FakeVault* keyring = vault.get();
  Open(std::move(vault));
  settings_->SaveRoomCredentials(L"R1", {"alice", "secret", true, true}, CredentialsWrite::kEverything);
  EXPECT_EQ(keyring->items["R1"], "secret");
  // With a keyring that takes the password, the file keeps an empty string in its place.
  EXPECT_EQ(*Raw("R1", "password"), RegistryValue::String(""));
  EXPECT_EQ(Read(L"R1").password, L"secret");

  // Choosing not to save removes it from the keyring too.
  settings_->SaveRoomCredentials(L"R1", {"alice", "secret", false, true}, CredentialsWrite::kFlagsOnly);
  EXPECT_TRUE(keyring->items.empty());
  EXPECT_EQ(Read(L"R1").password, L"");

  // A keyring that refuses falls back to the scrambled form.
  keyring->refuse = true;
  settings_->SaveRoomCredentials(L"R2", {"bob", "hunter2", true, true}, CredentialsWrite::kEverything);
  // When the keyring refuses, the value falls back to REG_BINARY, and the password reads back from
  // the file.
  EXPECT_EQ(Raw("R2", "password")->type, RegistryType::kBinary);
  EXPECT_EQ(Read(L"R2").password, L"hunter2");

  // Deleting a room deletes its keyring item.
  keyring->refuse = false;
  settings_->SaveRoomCredentials(L"R3", {"carl", "pw3", true, true}, CredentialsWrite::kEverything);
  settings_->DeleteRoomRecord(L"R3");
  EXPECT_FALSE(keyring->items.contains("R3"));
  EXPECT_EQ(Raw("R3", "name"), nullptr);

  // A keyring that went away reads as no saved password, never as garbage.
  settings_->SaveRoomCredentials(L"R4", {"dora", "pw4", true, true}, CredentialsWrite::kEverything);
  keyring->available = false;
  // The item still sits in FakeVault, but an unavailable keyring must read as an empty password.
  EXPECT_EQ(Read(L"R4").password, L"");
}

TEST_F(SettingsStoreTest, PlacementKeepRunningAndDeletion) {
  settings_->SaveRoomPlacement(L"R1", {-1920, 10, -1000, 600}, false);
  settings_->SaveKeepRunning(L"R1", false);
  RoomRecord room = Read(L"R1");
  EXPECT_EQ(room.position, (platform::Rect{-1920, 10, -1000, 600}));
  EXPECT_FALSE(room.visible);
  EXPECT_FALSE(room.keep_running_on_exit);
  // A negative coordinate is kept as its two's-complement DWORD.
  EXPECT_EQ(*Raw("R1", "position_left"), RegistryValue::Dword(static_cast<std::uint32_t>(-1920)));

  // Each entry gives an id, sign-in data, a rectangle and visibility; the second entry proves
  // save_pass and visible are written as passed.
  settings_->SaveRoomsOnExit({{L"R1", {"", "", true, false}, {1, 2, 3, 4}, true},
                              {L"R2", {"", "", false, true}, {5, 6, 7, 8}, false}});
  std::vector<RoomRecord> rooms = settings_->LoadRoomRecords();
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[0].position, (platform::Rect{1, 2, 3, 4}));
  EXPECT_FALSE(rooms[0].auto_signin);
  EXPECT_FALSE(rooms[1].save_pass);
  EXPECT_FALSE(rooms[1].visible);

  settings_->DeleteRoomRecord(L"r1");  // key names ignore case
  rooms = settings_->LoadRoomRecords();
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].id, L"R2");
  // An empty id deletes nothing.
  settings_->DeleteRoomRecord(L"");
  EXPECT_EQ(settings_->LoadRoomRecords().size(), 1u);
}

TEST_F(SettingsStoreTest, MessageFlagsAreOnlyEverSwitchedOff) {
  EXPECT_TRUE(settings_->IsNewVersionMessageWanted());
  EXPECT_TRUE(settings_->IsExitMessageWanted());
  settings_->SetExitMessageOff();
  EXPECT_FALSE(settings_->IsExitMessageWanted());
  EXPECT_TRUE(settings_->IsNewVersionMessageWanted());
  settings_->SetNewVersionMessageOff();
  EXPECT_FALSE(settings_->IsNewVersionMessageWanted());

  // Values planted the way another program might write them: a DWORD flag is ignored, and a zero
  // byte means the message is still wanted.
  platform::RegistryStore store(platform::SettingsFolder());
  store.Update([](RegistryTree& tree) {
    tree.CreateKey(kRootKey)->SetValue("DontShowMsgExit", RegistryValue::Dword(1));
    tree.CreateKey(kRootKey)->SetValue("DontShowMsgNewVersion", RegistryValue::Binary(std::string(1, '\0')));
    return true;
  });
  EXPECT_TRUE(settings_->IsExitMessageWanted()) << "a DWORD is not a flag";
  EXPECT_TRUE(settings_->IsNewVersionMessageWanted());
}

TEST_F(SettingsStoreTest, RunOnStartupTogglesTheAutostartEntry) {
  EXPECT_FALSE(settings_->IsRunOnStartup());
  // Each call flips the current state. Switching on writes an autostart entry whose Exec line is
  // this executable in desktop-entry form, and switching off removes the file.
  settings_->SetRunOnStartup(!settings_->IsRunOnStartup());
  EXPECT_TRUE(settings_->IsRunOnStartup());
  std::string entry = ReadFile(platform::AutostartEntryPath());
  EXPECT_NE(entry.find("Exec=" + platform::DesktopExecValue(platform::ExecutablePath()) + "\n"), std::string::npos);
  settings_->SetRunOnStartup(!settings_->IsRunOnStartup());
  EXPECT_FALSE(settings_->IsRunOnStartup());
  EXPECT_FALSE(platform::testing::FileExists(platform::AutostartEntryPath()));
}

TEST_F(SettingsStoreTest, CertificatePinsAreValidatedAndKept) {
  const std::string fingerprint(64, 'a');
  EXPECT_EQ(settings_->FindCertificatePin("10.0.0.1:443"), std::nullopt);
  EXPECT_TRUE(settings_->SaveCertificatePin("10.0.0.1:443", fingerprint));
  EXPECT_TRUE(settings_->SaveCertificatePin("[::1]:8443", std::string(64, '0')));
  EXPECT_EQ(settings_->FindCertificatePin("10.0.0.1:443"), fingerprint);
  EXPECT_EQ(settings_->FindCertificatePin("10.0.0.1:444"), std::nullopt);
  // Saving a second pin for the same address replaces the first.
  EXPECT_TRUE(settings_->SaveCertificatePin("10.0.0.1:443", std::string(64, 'b')));
  EXPECT_EQ(settings_->FindCertificatePin("10.0.0.1:443"), std::string(64, 'b'));
  // Rejected, in order: no port, empty, a space, an overlong host, a 63-character fingerprint, and
  // a non-hex digit.
  for (auto [address, pin] : {std::pair<std::string, std::string>{"10.0.0.1", fingerprint},
                              {"", fingerprint},
                              {"a b:1", fingerprint},
                              {std::string(65, '1') + ":1", fingerprint},
                              {"10.0.0.2:1", std::string(63, 'a')},
                              {"10.0.0.2:1", std::string(64, 'g')}}) {
    EXPECT_FALSE(settings_->SaveCertificatePin(address, pin)) << address << " " << pin;
  }
}

// The scrambled form only hides a password from a glance: when no keyring
// takes one, the owner hears of it once per run, in the log and as a notice.
TEST_F(SettingsStoreTest, ScrambledFallbackIsToldOnce) {
  struct Case {
    const char* label;
    bool available, refuse;
    bool told;
  };
  const Case cases[] = {
      {"no keyring", false, false, true},
      {"keyring refuses", true, true, true},
      {"keyring takes it", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto vault = std::make_unique<FakeVault>();
    vault->available = c.available;
    vault->refuse = c.refuse;
    Open(std::move(vault));
    std::vector<std::string> lines;
    settings_->SetLog([&](std::string_view line) { lines.emplace_back(line); });
    // Nothing kept, nothing to tell.
    settings_->SaveRoomCredentials(L"R0", {"zed", "", true, true}, CredentialsWrite::kEverything);
    settings_->SaveRoomCredentials(L"R0", {"zed", "unsaved", false, false}, CredentialsWrite::kEverything);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(settings_->TakeScrambledPasswordNotice());
    settings_->SaveRoomCredentials(L"R1", {"alice", "first secret", true, true}, CredentialsWrite::kEverything);
    settings_->SaveRoomCredentials(L"R2", {"bob", "second secret", true, true}, CredentialsWrite::kEverything);
    // Two passwords saved through the fallback give exactly one log line per store object. The
    // line must mention the keyring and never the password text.
    ASSERT_EQ(lines.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_NE(lines[0].find("keyring"), std::string::npos) << lines[0];
      EXPECT_EQ(lines[0].find("secret"), std::string::npos) << lines[0];
    }
    // The notice is handed out once and is cleared by taking it.
    EXPECT_EQ(settings_->TakeScrambledPasswordNotice(), c.told);
    EXPECT_FALSE(settings_->TakeScrambledPasswordNotice());
  }
}

TEST(RoomIdTest, DigestOfMillisecondsAndSeconds) {
  // The same inputs always give the same 32-digit id, and one millisecond more changes it.
  EXPECT_EQ(RoomIdFor(13339564800123ull, 1695091200), L"B25889A7922B10BFCC3156194DEEDF0B");
  // Two ids in different milliseconds of the same second differ.
  EXPECT_NE(RoomIdFor(13339564800123ull, 1695091200), RoomIdFor(13339564800124ull, 1695091200));
  std::wstring id = NewRoomId();
  ASSERT_EQ(id.size(), 32u);
  // A new id is always 32 upper-case hex digits.
  for (wchar_t c : id) EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'));
  // Ids asked for in a burst (many within one millisecond) never repeat:
  // a repeat would make two rooms share one record.
  std::set<std::wstring> burst;
  for (int i = 0; i < 200; ++i) burst.insert(NewRoomId());
  EXPECT_EQ(burst.size(), 200u);
}

TEST(InstallationValueTest, MadeOnceKeptUserOnlyAndReplacedWhenDamaged) {
  TestHome home;
  std::string error;
  // The first call creates the value, and the second must load the same one from the file.
  std::optional<InstallationValue> first = LoadOrCreateInstallationValue(platform::SettingsFolder(), error);
  ASSERT_TRUE(first) << error;
  std::optional<InstallationValue> again = LoadOrCreateInstallationValue(platform::SettingsFolder(), error);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  const std::string path = platform::SettingsFolder() + "/installation";
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The file is readable and writable by the user only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The file is 33 bytes, the same length as the planted 32 hex digits plus newline in the next
  // test.
  EXPECT_EQ(ReadFile(path).size(), 33u);

  // Content that does not parse is moved to .damaged, and a new value replaces it.
  platform::testing::WriteFile(path, "not hex\n");
  std::optional<InstallationValue> replaced = LoadOrCreateInstallationValue(platform::SettingsFolder(), error);
  ASSERT_TRUE(replaced);
  EXPECT_NE(*replaced, *first);
  EXPECT_EQ(ReadFile(path + ".damaged"), "not hex\n");

  SettingsStore settings(std::make_unique<platform::RegistryStore>(platform::SettingsFolder()), MakeNoVault());
  // The key words are laid out little-endian: 0x04030201 gives the bytes 1, 2, 3, 4, so
  // KeyBuffer()[i] is i + 1 for all 16 bytes, and scrambling key byte 11 is 12.
  settings.SetKeyWords({0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du});
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(settings.KeyBuffer()[i], i + 1);
  EXPECT_EQ(settings.ScramblingKey()[11], 12);
}

// A FIFO at the path once held the console (and its single-instance lock)
// for good; a link must not lend the value of another file.
TEST(InstallationValueTest, OddThingsAtItsPathAreSetAsideUnread) {
  namespace testing = platform::testing;
  const std::string linked = "0123456789abcdef0123456789abcdef\n";
  for (testing::Oddity oddity : testing::kOddities) {
    SCOPED_TRACE(testing::Describe(oddity));
    if (oddity == testing::Oddity::kUnreadable && !testing::ModesBindUs()) continue;
    TestHome home;
    const std::string folder = platform::SettingsFolder();
    const std::string path = folder + "/installation";
    ASSERT_TRUE(platform::MakeFolders(folder, 0700));
    // Puts an odd thing (per kOddities) at the value's path; a link to a file points at
    // valid-looking content.
    testing::MakeOddity(path, oddity, linked);

    std::string error;
    std::optional<InstallationValue> value = LoadOrCreateInstallationValue(folder, error);
    ASSERT_TRUE(value) << error;
    // The value must be new, never the one the linked file holds.
    EXPECT_NE(*value, (InstallationValue{0x01234567u, 0x89abcdefu, 0x01234567u, 0x89abcdefu}));
    struct stat info {};
    // lstat, so that a link left at the path would not pass as a regular file.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The odd thing is set aside under .damaged rather than deleted.
    EXPECT_EQ(lstat((path + ".damaged").c_str(), &info), 0) << "the odd thing is kept aside";
    if (oddity == testing::Oddity::kSymlink) {
      // The link's target keeps its content, and a dangling link's target is never created.
      EXPECT_EQ(ReadFile(testing::OddityTarget(path)), linked);
    }
    if (oddity == testing::Oddity::kDanglingSymlink) {
      EXPECT_NE(lstat(testing::OddityTarget(path).c_str(), &info), 0);
    }
  }
}

// Losing the value loses every saved password, so a read that fails for a
// passing reason is an error for this start, never a damaged file.
TEST(InstallationValueTest, RunningOutOfDescriptorsKeepsTheValue) {
  TestHome home;
  const std::string folder = platform::SettingsFolder();
  std::string error;
  std::optional<InstallationValue> first = LoadOrCreateInstallationValue(folder, error);
  ASSERT_TRUE(first) << error;
  {
    // While this object is alive no file can be opened, so the load must fail with an error
    // instead of treating the file as damaged.
    platform::testing::DescriptorsExhausted busy;
    error.clear();
    EXPECT_FALSE(LoadOrCreateInstallationValue(folder, error));
    EXPECT_FALSE(error.empty());
  }
  // The value must be neither set aside nor replaced, so the next load returns the first value.
  EXPECT_FALSE(platform::testing::FileExists(folder + "/installation.damaged"));
  std::optional<InstallationValue> again = LoadOrCreateInstallationValue(folder, error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(*again, *first);
}

TEST(InstallationValueTest, AnExistingWideSettingsFolderIsMadeUserOnly) {
  TestHome home;
  const std::string folder = platform::SettingsFolder();
  ASSERT_TRUE(platform::MakeFolders(folder, 0755));
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  std::string error;
  ASSERT_TRUE(LoadOrCreateInstallationValue(folder, error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The 07777 mask also checks that no special bits remain: exactly 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace console
