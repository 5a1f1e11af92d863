/*
 * Converts room records between nested control packets and plain structs, and handles the
 * length-prefixed operator record bytes, nickname folding and profile item ids. Readers parse the
 * bytes into a packet, and a failed parse becomes an empty packet, so every member reads as zero
 * or empty. List readers first bound the announced count with present_records, then stop at the
 * first record whose key text is empty. Writers add fields under the same ids their readers use
 * and serialize the packet. Each reader and writer pair must keep its field ids and widths in
 * step.
 */
#include "control/room_records.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace control {

namespace {

// On a failed parse the default packet is returned instead of `p`, so nothing from damaged bytes
// is read.
net::control_packet parse_nested(std::string_view bytes) {
  net::control_packet p;
  if (!p.parse(bytes)) return net::control_packet();
  return p;
}

// Empty text adds no field at all. text_of reads that absence back as empty, but present_records
// treats it as the end of a run.
void put_text(net::control_packet& p, std::int32_t id, const std::string& text) {
  if (!text.empty()) p.add_field(net::make_field_bytes(id, text));
}

}  // namespace

// `id` is 64-bit so `id += stride` cannot overflow, and it is checked against INT32_MAX before the
// cast. Example: announced 3, first 2, stride 5, fields 2 and 7 present and 12 absent gives count
// 2 with complete false.
record_run present_records(const net::control_packet& packet, std::uint32_t announced, std::int32_t first,
                           std::int32_t stride) {
  const auto& fields = packet.all_fields();
  record_run run;
  std::int64_t id = first;
  // Each record present stands on a field of its own, so the loop ends
  // within the packet's field count whatever the announced count says.
  while (run.count < announced && id <= INT32_MAX && fields.count(static_cast<std::int32_t>(id)) != 0) {
    ++run.count;
    id += stride;
  }
  run.complete = run.count == announced;
  return run;
}

std::string text_of(const net::control_packet& packet, std::int32_t id) {
  const std::string* data = packet.field_data(id);
  return data ? *data : std::string();
}

// The view points into the packet's own storage. In read_user_list the packet `p` outlives every
// use of it.
std::string_view bytes_of(const net::control_packet& packet, std::int32_t id) {
  const std::string* data = packet.field_data(id);
  return data ? std::string_view(*data) : std::string_view();
}

// Field 7 is read as one byte, matching write_room_info's u8. Field 9 is not part of this record.
room_info read_room_info(std::string_view bytes) {
  const net::control_packet p = parse_nested(bytes);
  room_info r;
  r.nickname = text_of(p, 1);
  r.second_text = text_of(p, 2);
  r.flags = p.get_field(3).as_u32();
  r.gift = p.get_field(4).as_u32();
  r.disconnectable = p.get_field(5).as_u32();
  r.count = p.get_field(6).as_u32();
  r.gift_level = p.get_field(11).as_u32();
  r.value12 = p.get_field(12).as_u32();
  r.membership = p.get_field(13).as_u32();
  r.status = p.get_field(7).as_u8();
  r.value8 = p.get_field(8).as_u32();
  r.status_text = text_of(p, 10);
  return r;
}

room_statistics read_statistics(std::string_view bytes) {
  const net::control_packet p = parse_nested(bytes);
  return room_statistics{p.get_field(9).as_u64(), p.get_field(240).as_u32()};
}

room_profile read_profile(std::string_view bytes) {
  const net::control_packet p = parse_nested(bytes);
  room_profile r;
  r.text1 = text_of(p, 1);
  r.text2 = text_of(p, 2);
  r.text3 = text_of(p, 3);
  r.text4 = text_of(p, 4);
  r.number = p.get_field(5).as_u32();
  r.text6 = text_of(p, 6);
  return r;
}

