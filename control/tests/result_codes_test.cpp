/*
 * Checks the tables that turn result codes and stop-reason identifiers into message keys. Each
 * case pairs an input with its expected key, empty where the code has no message. The last test
 * compares the central and disconnect refusal tables, then passes one of their reasons through
 * stop_reason_key.
 */
#include "control/result_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace control {
namespace {

TEST(ResultCodes, SdkKeys) {
  // Zero, negative and unlisted codes such as 6 and 31 map to an empty key, as does 16, which is
  // not an error.
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {0, ""},
      {-1, ""},
      {1, "error_sdk_library_not_initialized"},
      {2, "error_sdk_failed"},
      {6, ""},
      {9, "error_sdk_finished"},
      {14, "error_sdk_not_logged_in"},
      {15, "error_sdk_not_controlled_room"},
      {16, ""},  // not an error: the fetch was sent
      {30, "error_sdk_active_local_session_exists"},
      {31, ""},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(sdk_error_key(code), key) << code;
}

TEST(ResultCodes, OperationKeys) {
  // Gaps inside the range, such as 8, 10 and 15, and codes past 26 give no key.
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {0, ""},
      {1, "error_op_failed"},
      {7, "error_op_room_not_offline"},
      {8, ""},
      {10, ""},
      {15, ""},
      {18, "error_op_cs_kicked"},
      {23, "error_op_cs_unknown_error"},
      {24, "error_op_peu_current_password_invalid"},
      {26, "error_op_peu_new_password_too_long"},
      {27, ""},
      {-5, ""},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(operation_error_key(code), key) << code;
}

TEST(ResultCodes, StopReasonKeysMatchExactly) {
  // Matching is exact: a change of case or a trailing space gives no key.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"connection_closed", "error_stop_reason_disconnected"},
      {"Connection_closed", ""},
      {"connection_closed ", ""},
      {"room_offline", "error_stop_reason_room_stopped"},
      {"af_wrong_password", "error_stop_reason_af_password_not_match"},
      {"af_kicked_another_logon", "error_stop_reason_af_kicked_for_another_user"},
      {"cs_system_down", "error_stop_reason_cs_system_down"},
      {"ssl_certificate_changed", "error_stop_reason_ssl_certificate_changed"},
      {"too_many_users", "error_stop_reason_too_many_users"},
      {"too_many_rooms", "error_stop_reason_too_many_rooms"},
      {"too_much_data", "error_stop_reason_too_much_data"},
      {"text_too_long", "error_stop_reason_text_too_long"},
      {"cs_cannot_resolve", "error_stop_reason_cs_cannot_resolve"},
      {"cs_connection_refused", "error_stop_reason_cs_connection_refused"},
      {"", ""},
      {"made_up", ""},
  };
  for (const auto& [id, key] : cases) EXPECT_EQ(stop_reason_key(id), key) << id;
}

TEST(ResultCodes, RefusalTablesDifferOnAdultAndUnlistedCodes) {
  struct Case {
    std::uint32_t code;
    std::string central;
    std::string disconnect;
  };
  // The central table names each unlisted code cs_unknown_error, while the disconnect table names
  // it room_offline. Code 105 differs too: kicked-as-adult from central, but room_offline on
  // disconnect.
  const std::vector<Case> cases = {
      {1, "af_wrong_password", "af_wrong_password"},
      {2, "af_wrong_nickname", "af_wrong_nickname"},
      {101, "af_kicked_another_logon", "af_kicked_another_logon"},
      {102, "af_kicked_by_server", "af_kicked_by_server"},
      {103, "af_kicked_internal", "af_kicked_internal"},
      {105, "af_kicked_as_adult", "room_offline"},
      {109, "af_country_blocked", "af_country_blocked"},
      {0, "cs_unknown_error", "room_offline"},
      {104, "cs_unknown_error", "room_offline"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(central_refusal_reason(c.code), c.central) << c.code;
    EXPECT_EQ(disconnect_refusal_reason(c.code), c.disconnect) << c.code;
  }
  // The disconnect reason for 105 leads to the room-stopped message through stop_reason_key.
  EXPECT_EQ(stop_reason_key(disconnect_refusal_reason(105)), "error_stop_reason_room_stopped");
}

}  // namespace
}  // namespace control
