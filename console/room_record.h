#pragma once
// One remembered room: the in-memory form of its key below "Rooms".

#include <cstdint>
#include <string>

#include "platform/surface.h"

namespace console {

struct RoomRecord {
  std::wstring id;  // the room's key name; never changes once made
  std::wstring name;
  std::wstring password;
  bool save_pass = true;
  bool auto_signin = true;
  platform::Rect position;  // screen coordinates, all zero when unknown
  bool visible = true;
  bool keep_running_on_exit = true;
};

// A fresh room id: 32 upper-case hex digits of the MD5 digest of
// "<milliseconds since 1601-01-01 UTC>|<seconds since 1970-01-01 UTC>".
std::wstring NewRoomId();

// The same from given clock readings, so the rule can be checked.
std::wstring RoomIdFor(std::uint64_t milliseconds_since_1601, std::int64_t seconds_since_1970);

}  // namespace console