// Entry i occupies fields 2+5i to 6+5i: name, type (u8), value, number and extra. For example,
// entry 1 uses fields 7 to 11.
config_map read_config_list(std::string_view bytes) {
  const net::control_packet p = parse_nested(bytes);
  config_map out;
  const std::uint32_t n = present_records(p, p.get_field(1).as_u32(), 2, 5).count;
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto b = static_cast<std::int32_t>(2 + 5 * i);
    config_entry e;
    e.name = text_of(p, b);
    if (e.name.empty()) break;  // not an entry: the list was cut short
    e.type = p.get_field(b + 1).as_u8();
    e.value = text_of(p, b + 2);
    e.number = static_cast<std::int32_t>(p.get_field(b + 3).as_u32());
    e.extra = text_of(p, b + 4);
    out.emplace(e.name, std::move(e));  // a repeated name keeps the first
  }
  return out;
}

user_entry read_user_entry(std::string_view bytes) {
  const net::control_packet p = parse_nested(bytes);
  user_entry u;
  u.nickname = text_of(p, 1);
  u.field2 = p.get_field(2).as_u8();
  u.field3 = p.get_field(3).as_u32();
  u.field4 = p.get_field(4).as_u32();
  u.field5 = p.get_field(5).as_u32();
  u.field6 = p.get_field(6).as_u32();
  u.field7 = p.get_field(7).as_u32();
  return u;
}

// Each record is a nested packet in its own field, from field 2 on with stride 1. The reserve uses
// the bounded count, never the announced one.
std::vector<user_entry> read_user_list(std::string_view bytes) {
  const net::control_packet p = parse_nested(bytes);
  std::vector<user_entry> out;
  const std::uint32_t n = present_records(p, p.get_field(1).as_u32(), 2).count;
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    user_entry user = read_user_entry(bytes_of(p, static_cast<std::int32_t>(2 + i)));
    if (user.nickname.empty()) break;  // not a user record: the list was cut short
    out.push_back(std::move(user));
  }
  return out;
}

// A record needs its length byte, `length` name bytes and a level byte. For example, "\x03abc\x05"
// (5 bytes) fits exactly, reads {"abc", 5} and ends at 5. A trailing partial record is dropped. A
// repeated folded nickname overwrites the earlier level, unlike read_config_list.
std::map<std::string, std::int32_t> read_operator_records(std::string_view bytes) {
  std::map<std::string, std::int32_t> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = static_cast<std::uint8_t>(bytes[at]);
    if (at + 1 + length + 1 > bytes.size()) break;
    const std::string nick = fold_nickname(bytes.substr(at + 1, length));
    const std::int32_t level = static_cast<std::uint8_t>(bytes[at + 1 + length]);
    out[nick] = level;
    at += length + 2;
  }
  return out;
}

std::string write_room_info(const room_info& r) {
  net::control_packet p(-1);
  put_text(p, 1, r.nickname);
  put_text(p, 2, r.second_text);
  p.add_field(net::make_field_u32(3, r.flags));
  p.add_field(net::make_field_u32(4, r.gift));
  p.add_field(net::make_field_u32(5, r.disconnectable));
  p.add_field(net::make_field_u32(6, r.count));
  // Narrowed to one byte to match read_room_info's as_u8.
  p.add_field(net::make_field_u8(7, static_cast<std::uint8_t>(r.status)));
  p.add_field(net::make_field_u32(8, r.value8));
  put_text(p, 10, r.status_text);
  p.add_field(net::make_field_u32(11, r.gift_level));
  p.add_field(net::make_field_u32(12, r.value12));
  p.add_field(net::make_field_u32(13, r.membership));
  return p.serialize();
}

std::string write_statistics(const room_statistics& s) {
  net::control_packet p(-1);
  p.add_field(net::make_field_u64(9, s.visits));
  p.add_field(net::make_field_u32(240, s.second_value));
  return p.serialize();
}

