/*
 * Reads and writes certificate pins as string values under two registry keys, one named by address
 * and one by lower-cased room nickname. Each public call checks its names and fingerprints before
 * touching the store; SaveUnder writes inside one Update of the store and AllUnder reads one
 * snapshot from Read. Fingerprints are lower-cased on both write and read, and stored entries that
 * fail the checks are skipped rather than reported.
 */
#include "console/pins/certificate_pin_store.h"

namespace console {
namespace {

using platform::RegistryKey;
using platform::RegistryTree;
using platform::RegistryType;
using platform::RegistryValue;

bool ValidAddress(std::string_view address) {
  // An address must contain ':' (as in "ip:port"), fit in 64 bytes and hold only printable ASCII
  // other than space and backslash, the character the key paths use between names.
  if (address.empty() || address.size() > 64 || address.find(':') == std::string_view::npos) return false;
  for (char c : address) {
    // Where char is signed, bytes above 127 are negative and are refused by the first test as
    // well.
    if (c <= ' ' || c > '~' || c == '\\') return false;
  }
  return true;
}

// A room nickname as the sign-in form lets one type it (characters 33 to 127).
bool ValidRoom(std::string_view room) {
  if (room.empty() || room.size() > 64) return false;
  for (char c : room) {
    if (c <= ' ' || c > '~' || c == '\\') return false;
  }
  return true;
}

bool ValidFingerprint(std::string_view hex) {
  // A SHA-256 digest is 32 bytes, so 64 hex digits in either case.
  if (hex.size() != 64) return false;
  for (char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool SaveUnder(platform::RegistryStore& store, const char* key_name, const std::string& name,
               std::string_view fingerprint_hex) {
  // Save's result is Update's; the callback reports false when the key cannot be made or the value
  // cannot be set.
  return store.Update([&](RegistryTree& tree) {
    RegistryKey* key = tree.CreateKey(key_name);
    return key != nullptr && key->SetValue(name, RegistryValue::String(Lower(fingerprint_hex)));
  });
}

std::map<std::string, std::string> AllUnder(platform::RegistryStore& store, const char* key_name,
                                            bool (*valid_name)(std::string_view)) {
  std::map<std::string, std::string> pins;
  RegistryTree tree = store.Read();
  const RegistryKey* key = tree.FindKey(key_name);
  if (key == nullptr) return pins;
  for (const auto& [name, value] : key->values()) {
    // An entry with a bad name, a non-string type or a bad fingerprint is skipped, so one damaged
    // entry does not hide the others.
    if (valid_name(name) && value.type == RegistryType::kString && ValidFingerprint(value.data)) {
      pins[name] = Lower(value.data);
    }
  }
  return pins;
}

}  // namespace

std::optional<std::string> CertificatePinStore::Find(std::string_view address) {
  if (!ValidAddress(address)) return std::nullopt;
  RegistryTree tree = store_.Read();
  const RegistryKey* key = tree.FindKey(kPinsKey);
  const RegistryValue* value = key ? key->FindValue(address) : nullptr;
  // A value of another type or shape reads as no pin, the same as a missing one.
  if (value == nullptr || value->type != RegistryType::kString || !ValidFingerprint(value->data)) return std::nullopt;
  return Lower(value->data);
}

bool CertificatePinStore::Save(std::string_view address, std::string_view fingerprint_hex) {
  if (!ValidAddress(address) || !ValidFingerprint(fingerprint_hex)) return false;
  return SaveUnder(store_, kPinsKey, std::string(address), fingerprint_hex);
}

std::map<std::string, std::string> CertificatePinStore::All() { return AllUnder(store_, kPinsKey, ValidAddress); }

bool CertificatePinStore::SaveRoom(std::string_view room, std::string_view fingerprint_hex) {
  if (!ValidRoom(room) || !ValidFingerprint(fingerprint_hex)) return false;
  // The room is lower-cased before saving, so "Lobby" and "lobby" share one pin.
  return SaveUnder(store_, kRoomPinsKey, Lower(room), fingerprint_hex);
}

std::map<std::string, std::string> CertificatePinStore::AllRooms() {
  return AllUnder(store_, kRoomPinsKey, ValidRoom);
}

bool CertificatePinStore::MayHaveLostPins() {
  // Read first: a damaged store is set aside by the read that meets it.
  store_.Read();
  return store_.HasDamagedCopies();
}

}  // namespace console
