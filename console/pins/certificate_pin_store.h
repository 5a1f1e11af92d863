#pragma once
// Room-server certificate pins, kept in the user's registry store: under
// kPinsKey one string value per "ip:port", under kRoomPinsKey one per room
// (its nickname in ASCII lower case), each the SHA-256 fingerprint of the
// certificate last trusted there, as 64 lower-case hex digits (either case is
// read). The console (through its settings store) and holvane_ctl share them,
// so a certificate trusted or refused by one is known to the other. A library
// of its own: holvane_ctl needs the pins and nothing else of the console.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry_store.h"

namespace console {

inline constexpr const char* kPinsKey = "Software\\BrindellInc\\Holvane\\CertificatePins";
inline constexpr const char* kRoomPinsKey = "Software\\BrindellInc\\Holvane\\CertificatePinsByRoom";

// Any thread (the registry store locks itself, across processes too).
class CertificatePinStore {
 public:
  explicit CertificatePinStore(platform::RegistryStore& store) : store_(store) {}

  // Invalid addresses or fingerprints are refused; a stored value that is
  // not a valid pin reads as none.
  std::optional<std::string> Find(std::string_view address);
  bool Save(std::string_view address, std::string_view fingerprint_hex);
  // Every valid pin.
  std::map<std::string, std::string> All();

  // The same by room.
  bool SaveRoom(std::string_view room, std::string_view fingerprint_hex);
  std::map<std::string, std::string> AllRooms();

  // True once the store has been found damaged and set aside (a damaged
  // copy lies beside it): pins may have been lost with it, so no certificate
  // may count as a first sight.
  bool MayHaveLostPins();

 private:
  platform::RegistryStore& store_;
};

}  // namespace console
