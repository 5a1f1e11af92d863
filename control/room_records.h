#pragma once
// The room records of the control protocol: reading them from control
// packets and writing them (the writers serve the room server side in tests
// and tools). The provider simulator writes the same records with its own
// code on purpose; control/room_protocol_codes.h says why and how the two
// are held to agree. Counts read from the network are bounded by the records the
// packet actually holds, so a forged count can neither drive a long loop nor
// make up empty records.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "control/control_client.h"
#include "control/room_protocol_codes.h"
#include "net/control_packet.h"

namespace control {

using config_map = std::map<std::string, config_entry>;

// The records of a list that a packet really holds: at most the announced
// count, and no more than the run of records from field `first` on (one
// every `stride` fields) whose first field is present. A count beyond that
// run is damaged (`complete` false): what is there is read, nothing is
// invented, and fields placed after the list cannot be found.
struct record_run {
  std::uint32_t count = 0;
  bool complete = true;
};
record_run present_records(const net::control_packet& packet, std::uint32_t announced, std::int32_t first,
                           std::int32_t stride = 1);

// A text field; absent reads as empty.
std::string text_of(const net::control_packet& packet, std::int32_t id);
// A field's bytes in place, valid while the packet lives; absent reads as
// empty. Records are read from here without copying them first (a room
// server's record may be megabytes long).
std::string_view bytes_of(const net::control_packet& packet, std::int32_t id);

// Readers: a malformed or absent record yields empty and zero members.
room_info read_room_info(std::string_view bytes);
room_statistics read_statistics(std::string_view bytes);
room_profile read_profile(std::string_view bytes);
config_map read_config_list(std::string_view bytes);
user_entry read_user_entry(std::string_view bytes);
std::vector<user_entry> read_user_list(std::string_view bytes);
// [1 byte length][nickname][1 byte level] records until the bytes end or a
// record does not fit; nicknames folded to lower case.
std::map<std::string, std::int32_t> read_operator_records(std::string_view bytes);

// Writers (server side).
std::string write_room_info(const room_info& info);
std::string write_statistics(const room_statistics& statistics);
std::string write_profile(const room_profile& profile);
std::string write_config_list(const std::vector<config_entry>& entries);
std::string write_user_entry(const user_entry& user);
std::string write_user_list(const std::vector<user_entry>& users);
std::string write_operator_records(const std::vector<operator_entry>& operators);

// Operator nicknames compare case-insensitively.
std::string fold_nickname(std::string_view nickname);

// Profile item ids (1..6) to members and back.
std::string profile_item_text(const room_profile& profile, std::int32_t item);
// False for an unknown item id.
bool set_profile_item(room_profile& profile, std::int32_t item, const std::string& text);

}  // namespace control
