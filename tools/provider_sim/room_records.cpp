/*
 * Holds the data rules and wire encodings of a simulated room: the table of configuration
 * parameters and how a value is checked against it, profile items by id, and one encoder per
 * record. Each encoder fills a control packet with command -1 and returns its serialized bytes,
 * which callers place as a bytes field inside a larger packet. generated_user turns an index into
 * a nickname and user record through a fixed mix, so churn and large rooms come out the same on
 * each run.
 */
#include "tools/provider_sim/room_records.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace provider_sim {
namespace {

using net::control_packet;

// Accepts only 1 to 10 ASCII digits, so signs, spaces and empty text fail. Parsing into 64 bits
// lets a 10-digit value such as "4294967296" be read and then rejected for exceeding 32 bits.
// `out` is written only on success.
bool parse_u32(std::string_view text, std::uint32_t& out) {
  if (text.empty() || text.size() > 10) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  std::uint64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || v > 0xFFFFFFFFu) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// The serialized form is what goes into the outer packet's bytes field.
std::string nested(const control_packet& p) { return p.serialize(); }

}  // namespace

// Items 1-5 map to texts[0..4] and item 6 to the flags in decimal. An unknown id gives an empty
// string, the same as an empty text item.
std::string profile_record::item(int id) const {
  if (id >= 1 && id <= 5) return texts[id - 1];
  if (id == 6) return std::to_string(flags);
  return {};
}

bool profile_record::set_item(int id, const std::string& value) {
  if (id >= 1 && id <= 5) {
    texts[id - 1] = value;
    return true;
  }
  // Returns true for item 6 only when the text is a decimal number from 0 to 255.
  if (id == 6) return parse_u32(value, flags) && flags <= 0xFF;
  return false;
}

// Built once on first call; the returned reference stays valid for the program's life. Entries
// give name, type, default, min, max, then needs_sign_in and also_zero. So talk_time_limit
// defaults to "0", which passes only through also_zero. For text entries max is the length limit.
const std::vector<config_parameter>& config_parameters() {
  static const std::vector<config_parameter> table = {
      {"line_breaks_count", config_type_number, "5", 3, 20},
      {"talk_time_limit", config_type_number, "0", 10, 120, false, true},
      {"block_mic_time", config_type_number, "30", 0, 99999},
      {"punish_expire_time", config_type_number, "600", 0, 999999},
      {"spam_protection", config_type_switch, "on"},
      {"disable_cams", config_type_switch, "off"},
      {"teens_only", config_type_switch, "off"},
      {"deny_bots", config_type_switch, "off"},
      {"disable_talk_controls", config_type_switch, "off"},
      {"commands_enabled", config_type_switch, "on"},
      {"only_owners_set_topic", config_type_switch, "off"},
      {"disable_hyperlinks", config_type_switch, "off"},
      {"no_pop_feature", config_type_switch, "off"},
      {"audio_mode", config_type_number, "0", 0, 2, true},
      {"audio_mode1_count", config_type_number, "4", 2, 16, true},
      {"room_password", config_type_text, "", 0, 19},
      {"password_protected_room", config_type_switch, "off"},
      {"add_owner_password", config_type_text, "", 0, 19},
      {"allow_web_clients", config_type_switch, "on"},
      {"motd", config_type_text, "", 0, 16000},
      {"require_agreement", config_type_switch, "off"},
  };
  return table;
}

