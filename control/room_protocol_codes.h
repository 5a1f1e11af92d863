#pragma once
// The vocabulary of the room control protocol: command codes, data kinds,
// room request types, operation kinds and room list changes. The client, the
// provider simulator and holvane_ctl all name these numbers through this one
// header, so a code has one name wherever it is read or written.
//
// The record layouts (room_info, user_entry and the rest) are written twice
// on purpose: control/room_records.cpp reads them as the client, and
// tools/provider_sim/room_records.cpp writes them as a room server, each from
// the protocol's description. Two independent readings catch each other's
// misreadings: tools/provider_sim/tests/room_protocol_test.cpp pins the
// simulator's field numbers, and control/integration_tests/simulator_*_test
// read what the simulator writes through the real client.

#include <cstdint>

namespace control {

// Command codes (the `command` of a control packet). C: client to room
// server, S: server to client.
namespace room_command {
inline constexpr std::int32_t hello = 0;                // C, as soon as TLS is up
inline constexpr std::int32_t greeting = 101;           // S, ready for the login
inline constexpr std::int32_t login = 102;              // C
inline constexpr std::int32_t login_answer = 103;       // S
inline constexpr std::int32_t keep_alive = 104;         // C
inline constexpr std::int32_t disconnect_notice = 105;  // S, carries the reason
inline constexpr std::int32_t room_request = 106;       // C, see room_request_type
inline constexpr std::int32_t operation_result = 107;   // S, see operation_kind
inline constexpr std::int32_t fetch = 108;              // C, see data_kind
inline constexpr std::int32_t fetch_answer = 109;       // S
inline constexpr std::int32_t invalidate = 110;         // S, cached data is stale
inline constexpr std::int32_t room_list_change = 112;   // S, see room_list_change
inline constexpr std::int32_t statistics = 113;         // S
inline constexpr std::int32_t users_changed = 114;      // S, upserts and removals
inline constexpr std::int32_t users_gone = 115;         // S, every user left
inline constexpr std::int32_t profile = 116;            // C apply, S changed
inline constexpr std::int32_t profile_result = 117;     // S, apply result
inline constexpr std::int32_t config = 118;             // C apply, S changed
inline constexpr std::int32_t config_result = 119;      // S, apply result
inline constexpr std::int32_t operators = 120;          // C apply, S changed
inline constexpr std::int32_t operators_result = 121;   // S, apply result
inline constexpr std::int32_t custom_status = 302;      // C
// C: clear the room's adult flag; S: asks whether it is to be cleared.
inline constexpr std::int32_t clear_adult_flag = 306;
inline constexpr std::int32_t newer_version = 307;  // S, a newer console exists
}  // namespace room_command

// Data kinds of fetches (108, 109) and invalidations (110).
namespace data_kind {
inline constexpr std::uint8_t users = 1;
inline constexpr std::uint8_t operators = 2;
inline constexpr std::uint8_t config = 5;
}  // namespace data_kind

// Field 1 of a room list change (112).
namespace room_list_change {
inline constexpr std::uint8_t added = 0;
inline constexpr std::uint8_t changed = 1;
inline constexpr std::uint8_t removed = 2;
}  // namespace room_list_change

// Types of room requests: field 1 of command 106, and the `type` argument of
// ctrl_room_request. Registration is never sent to a room server: the
// central server client carries it.
enum room_request_type : std::int32_t {
  k_request_sign_out = 1,
  k_request_kick = 2,
  k_request_reset_statistics = 3,
  k_request_change_password = 4,
  k_request_register = 5,
};

// The `kind` of operation_result callbacks. Kinds 0 to 4 are field 1 of
// command 107 as the server sends it; 5 to 7 are the client's own names for
// the registration answer and the server's 306 and 307.
namespace operation_kind {
inline constexpr std::int32_t sign_in = 0;
inline constexpr std::int32_t sign_out = k_request_sign_out;
inline constexpr std::int32_t kick = k_request_kick;
inline constexpr std::int32_t reset_statistics = k_request_reset_statistics;
inline constexpr std::int32_t change_password = k_request_change_password;
inline constexpr std::int32_t registration = k_request_register;
inline constexpr std::int32_t adult_flag_question = 6;
inline constexpr std::int32_t newer_version = 7;
}  // namespace operation_kind

}  // namespace control
