/*
 * Turns result codes and reason identifiers into language-pack keys, and numeric refusal codes
 * into reason identifiers. Each public function is a single front-to-back search of one constexpr
 * table, where the first matching row wins. A value missing from a table yields the search's
 * fallback: an empty key for the three key functions, and a reason identifier for the two refusal
 * functions. Both refusal functions share one table. The central lookup also handles code 105
 * itself and falls back differently.
 */
#include "control/result_codes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace control {
namespace {

// Linear search over a table of at most 32 rows. The returned view points at the table's static
// text, or is `fallback`, which defaults to an empty view.
template <typename Key, std::size_t N>
std::string_view lookup(const std::array<std::pair<Key, std::string_view>, N>& table, const Key& key,
                        std::string_view fallback = {}) {
  const auto it = std::find_if(table.begin(), table.end(), [&](const auto& row) { return row.first == key; });
  return it == table.end() ? fallback : it->second;
}

// The array size must move with the rows: extra rows fail to compile, and missing rows become
// value-initialised {0, empty} rows. start_failed maps to an empty key explicitly. Unlisted codes
// such as success, no_such_session or fetch_sent get an empty key through the fallback.
constexpr std::array<std::pair<std::int32_t, std::string_view>, 12> sdk_keys{{
    {ctrl_result::not_initialized, "error_sdk_library_not_initialized"},
    {ctrl_result::failed, "error_sdk_failed"},
    {ctrl_result::local_session_created, "error_sdk_local_session_created"},
    {ctrl_result::session_not_found, "error_sdk_session_not_found"},
    {ctrl_result::incorrect_login_info, "error_sdk_incorrect_login_info"},
    {ctrl_result::incorrect_login_sequence, "error_sdk_incorrect_login_sequence"},
    {ctrl_result::finished, "error_sdk_finished"},
    {ctrl_result::local_server_not_started, "error_sdk_local_server_not_started"},
    {ctrl_result::not_logged_in, "error_sdk_not_logged_in"},
    {ctrl_result::not_controlled_room, "error_sdk_not_controlled_room"},
    {ctrl_result::active_local_session_exists, "error_sdk_active_local_session_exists"},
    {ctrl_result::start_failed, ""},
}};

// success maps to empty explicitly. no_changes (10) is not listed, so it also yields an empty key
// through the fallback.
constexpr std::array<std::pair<std::int32_t, std::string_view>, 22> operation_keys{{
    {op_result::failed, "error_op_failed"},
    {op_result::not_authenticated, "error_op_not_authenticated"},
    {op_result::not_allowed, "error_op_not_allowed"},
    {op_result::unknown_room, "error_op_unknown_room"},
    {op_result::room_not_online, "error_op_room_not_online"},
    {op_result::room_not_online_or_connecting, "error_op_room_not_online_or_connecting"},
    {op_result::room_not_offline, "error_op_room_not_offline"},
    {op_result::cert_file_write_error, "error_op_cert_file_write_error"},
    {op_result::cert_file_load_error, "error_op_cert_file_load_error"},
    {op_result::incorrect_room_name, "error_op_incorrect_room_name"},
    {op_result::disk_operations_failed, "error_op_disk_operations_failed"},
    {op_result::password_not_set, "error_op_password_not_set"},
    {op_result::cs_kicked, "error_op_cs_kicked"},
    {op_result::room_signed_off, "error_op_room_signed_off"},
    {op_result::cs_response_timeout, "error_op_cs_response_timeout"},
    {op_result::cs_connection_closed, "error_op_cs_connection_closed"},
    {op_result::cs_nickname_already_used, "error_op_cs_nickname_already_used"},
    {op_result::cs_unknown_error, "error_op_cs_unknown_error"},
    {op_result::current_password_invalid, "error_op_peu_current_password_invalid"},
    {op_result::new_password_too_short, "error_op_peu_new_password_too_short"},
    {op_result::new_password_too_long, "error_op_peu_new_password_too_long"},
    {op_result::success, ""},
}};

// Keys are matched by the characters of the string_view, so an identifier held in any buffer
// matches if its text is equal. A key's text can differ from its identifier, e.g. room_offline
// gives "error_stop_reason_room_stopped".
constexpr std::array<std::pair<std::string_view, std::string_view>, 32> reason_keys{{
    {reason::connection_closed, "error_stop_reason_disconnected"},
    {reason::connection_not_opened, "error_stop_reason_not_opened"},
    {reason::client_closed_connection, "error_stop_reason_client_disconnected"},
    {reason::client_ssl_not_initialized, "error_stop_reason_ssl_init_error"},
    {reason::ssl_closed, "error_stop_reason_ssl_closed"},
    {reason::connection_timeout, "error_stop_reason_timeout"},
    {reason::not_supported_version, "error_stop_reason_not_supported_version"},
    {reason::login_or_password_not_set, "error_stop_reason_login_or_password_not_set"},
    {reason::ssl_not_initialized, "error_stop_reason_ssl_not_initialized"},
    {reason::wrong_logon, "error_stop_reason_wrong_logon"},
    {reason::room_deleted, "error_stop_reason_room_deleted"},
    {reason::room_offline, "error_stop_reason_room_stopped"},
    {reason::cs_unknown_error, "error_stop_reason_cs_unknown_error"},
    {reason::cs_response_timeout, "error_stop_reason_cs_response_timeout"},
    {reason::cs_incorrect_password, "error_stop_reason_cs_incorrect_password"},
    {reason::cs_room_not_exists, "error_stop_reason_cs_room_not_exists"},
    {reason::cs_room_offline, "error_stop_reason_cs_room_offline"},
    {reason::cs_system_down, "error_stop_reason_cs_system_down"},
    {reason::cs_cannot_resolve, "error_stop_reason_cs_cannot_resolve"},
    {reason::cs_connection_refused, "error_stop_reason_cs_connection_refused"},
    {reason::af_wrong_password, "error_stop_reason_af_password_not_match"},
    {reason::af_wrong_nickname, "error_stop_reason_af_nick_not_exists"},
    {reason::af_kicked_another_logon, "error_stop_reason_af_kicked_for_another_user"},
    {reason::af_kicked_by_server, "error_stop_reason_af_removed_by_server_request"},
    {reason::af_kicked_internal, "error_stop_reason_af_removed_internal_error"},
    {reason::af_kicked_as_adult, "error_stop_reason_af_kicked_as_adult"},
    {reason::af_country_blocked, "error_stop_reason_af_country_blocked"},
    {reason::ssl_certificate_changed, "error_stop_reason_ssl_certificate_changed"},
    {reason::too_many_users, "error_stop_reason_too_many_users"},
    {reason::too_many_rooms, "error_stop_reason_too_many_rooms"},
    {reason::too_much_data, "error_stop_reason_too_much_data"},
    {reason::text_too_long, "error_stop_reason_text_too_long"},
}};

// Values are reason identifiers, not language keys, and each appears in reason_keys, so
// stop_reason_key turns any of them into a key. Both refusal functions read this table.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 6> shared_refusals{{
    {1, reason::af_wrong_password},
    {2, reason::af_wrong_nickname},
    {101, reason::af_kicked_another_logon},
    {102, reason::af_kicked_by_server},
    {103, reason::af_kicked_internal},
    {109, reason::af_country_blocked},
}};

}  // namespace

// For example, 5 gives "error_sdk_incorrect_login_info", while 0 (success) and 6 give an empty
// key.
std::string_view sdk_error_key(std::int32_t code) { return lookup(sdk_keys, code); }

std::string_view operation_error_key(std::int32_t code) { return lookup(operation_keys, code); }

// Any identifier not in reason_keys, including an empty one, gives an empty key.
std::string_view stop_reason_key(std::string_view identifier) { return lookup(reason_keys, identifier); }

// 105 is tested before the shared table, so only this function maps it. For example, 1 gives
// af_wrong_password, 105 gives af_kicked_as_adult, and 104 falls back to cs_unknown_error.
std::string_view central_refusal_reason(std::uint32_t code) {
  if (code == 105) return reason::af_kicked_as_adult;  // only the central server reports this one
  return lookup(shared_refusals, code, reason::cs_unknown_error);
}

// Same table without the 105 case: 105, 0 and any other unlisted code all give room_offline.
std::string_view disconnect_refusal_reason(std::uint32_t code) {
  return lookup(shared_refusals, code, reason::room_offline);
}

}  // namespace control
