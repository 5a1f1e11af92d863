#pragma once
// What a simulated room server knows about one room, and how each record is
// written into the nested packets of the room control protocol. The
// configuration parameters are the ones the console's settings pages bind,
// each with the values those pages can produce.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/control_packet.h"

namespace provider_sim {

struct room_info_record {
  std::string second_text;           // field 2, carried only
  std::uint32_t flags = 0;           // field 3; bit 0: password-protected
  std::uint32_t gift = 0;            // field 4
  std::uint32_t disconnectable = 1;  // field 5
  std::uint32_t count = 0;           // field 6
  std::uint8_t status = 3;           // field 7: 3 online, 2 reconnecting, else offline
  std::uint32_t value8 = 0;          // field 8
  std::string status_text;           // field 10
  std::uint32_t gift_level = 0;      // field 11
  std::uint32_t value12 = 0;         // field 12
  std::uint32_t membership = 0;      // field 13
};

inline constexpr std::uint8_t status_online = 3;
inline constexpr std::uint8_t status_offline = 1;

struct statistics_record {
  std::uint64_t visits = 0;  // field 9
  std::uint32_t second = 0;  // field 240
};

// Indexed by profile item id 1-5 (texts) and 6 (the flags number); the wire
// fields of items 4 and 5 are swapped and item 6 travels as field 5.
struct profile_record {
  std::string texts[5];  // items 1..5
  std::uint32_t flags = 0;

  std::string item(int id) const;           // item 6 as decimal text
  bool set_item(int id, const std::string& value);  // false: unknown id or bad number
};

struct config_record {
  std::uint8_t type = 0;
  std::string value;
  std::uint32_t number = 0;
  std::string extra;
};

// Config entry types on the wire: what kind of control edits the value.
inline constexpr std::uint8_t config_type_text = 0;
inline constexpr std::uint8_t config_type_number = 1;
inline constexpr std::uint8_t config_type_switch = 2;

struct user_record {
  std::uint8_t detail = 0;     // field 2
  std::uint32_t flags = 0;     // field 3
  std::uint32_t gift = 0;      // field 4
  std::uint32_t field5 = 0;    // field 5, not shown by the console
  std::uint32_t top_level = 0; // field 6
  std::uint32_t presence = 0;  // field 7
};

// Flag bits of a user, by the names the scenario uses.
struct user_flag_name {
  std::string_view name;
  std::uint32_t bit;
};
inline constexpr user_flag_name user_flag_names[] = {
    {"attribute_1", 0x0002}, {"female", 0x0004},         {"privileged", 0x0008},       {"friend", 0x0010},
    {"owner", 0x0020},       {"greyed", 0x0040},         {"bot", 0x0080},              {"status_variant_4", 0x0100},
    {"status_variant_0", 0x0200}, {"grey_name", 0x0400}, {"attribute_2", 0x0800},      {"super_user", 0x1000},
};

// The room as its server holds it.
struct room_record {
  room_info_record info;
  statistics_record statistics;
  profile_record profile;
  std::map<std::string, config_record> config;  // every known parameter
  std::map<std::string, user_record> users;
  std::map<std::string, std::uint8_t> operators;  // lower-case nickname → level 1-4
};

// A configuration parameter the settings pages bind, and its valid values.
struct config_parameter {
  std::string_view name;
  std::uint8_t type;
  std::string_view default_value;
  std::uint32_t min = 0, max = 0;  // numbers: range; texts: maximum length in max
  bool needs_sign_in = false;      // a change takes effect at the next sign-in
  bool also_zero = false;          // numbers: 0 is valid outside the range
};
const std::vector<config_parameter>& config_parameters();
const config_parameter* find_config_parameter(std::string_view name);
// Empty when `value` is valid for the parameter, else why not.
std::string config_value_problem(const config_parameter& p, std::string_view value);
// Every parameter at its default.
std::map<std::string, config_record> default_config();

inline constexpr std::uint8_t max_operator_level = 4;
// Room account passwords the server accepts.
inline constexpr std::size_t min_account_password = 6;
inline constexpr std::size_t max_account_password = 19;

std::string lower_case(std::string_view text);

// Nested records, serialized.
std::string encode_room_info(const std::string& nickname, const room_info_record& info);
std::string encode_statistics(const statistics_record& s);
std::string encode_profile(const profile_record& p);
std::string encode_config(const std::map<std::string, config_record>& config);
std::string encode_user(const std::string& nickname, const user_record& u);
std::string encode_user_list(const std::map<std::string, user_record>& users);
std::string encode_operators(const std::map<std::string, std::uint8_t>& operators);

// Deterministic users for large rooms and churn: the same index gives the
// same user on every run.
std::pair<std::string, user_record> generated_user(std::string_view prefix, std::uint64_t index);

}  // namespace provider_sim
