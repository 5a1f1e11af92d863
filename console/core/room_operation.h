#pragma once
// events::kRoomOperation: a room or settings window asks the core module for a room
// operation. The sender fills the command, its window, the room and the
// members the command reads; the core module writes `result` (and the out
// members) before Send returns. Texts are UTF-8.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/engine/events.h"
#include "control/control_client.h"

namespace room_op {

inline constexpr std::int32_t kRegister = 0;           // password, email, registration_flags, location
inline constexpr std::int32_t kCancelRegistration = 1;
inline constexpr std::int32_t kSignIn = 2;              // password
inline constexpr std::int32_t kCancelSignIn = 3;
inline constexpr std::int32_t kSignOff = 4;
inline constexpr std::int32_t kSignOut = 5;
inline constexpr std::int32_t kSetStatus = 6;           // text
inline constexpr std::int32_t kResetStatistics = 7;
inline constexpr std::int32_t kKick = 8;                // text = user, flag
inline constexpr std::int32_t kClearAdultFlag = 10;
inline constexpr std::int32_t kConfiguration = 11;      // write (0 read into config, 1 write config_items)
inline constexpr std::int32_t kReadProfile = 12;        // out profile
inline constexpr std::int32_t kChangeProfile = 13;      // profile_texts (items 3, 4, 5), number (item 6)
inline constexpr std::int32_t kChangeCredentials = 14;  // credentials
inline constexpr std::int32_t kReadOperators = 15;      // out operators
inline constexpr std::int32_t kChangeOperator = 16;     // text = operator, flag = remove, number = level
inline constexpr std::int32_t kApplyOperators = 17;
// Trust a room server's changed certificate (Messages::FromNet::Certificate):
// certificate_address, certificate_fingerprint. Needs no session.
inline constexpr std::int32_t kAcceptCertificate = 18;

// The core module's own answer: a second sign-in or registration for the
// same window or nickname.
inline constexpr std::int32_t kBusy = 1000;

}  // namespace room_op

struct RoomOperationEvent : Event {
  RoomOperationEvent() : Event{events::kRoomOperation} {}
  RoomOperationEvent(std::int32_t command_value, platform::WindowHandle room_window, std::string room_nickname)
      : Event{events::kRoomOperation}, command(command_value), window(room_window), room(std::move(room_nickname)) {}

  std::int32_t command = 0;
  platform::WindowHandle window = 0;
  std::string room;
  // Out: control client result code, or room_op::kBusy. Commands that give
  // no synchronous answer leave it as it was.
  std::int32_t result = 0;

  // 6: the status. 8: the user to kick. 16: the operator's nickname.
  std::string text;
  // 0 and 2.
  std::string password;
  std::uint8_t flag = 0;    // 8: kick flag; 16: remove the operator
  std::int32_t number = 0;  // 13: profile item 6; 16: operator level
  // 0: registration.
  std::string email;
  std::uint32_t registration_flags = 0;
  std::string location;
  // 11: 0 reads into `config` (each slot names a value), 1 writes `config_items` and applies.
  std::int32_t write = 0;
  std::vector<control::config_entry> config;
  std::vector<std::pair<std::string, std::string>> config_items;
  // 12: out.
  control::room_profile profile;
  // 13: profile items 3, 4 and 5.
  std::array<std::string, 3> profile_texts;
  // 14: current password, new password, new e-mail.
  std::array<std::string, 3> credentials;
  // 15: out.
  std::vector<control::operator_entry> operators;
  // 18.
  std::string certificate_address;
  std::string certificate_fingerprint;
};
