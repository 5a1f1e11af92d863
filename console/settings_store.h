#pragma once
// The console's persistent settings: remembered rooms, the "don't show again"
// flags, run-on-startup and the room-server certificate pins, kept in the
// registry store (platform/registry_store.h) under the user's
// "Software\\BrindellInc\\Holvane" key.
//
// Flags are REG_BINARY values of one byte; anything else reads as the
// caller's default. Saved passwords go to the desktop keyring when one is
// available; otherwise "password" holds the scrambled form
// (console/password_scramble.h) and the store file is the user's alone.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/password_scramble.h"
#include "console/pins/certificate_pin_store.h"
#include "console/password_vault.h"
#include "console/room_record.h"
#include "platform/registry_store.h"

namespace console {

inline constexpr const char* kRootKey = "Software\\BrindellInc\\Holvane";
inline constexpr const char* kRoomsKey = "Software\\BrindellInc\\Holvane\\Rooms";

// The engine embeds the registry interface and hands it to the modules.
class IRegistry {
 public:
  virtual ~IRegistry() = default;
  // Deletes the room's key (and its keyring item).
  virtual void DeleteRoomRecord(std::wstring_view id) = 0;

  // The 16 bytes given to the core module at initialisation; the first 12
  // are the scrambling key. All zero until filled. Virtual so that the
  // engine's registry face can hand out the settings store's own buffer:
  // one key for the core module and the store.
  virtual std::array<std::uint8_t, 16>& KeyBuffer() { return key_buffer_; }
  virtual const std::array<std::uint8_t, 16>& KeyBuffer() const { return key_buffer_; }
  // Fills the buffer with four 32-bit words, each least significant byte first.
  void SetKeyWords(const std::array<std::uint32_t, 4>& words);
  ScrambleKey ScramblingKey() const;

 private:
  std::array<std::uint8_t, 16> key_buffer_{};
};

struct SignInData {
  std::string nickname;  // UTF-8
  std::string password;  // UTF-8
  bool save_pass = true;
  bool auto_signin = true;
};

enum class CredentialsWrite { kEverything, kFlagsOnly };

class SettingsStore : public IRegistry {
 public:
  // GUI thread for the room and flag operations; the pin calls may come from
  // any thread. `vault` may be MakeNoVault().
  SettingsStore(std::unique_ptr<platform::RegistryStore> store, std::unique_ptr<IPasswordVault> vault);

  // Rooms, in the order of their ids.
  std::vector<RoomRecord> LoadRoomRecords();
  // Fills `record` (whose id is set) from the store; each missing or
  // mistyped value leaves the field as it was.
  void ReadRoomRecord(RoomRecord& record);
  void SaveRoomCredentials(std::wstring_view id, const SignInData& data, CredentialsWrite what);
  void SaveRoomPlacement(std::wstring_view id, const platform::Rect& position, bool visible);
  void SaveKeepRunning(std::wstring_view id, bool keep_running);
  void DeleteRoomRecord(std::wstring_view id) override;

  // All rooms' credentials and placements in one write, for shut-down.
  struct RoomState {
    std::wstring id;
    SignInData credentials;
    platform::Rect position;
    bool visible = true;
  };
  void SaveRoomsOnExit(const std::vector<RoomState>& rooms);

  bool IsRunOnStartup() const;
  void SetRunOnStartup(bool on);

  bool IsNewVersionMessageWanted();
  bool IsExitMessageWanted();
  void SetNewVersionMessageOff();
  void SetExitMessageOff();

  // Room-server certificate pins: "ip:port" -> SHA-256 fingerprint as 64
  // lower-case hex digits. Invalid addresses or fingerprints are refused.
  std::optional<std::string> FindCertificatePin(std::string_view address);
  bool SaveCertificatePin(std::string_view address, std::string_view fingerprint_hex);
  // Every valid pin, for the control client's start.
  std::map<std::string, std::string> CertificatePins();
  // The certificate each room last signed in with, by room (lower case).
  bool SaveRoomCertificate(std::string_view room, std::string_view fingerprint_hex);
  std::map<std::string, std::string> RoomCertificates();
  // The store was once found damaged and set aside: pins may have been lost.
  bool CertificatePinsMayBeLost() { return pins_.MayHaveLostPins(); }

  bool HasKeyring() { return vault_->IsAvailable(); }

  // When a saved password has to take the scrambled form because no keyring
  // answers, the owner is told once per run: a line to `log` at once (to
  // standard error until one is set), and TakeScrambledPasswordNotice()
  // answers true once, for a room window to show when it can.
  void SetLog(std::function<void(std::string_view)> log);
  bool TakeScrambledPasswordNotice();

 private:
  void WriteCredentials(platform::RegistryTree& tree, const std::string& id, const SignInData& data,
                        CredentialsWrite what);
  void FillRecord(const platform::RegistryTree& tree, RoomRecord& record);

  void NoteScrambledFallback();

  std::unique_ptr<platform::RegistryStore> store_;
  std::unique_ptr<IPasswordVault> vault_;
  CertificatePinStore pins_;
  std::function<void(std::string_view)> log_;
  // Set by whichever thread saves a password (the room windows save on a
  // writer thread of their own), taken by the GUI thread.
  std::atomic<bool> fallback_told_{false};
  std::atomic<bool> fallback_notice_{false};
};

// Reads a flag the way the registry rules say: exactly a REG_BINARY value,
// its first byte non-zero; otherwise `fallback`.
bool ReadFlag(const platform::RegistryKey* key, std::string_view name, bool fallback);

}  // namespace console