// Linear, exact and case-sensitive match on the name; nullptr when none matches.
const config_parameter* find_config_parameter(std::string_view name) {
  for (const config_parameter& p : config_parameters()) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Any type other than switch or number is checked as text. For example, talk_time_limit with "5"
// parses, is not the allowed 0 and is below 10, so it gets "must be a number from 10 to 120 or 0".
std::string config_value_problem(const config_parameter& p, std::string_view value) {
  switch (p.type) {
    case config_type_switch:
      if (value != "on" && value != "off") return "must be \"on\" or \"off\"";
      return {};
    case config_type_number: {
      std::uint32_t v = 0;
      // Built before parsing, so unparsable text and an out-of-range number get the same message.
      const std::string range = "must be a number from " + std::to_string(p.min) + " to " + std::to_string(p.max) +
                                (p.also_zero ? " or 0" : "");
      if (!parse_u32(value, v)) return range;
      if (p.also_zero && v == 0) return {};
      if (v < p.min || v > p.max) return range;
      return {};
    }
    default:
      // For text entries `max` is a length in bytes: a motd of 16001 bytes is refused.
      if (value.size() > p.max) return "longer than " + std::to_string(p.max) + " characters";
      // Passwords keep to what the console's password filter lets through.
      if (p.name.ends_with("password") &&
          !std::all_of(value.begin(), value.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 32 && u <= 127;
          })) {
        return "holds characters outside 32-127";
      }
      return {};
  }
}