std::string write_profile(const room_profile& r) {
  net::control_packet p(-1);
  put_text(p, 1, r.text1);
  put_text(p, 2, r.text2);
  put_text(p, 3, r.text3);
  put_text(p, 4, r.text4);
  p.add_field(net::make_field_u32(5, r.number));
  put_text(p, 6, r.text6);
  return p.serialize();
}

// Field 1 always holds entries.size(). An entry with an empty name writes no name field, so a
// reader's present_records stops there and reports the run incomplete.
std::string write_config_list(const std::vector<config_entry>& entries) {
  net::control_packet p(-1);
  p.add_field(net::make_field_u32(1, static_cast<std::uint32_t>(entries.size())));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto b = static_cast<std::int32_t>(2 + 5 * i);
    put_text(p, b, entries[i].name);
    p.add_field(net::make_field_u8(b + 1, static_cast<std::uint8_t>(entries[i].type)));
    put_text(p, b + 2, entries[i].value);
    p.add_field(net::make_field_u32(b + 3, static_cast<std::uint32_t>(entries[i].number)));
    put_text(p, b + 4, entries[i].extra);
  }
  return p.serialize();
}

std::string write_user_entry(const user_entry& u) {
  net::control_packet p(-1);
  put_text(p, 1, u.nickname);
  p.add_field(net::make_field_u8(2, static_cast<std::uint8_t>(u.field2)));
  p.add_field(net::make_field_u32(3, u.field3));
  p.add_field(net::make_field_u32(4, u.field4));
  p.add_field(net::make_field_u32(5, u.field5));
  p.add_field(net::make_field_u32(6, u.field6));
  p.add_field(net::make_field_u32(7, u.field7));
  return p.serialize();
}

std::string write_user_list(const std::vector<user_entry>& users) {
  net::control_packet p(-1);
  p.add_field(net::make_field_u32(1, static_cast<std::uint32_t>(users.size())));
  for (std::size_t i = 0; i < users.size(); ++i) {
    p.add_field(net::make_field_bytes(static_cast<std::int32_t>(2 + i), write_user_entry(users[i])));
  }
  return p.serialize();
}

// The length prefix is one byte, so nicknames are cut to 255 bytes. Levels are narrowed to one
// byte. Nicknames are written unfolded; read_operator_records folds them.
std::string write_operator_records(const std::vector<operator_entry>& operators) {
  std::string out;
  for (const auto& o : operators) {
    const std::size_t length = o.nickname.size() < 255 ? o.nickname.size() : 255;
    out.push_back(static_cast<char>(length));
    out.append(o.nickname, 0, length);
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(o.level)));
  }
  return out;
}

// Folds byte by byte through unsigned char, so bytes above 127 are valid tolower input. The result
// depends on the current C locale, and multibyte characters are not folded as characters.
std::string fold_nickname(std::string_view nickname) {
  std::string out(nickname);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Item ids do not follow member order: 4 is text6 and 5 is text4. set_profile_item uses the same
// mapping. Item 6 is the number as decimal text, and unknown ids give empty.
std::string profile_item_text(const room_profile& profile, std::int32_t item) {
  switch (item) {
    case 1: return profile.text1;
    case 2: return profile.text2;
    case 3: return profile.text3;
    case 4: return profile.text6;
    case 5: return profile.text4;
    case 6: return std::to_string(profile.number);
    default: return std::string();
  }
}

bool set_profile_item(room_profile& profile, std::int32_t item, const std::string& text) {
  switch (item) {
    case 1: profile.text1 = text; return true;
    case 2: profile.text2 = text; return true;
    case 3: profile.text3 = text; return true;
    case 4: profile.text6 = text; return true;
    case 5: profile.text4 = text; return true;
    case 6: {
      // Text that is not a number parses as 0. Anything above 4294967295, including "-1" (which
      // strtoull turns into ULLONG_MAX), stores 0. Item 6 still returns true in those cases.
      const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
      profile.number = v > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(v);
      return true;
    }
    default: return false;
  }
}

}  // namespace control
