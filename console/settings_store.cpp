/*
 * Keeps each room's record, credentials and window placement, plus the root's don't-show flags, in
 * a registry-like tree owned by platform::RegistryStore. Reads take a Read() snapshot, and writes
 * run inside Update() callbacks. A saved password goes to the IPasswordVault when it accepts it;
 * otherwise it is scrambled with ScramblingKey(). The kPasswordInKeyring flag records which of the
 * two paths was used, and FillRecord, WriteCredentials and DeleteRoomRecord all follow it.
 * Certificate pin calls are forwarded to a CertificatePinStore built over the same store.
 */
#include "console/settings_store.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <utility>

#include "platform/autostart.h"
#include "platform/paths.h"
#include "skin/utf8.h"

namespace console {
namespace {

using platform::RegistryKey;
using platform::RegistryTree;
using platform::RegistryType;
using platform::RegistryValue;

// Set when the room's password lives in the keyring; "password" is then empty.
constexpr const char* kPasswordInKeyring = "password_in_keyring";

// For the id "demo" this gives kRoomsKey followed by "\\demo".
std::string RoomKeyPath(const std::string& id) { return std::string(kRoomsKey) + "\\" + id; }

// Writes a one-byte binary value, the only shape that ReadFlag accepts as a flag.
RegistryValue Flag(bool on) { return RegistryValue::Binary(std::string(1, on ? '\1' : '\0')); }

// Leaves `field` untouched when the key or value is missing or is not a DWORD. The cast to int
// turns a stored 0xFFFFFFFB back into -5, which matches the uint32 casts used when saving.
void ReadDword(const RegistryKey* key, std::string_view name, int& field) {
  if (key == nullptr) return;
  const RegistryValue* value = key->FindValue(name);
  if (value == nullptr) return;
  if (auto number = value->AsDword()) field = static_cast<int>(*number);
}

}  // namespace

bool ReadFlag(const RegistryKey* key, std::string_view name, bool fallback) {
  if (key == nullptr) return fallback;
  const RegistryValue* value = key->FindValue(name);
  // The data must be exactly one byte, so a two-byte binary value or a string "1" returns
  // `fallback`.
  if (value == nullptr || value->type != RegistryType::kBinary || value->data.size() != 1) return fallback;
  return value->data[0] != '\0';
}

void IRegistry::SetKeyWords(const std::array<std::uint32_t, 4>& words) {
  // Word i/4, byte i%4: words[0] = 0x11223344 fills bytes 0 to 3 with 44 33 22 11.
  for (std::size_t i = 0; i < 16; ++i) KeyBuffer()[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
}

ScrambleKey IRegistry::ScramblingKey() const {
  ScrambleKey key{};
  // Goes through the virtual KeyBuffer(), so an override's buffer supplies the key bytes.
  std::copy_n(KeyBuffer().begin(), key.size(), key.begin());
  return key;
}

// A null vault is replaced, so vault_ is never null. pins_ is built from *store_, which member
// declaration order has already moved in.
SettingsStore::SettingsStore(std::unique_ptr<platform::RegistryStore> store, std::unique_ptr<IPasswordVault> vault)
    : store_(std::move(store)), vault_(vault ? std::move(vault) : MakeNoVault()), pins_(*store_) {}

std::vector<RoomRecord> SettingsStore::LoadRoomRecords() {
  // One snapshot serves every room, instead of one Read() per room.
  RegistryTree tree = store_->Read();
  std::vector<RoomRecord> rooms;
  const RegistryKey* parent = tree.FindKey(kRoomsKey);
  if (parent == nullptr) return rooms;
  rooms.reserve(parent->subkeys().size());
  for (const auto& [name, key] : parent->subkeys()) {
    RoomRecord record;
    // The key name becomes the id, and FillRecord converts it back to UTF-8 to find the key again.
    record.id = skin::Utf8ToWide(name);
    FillRecord(tree, record);
    rooms.push_back(std::move(record));
  }
  return rooms;
}

// Reads a fresh snapshot on each call.
void SettingsStore::ReadRoomRecord(RoomRecord& record) { FillRecord(store_->Read(), record); }

void SettingsStore::FillRecord(const RegistryTree& tree, RoomRecord& record) {
  std::string id = skin::WideToUtf8(record.id);
  const RegistryKey* key = tree.FindKey(RoomKeyPath(id));
  if (key == nullptr) return;
  if (const RegistryValue* name = key->FindValue("name"); name && name->type == RegistryType::kString) {
    record.name = skin::Utf8ToWide(name->data);
  }
  // The keyring flag takes precedence over any "password" value. A failed vault lookup empties the
  // password rather than keeping the old one.
  if (ReadFlag(key, kPasswordInKeyring, false)) {
    std::optional<std::string> secret = vault_->Lookup(id);
    record.password = secret ? skin::Utf8ToWide(*secret) : std::wstring{};
  } else if (const RegistryValue* password = key->FindValue("password");
             password && password->type == RegistryType::kBinary) {
    record.password = UnscramblePassword(password->data, ScramblingKey());
  }
  // Each flag falls back to the record's current value, so missing entries keep the caller's
  // defaults.
  record.save_pass = ReadFlag(key, "save_pass", record.save_pass);
  record.auto_signin = ReadFlag(key, "auto_signin", record.auto_signin);
  ReadDword(key, "position_left", record.position.left);
  ReadDword(key, "position_top", record.position.top);
  ReadDword(key, "position_right", record.position.right);
  ReadDword(key, "position_bottom", record.position.bottom);
  record.visible = ReadFlag(key, "visible", record.visible);
  record.keep_running_on_exit = ReadFlag(key, "keep_running_on_exit", record.keep_running_on_exit);
}

void SettingsStore::WriteCredentials(RegistryTree& tree, const std::string& id, const SignInData& data,
                                     CredentialsWrite what) {
  RegistryKey* key = tree.CreateKey(RoomKeyPath(id));
  if (key == nullptr) return;
  key->SetValue("save_pass", Flag(data.save_pass));
  // auto_signin is stored as true only while save_pass is also true.
  key->SetValue("auto_signin", Flag(data.save_pass && data.auto_signin));
  // With kFlagsOnly and save_pass set, the stored name and password stay as they are. With
  // save_pass clear, the code continues and clears the password.
  if (what == CredentialsWrite::kFlagsOnly && data.save_pass) return;
  if (what == CredentialsWrite::kEverything) key->SetValue("name", RegistryValue::String(data.nickname));

  bool in_keyring = false;
  if (data.save_pass && !data.password.empty()) {
    // Store is tried only when the vault reports itself available.
    in_keyring = vault_->IsAvailable() && vault_->Store(id, data.password);
    if (in_keyring) {
      key->SetValue("password", RegistryValue::String(""));
    } else {
      std::wstring wide = skin::Utf8ToWide(data.password);
      key->SetValue("password", RegistryValue::Binary(ScramblePassword(wide, ScramblingKey())));
      // Wipes the whole capacity of the temporary wide copy, not just its length.
      OPENSSL_cleanse(wide.data(), wide.capacity() * sizeof(wchar_t));
      NoteScrambledFallback();
    }
  } else {
    key->SetValue("password", RegistryValue::String(""));
  }
  // Example: a password that was in the keyring is saved again while the vault refuses it. It is
  // written scrambled, DeleteValue removes the flag, and the stale vault item is erased.
  if (in_keyring) {
    key->SetValue(kPasswordInKeyring, Flag(true));
  } else if (key->DeleteValue(kPasswordInKeyring) || !data.save_pass || data.password.empty()) {
    // A password that was in the keyring, or one the owner no longer wants kept.
    if (vault_->IsAvailable()) vault_->Erase(id);
  }
}

void SettingsStore::SaveRoomCredentials(std::wstring_view id, const SignInData& data, CredentialsWrite what) {
  std::string key_name = skin::WideToUtf8(id);
  // Returns true even when WriteCredentials could not create the key.
  store_->Update([&](RegistryTree& tree) {
    WriteCredentials(tree, key_name, data, what);
    return true;
  });
}

// Negative coordinates are stored as their 32-bit pattern and read back by ReadDword as the same
// ints.
void SettingsStore::SaveRoomPlacement(std::wstring_view id, const platform::Rect& position, bool visible) {
  std::string path = RoomKeyPath(skin::WideToUtf8(id));
  store_->Update([&](RegistryTree& tree) {
    RegistryKey* key = tree.CreateKey(path);
    if (key == nullptr) return false;
    key->SetValue("position_left", RegistryValue::Dword(static_cast<std::uint32_t>(position.left)));
    key->SetValue("position_top", RegistryValue::Dword(static_cast<std::uint32_t>(position.top)));
    key->SetValue("position_right", RegistryValue::Dword(static_cast<std::uint32_t>(position.right)));
    key->SetValue("position_bottom", RegistryValue::Dword(static_cast<std::uint32_t>(position.bottom)));
    key->SetValue("visible", Flag(visible));
    return true;
  });
}

// All rooms are written in one Update. kFlagsOnly keeps saved passwords, while rooms with
// save_pass off have theirs cleared. A key that cannot be created skips only that room's
// placement.
void SettingsStore::SaveRoomsOnExit(const std::vector<RoomState>& rooms) {
  store_->Update([&](RegistryTree& tree) {
    for (const RoomState& room : rooms) {
      std::string id = skin::WideToUtf8(room.id);
      WriteCredentials(tree, id, room.credentials, CredentialsWrite::kFlagsOnly);
      RegistryKey* key = tree.CreateKey(RoomKeyPath(id));
      if (key == nullptr) continue;
      key->SetValue("position_left", RegistryValue::Dword(static_cast<std::uint32_t>(room.position.left)));
      key->SetValue("position_top", RegistryValue::Dword(static_cast<std::uint32_t>(room.position.top)));
      key->SetValue("position_right", RegistryValue::Dword(static_cast<std::uint32_t>(room.position.right)));
      key->SetValue("position_bottom", RegistryValue::Dword(static_cast<std::uint32_t>(room.position.bottom)));
      key->SetValue("visible", Flag(room.visible));
    }
    return true;
  });
}

void SettingsStore::SaveKeepRunning(std::wstring_view id, bool keep_running) {
  std::string path = RoomKeyPath(skin::WideToUtf8(id));
  store_->Update([&](RegistryTree& tree) {
    RegistryKey* key = tree.CreateKey(path);
    // Returns whether SetValue succeeded, or false when the key could not be made.
    return key != nullptr && key->SetValue("keep_running_on_exit", Flag(keep_running));
  });
}

void SettingsStore::DeleteRoomRecord(std::wstring_view id) {
  std::string key_name = skin::WideToUtf8(id);
  // An empty id would otherwise name a path ending in a bare separator under kRoomsKey.
  if (key_name.empty()) return;
  bool in_keyring = false;
  store_->Update([&](RegistryTree& tree) {
    // The flag is read in the same tree that the deletion changes. The vault item is erased only
    // after Update returns.
    in_keyring = ReadFlag(tree.FindKey(RoomKeyPath(key_name)), kPasswordInKeyring, false);
    return tree.DeleteKey(RoomKeyPath(key_name));
  });
  if (in_keyring && vault_->IsAvailable()) vault_->Erase(key_name);
}

bool SettingsStore::IsRunOnStartup() const { return platform::IsAutostartEnabled(); }

void SettingsStore::SetRunOnStartup(bool on) { platform::SetAutostartEnabled(on, platform::ExecutablePath()); }

bool SettingsStore::IsNewVersionMessageWanted() {
  // A missing root key or value reads as false, so the message is wanted.
  return !ReadFlag(store_->Read().FindKey(kRootKey), "DontShowMsgNewVersion", false);
}

bool SettingsStore::IsExitMessageWanted() {
  return !ReadFlag(store_->Read().FindKey(kRootKey), "DontShowMsgExit", false);
}

// Only ever sets the flag; nothing in this file clears it again.
void SettingsStore::SetNewVersionMessageOff() {
  store_->Update([](RegistryTree& tree) {
    RegistryKey* key = tree.CreateKey(kRootKey);
    return key != nullptr && key->SetValue("DontShowMsgNewVersion", Flag(true));
  });
}

void SettingsStore::SetExitMessageOff() {
  store_->Update([](RegistryTree& tree) {
    RegistryKey* key = tree.CreateKey(kRootKey);
    return key != nullptr && key->SetValue("DontShowMsgExit", Flag(true));
  });
}

void SettingsStore::SetLog(std::function<void(std::string_view)> log) { log_ = std::move(log); }

// Returns true at most once for each notice that NoteScrambledFallback raises.
bool SettingsStore::TakeScrambledPasswordNotice() { return fallback_notice_.exchange(false); }

void SettingsStore::NoteScrambledFallback() {
  // The exchange lets only the first caller, from any thread, raise the notice and log it.
  if (fallback_told_.exchange(true)) return;
  fallback_notice_ = true;
  const std::string_view line =
      "no keyring answers: saved room passwords are kept scrambled in the settings file, which only this user "
      "can read; the scrambling hides them from a glance, not from someone who has the file";
  if (log_) {
    log_(line);
  } else {
    // Uses %.*s because a string_view need not end in a null character.
    std::fprintf(stderr, "holvane: %.*s\n", static_cast<int>(line.size()), line.data());
  }
}

// Pin lookups and saves go straight to pins_, which checks addresses and fingerprints itself.
std::optional<std::string> SettingsStore::FindCertificatePin(std::string_view address) { return pins_.Find(address); }

bool SettingsStore::SaveCertificatePin(std::string_view address, std::string_view fingerprint_hex) {
  return pins_.Save(address, fingerprint_hex);
}

std::map<std::string, std::string> SettingsStore::CertificatePins() { return pins_.All(); }

bool SettingsStore::SaveRoomCertificate(std::string_view room, std::string_view fingerprint_hex) {
  return pins_.SaveRoom(room, fingerprint_hex);
}

std::map<std::string, std::string> SettingsStore::RoomCertificates() { return pins_.AllRooms(); }

}  // namespace console