// Keyed by name, so later iteration (encode_config included) runs in alphabetical order, not table
// order. `number` starts at 0 and `extra` empty.
std::map<std::string, config_record> default_config() {
  std::map<std::string, config_record> out;
  for (const config_parameter& p : config_parameters()) {
    out[std::string(p.name)] = config_record{p.type, std::string(p.default_value), 0, {}};
  }
  return out;
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  // The cast keeps bytes above 127 from reaching std::tolower as negative values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Field ids follow room_info_record; id 9 is not written.
std::string encode_room_info(const std::string& nickname, const room_info_record& info) {
  control_packet p(-1);
  p.add_field(net::make_field_bytes(1, nickname));
  p.add_field(net::make_field_bytes(2, info.second_text));
  p.add_field(net::make_field_u32(3, info.flags));
  p.add_field(net::make_field_u32(4, info.gift));
  p.add_field(net::make_field_u32(5, info.disconnectable));
  p.add_field(net::make_field_u32(6, info.count));
  p.add_field(net::make_field_u8(7, info.status));
  p.add_field(net::make_field_u32(8, info.value8));
  p.add_field(net::make_field_bytes(10, info.status_text));
  p.add_field(net::make_field_u32(11, info.gift_level));
  p.add_field(net::make_field_u32(12, info.value12));
  p.add_field(net::make_field_u32(13, info.membership));
  return nested(p);
}

std::string encode_statistics(const statistics_record& s) {
  control_packet p(-1);
  p.add_field(net::make_field_u64(9, s.visits));
  p.add_field(net::make_field_u32(240, s.second));
  return nested(p);
}

// Items 4 and 5 swap wire fields and the flags go out as field 5, so fields 1-6 carry items 1, 2,
// 3, 5, 6, 4.
std::string encode_profile(const profile_record& pr) {
  control_packet p(-1);
  p.add_field(net::make_field_bytes(1, pr.texts[0]));
  p.add_field(net::make_field_bytes(2, pr.texts[1]));
  p.add_field(net::make_field_bytes(3, pr.texts[2]));
  p.add_field(net::make_field_bytes(4, pr.texts[4]));  // item 5
  p.add_field(net::make_field_u32(5, pr.flags));       // item 6
  p.add_field(net::make_field_bytes(6, pr.texts[3]));  // item 4
  return nested(p);
}

std::string encode_config(const std::map<std::string, config_record>& config) {
  control_packet p(-1);
  p.add_field(net::make_field_u32(1, static_cast<std::uint32_t>(config.size())));
  // Field 1 holds the entry count; each entry then takes five ids in a row from 2. With three
  // entries the ids run 2-6, 7-11 and 12-16.
  std::int32_t b = 2;
  for (const auto& [name, e] : config) {
    p.add_field(net::make_field_bytes(b, name));
    p.add_field(net::make_field_u8(b + 1, e.type));
    p.add_field(net::make_field_bytes(b + 2, e.value));
    p.add_field(net::make_field_u32(b + 3, e.number));
    p.add_field(net::make_field_bytes(b + 4, e.extra));
    b += 5;
  }
  return nested(p);
}

std::string encode_user(const std::string& nickname, const user_record& u) {
  control_packet p(-1);
  p.add_field(net::make_field_bytes(1, nickname));
  p.add_field(net::make_field_u8(2, u.detail));
  p.add_field(net::make_field_u32(3, u.flags));
  p.add_field(net::make_field_u32(4, u.gift));
  p.add_field(net::make_field_u32(5, u.field5));
  p.add_field(net::make_field_u32(6, u.top_level));
  p.add_field(net::make_field_u32(7, u.presence));
  return nested(p);
}

std::string encode_user_list(const std::map<std::string, user_record>& users) {
  control_packet p(-1);
  p.add_field(net::make_field_u32(1, static_cast<std::uint32_t>(users.size())));
  std::int32_t id = 2;
  // Each user travels as its own nested record in fields 2, 3, ... in nickname order, after the
  // count in field 1.
  for (const auto& [nickname, u] : users) p.add_field(net::make_field_bytes(id++, encode_user(nickname, u)));
  return nested(p);
}

// Not a packet but one flat byte string: per operator a length byte, the name, then a level byte.
// "bob" at level 2 becomes 0x03 'b' 'o' 'b' 0x02. There is no count prefix.
std::string encode_operators(const std::map<std::string, std::uint8_t>& operators) {
  std::string out;
  for (const auto& [nickname, level] : operators) {
    // Records hold at most 255 bytes of name; longer ones are never stored.
    if (nickname.size() > 255) continue;
    out.push_back(static_cast<char>(nickname.size()));
    out += nickname;
    out.push_back(static_cast<char>(level));
  }
  return out;
}

// Each property reads the mixed value shifted by a different amount, so the same index always
// yields the same nickname and record.
std::pair<std::string, user_record> generated_user(std::string_view prefix, std::uint64_t index) {
  // splitmix64: well mixed, and the same on every platform.
  std::uint64_t z = index + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  user_record u;
  std::uint32_t flags = 0;
  if (z & 1) flags |= 0x0004;                     // half are female
  // By the header's table: about 1 in 7 get attribute_1, 1 in 11 attribute_2, 1 in 13
  // status_variant_4 and 1 in 17 greyed.
  if ((z >> 1) % 7 == 0) flags |= 0x0002;
  if ((z >> 4) % 11 == 0) flags |= 0x0800;
  if ((z >> 8) % 13 == 0) flags |= 0x0100;
  if ((z >> 12) % 17 == 0) flags |= 0x0040;
  if ((z >> 16) % 29 == 0) flags |= 0x0008;       // a few operators
  // About 1 in 97 are privileged and friend together; 1 in 29 are privileged alone.
  if ((z >> 20) % 97 == 0) flags |= 0x0008 | 0x0010;
  if ((z >> 24) % 211 == 0) flags |= 0x0080;      // the odd bot
  u.flags = flags;
  static constexpr std::uint32_t gifts[] = {0, 0, 0, 0, 2, 11, 26, 80, 120, 300, 700, 1200, 8000, 20000};
  // Four of the fourteen entries are 0, so about 2 in 7 users carry no gift.
  u.gift = gifts[(z >> 32) % std::size(gifts)];
  // About 1 in 53 users get a top level from 1 to 5; the rest get 0.
  u.top_level = (z >> 40) % 53 == 0 ? static_cast<std::uint32_t>(1 + (z >> 48) % 5) : 0;
  u.presence = static_cast<std::uint32_t>((z >> 44) % 3);
  // About a quarter of users get a detail from 1 to 5; the rest get 0.
  u.detail = static_cast<std::uint8_t>((z >> 52) % 4 == 0 ? 1 + (z >> 56) % 5 : 0);
  char digits[24];
  // A 64-bit index has at most 20 decimal digits, so 24 bytes are enough. Prefix "guest" with
  // index 42 gives "guest42"; for one prefix, distinct indexes give distinct nicknames.
  const auto r = std::to_chars(digits, digits + sizeof digits, index);
  std::string nickname(prefix);
  nickname.append(digits, r.ptr);
  return {std::move(nickname), u};
}

}  // namespace provider_sim
