#pragma once
// The three vocabularies of what went wrong between the console and its
// rooms, and their string keys in the language pack. Append only: values
// travel between threads, peers and the GUI, so none is ever reused.

#include <cstdint>
#include <string_view>

namespace control {

// Results of the façade functions.
namespace ctrl_result {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t start_failed = -1;
inline constexpr std::int32_t not_initialized = 1;
inline constexpr std::int32_t failed = 2;
inline constexpr std::int32_t local_session_created = 3;
inline constexpr std::int32_t session_not_found = 4;
inline constexpr std::int32_t incorrect_login_info = 5;
inline constexpr std::int32_t no_such_session = 6;
inline constexpr std::int32_t incorrect_login_sequence = 8;
inline constexpr std::int32_t finished = 9;
inline constexpr std::int32_t local_server_not_started = 10;
inline constexpr std::int32_t not_logged_in = 14;
inline constexpr std::int32_t not_controlled_room = 15;
inline constexpr std::int32_t fetch_sent = 16;
inline constexpr std::int32_t not_filled = 17;
inline constexpr std::int32_t fetch_outstanding = 18;
inline constexpr std::int32_t apply_outstanding = 19;
inline constexpr std::int32_t nothing_to_apply = 20;
inline constexpr std::int32_t active_local_session_exists = 30;
}  // namespace ctrl_result

// Answers of ctrl_start. "Already started" shares its value with
// ctrl_result::not_initialized; callers tell the two apart by the function
// they called, and compare with these names.
namespace start_result {
inline constexpr std::int32_t started = ctrl_result::success;
inline constexpr std::int32_t already_started = ctrl_result::not_initialized;
inline constexpr std::int32_t failed = ctrl_result::start_failed;  // or half started: call ctrl_stop
}  // namespace start_result

// Results of room operations, from a room server or the central server client.
namespace op_result {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t failed = 1;
inline constexpr std::int32_t not_authenticated = 2;
inline constexpr std::int32_t not_allowed = 3;
inline constexpr std::int32_t unknown_room = 4;
inline constexpr std::int32_t room_not_online = 5;
inline constexpr std::int32_t room_not_online_or_connecting = 6;
inline constexpr std::int32_t room_not_offline = 7;
inline constexpr std::int32_t no_changes = 10;  // also a non-error fetch result
inline constexpr std::int32_t cert_file_write_error = 11;
inline constexpr std::int32_t cert_file_load_error = 12;
inline constexpr std::int32_t incorrect_room_name = 13;
inline constexpr std::int32_t disk_operations_failed = 14;
inline constexpr std::int32_t password_not_set = 16;
inline constexpr std::int32_t cs_kicked = 18;
inline constexpr std::int32_t room_signed_off = 19;
inline constexpr std::int32_t cs_response_timeout = 20;
inline constexpr std::int32_t cs_connection_closed = 21;
inline constexpr std::int32_t cs_nickname_already_used = 22;
inline constexpr std::int32_t cs_unknown_error = 23;
inline constexpr std::int32_t current_password_invalid = 24;
inline constexpr std::int32_t new_password_too_short = 25;
inline constexpr std::int32_t new_password_too_long = 26;
}  // namespace op_result

// Why a session ended or could not start. Compared exactly.
namespace reason {
inline constexpr std::string_view connection_closed = "connection_closed";
inline constexpr std::string_view connection_not_opened = "connection_not_opened";
inline constexpr std::string_view client_closed_connection = "client_closed_connection";
inline constexpr std::string_view client_ssl_not_initialized = "client_ssl_not_initialized";
inline constexpr std::string_view ssl_closed = "ssl_closed";
inline constexpr std::string_view connection_timeout = "connection_timeout";
inline constexpr std::string_view not_supported_version = "not_supported_version";
inline constexpr std::string_view login_or_password_not_set = "login_or_password_not_set";
inline constexpr std::string_view ssl_not_initialized = "ssl_not_initialized";
inline constexpr std::string_view wrong_logon = "wrong_logon";
inline constexpr std::string_view room_deleted = "room_deleted";
inline constexpr std::string_view room_offline = "room_offline";
inline constexpr std::string_view cs_unknown_error = "cs_unknown_error";
inline constexpr std::string_view cs_response_timeout = "cs_response_timeout";
inline constexpr std::string_view cs_incorrect_password = "cs_incorrect_password";
inline constexpr std::string_view cs_room_not_exists = "cs_room_not_exists";
inline constexpr std::string_view cs_room_offline = "cs_room_offline";
inline constexpr std::string_view cs_system_down = "cs_system_down";
// The central server's host name did not resolve; its connection was refused.
inline constexpr std::string_view cs_cannot_resolve = "cs_cannot_resolve";
inline constexpr std::string_view cs_connection_refused = "cs_connection_refused";
inline constexpr std::string_view af_wrong_password = "af_wrong_password";
inline constexpr std::string_view af_wrong_nickname = "af_wrong_nickname";
inline constexpr std::string_view af_kicked_another_logon = "af_kicked_another_logon";
inline constexpr std::string_view af_kicked_by_server = "af_kicked_by_server";
inline constexpr std::string_view af_kicked_internal = "af_kicked_internal";
inline constexpr std::string_view af_kicked_as_adult = "af_kicked_as_adult";
inline constexpr std::string_view af_country_blocked = "af_country_blocked";
// The room server's certificate differs from the one pinned for its address.
inline constexpr std::string_view ssl_certificate_changed = "ssl_certificate_changed";
// The room server sent more users for a room than a session may hold.
inline constexpr std::string_view too_many_users = "too_many_users";
// It listed more rooms than a session may hold.
inline constexpr std::string_view too_many_rooms = "too_many_rooms";
// It sent more data than a session may hold.
inline constexpr std::string_view too_much_data = "too_much_data";
// It sent a text longer than the protocol allows.
inline constexpr std::string_view text_too_long = "text_too_long";
}  // namespace reason

// String keys; empty when the value shows no text.
std::string_view sdk_error_key(std::int32_t code);
std::string_view operation_error_key(std::int32_t code);
std::string_view stop_reason_key(std::string_view identifier);

// Refusal codes to reason identifiers. The central server's lookup answer
// and a room server's "room_offline" notice use different tables.
std::string_view central_refusal_reason(std::uint32_t code);
std::string_view disconnect_refusal_reason(std::uint32_t code);  // keeps "room_offline" when unlisted

}  // namespace control
