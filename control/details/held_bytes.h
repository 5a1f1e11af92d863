#pragma once
// What a session's cached room data holds, in bytes, roughly: the texts
// plus a fixed cost per entry for the containers around them. Used to bound
// what one room server can make the client keep (ctrl_config::max_session_bytes),
// so it need only be of the right size, not exact. Private to the library.

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>

#include "control/control_client.h"
#include "control/room_records.h"

namespace control::details {

// A map node, the std::string objects in it and the allocator's own share.
inline constexpr std::size_t k_entry_cost = 96;

// Keys of the cache's maps are second copies of the entry's name.
inline std::size_t held_bytes(const user_entry& u) { return k_entry_cost + 2 * u.nickname.size(); }
inline std::size_t held_bytes(const config_entry& e) {
  return k_entry_cost + 2 * e.name.size() + e.value.size() + e.extra.size();
}
inline std::size_t held_bytes(const room_info& r) {
  return k_entry_cost + 2 * r.nickname.size() + r.second_text.size() + r.reserved_text.size() + r.status_text.size();
}
inline std::size_t held_bytes(const room_profile& p) {
  return k_entry_cost + p.text1.size() + p.text2.size() + p.text3.size() + p.text4.size() + p.text6.size();
}
inline std::size_t held_operator_bytes(const std::string& nickname) { return k_entry_cost + 2 * nickname.size(); }

inline std::size_t held_bytes(const config_map& config) {
  std::size_t n = 0;
  for (const auto& [name, entry] : config) n += held_bytes(entry);
  return n;
}
inline std::size_t held_bytes(const std::map<std::string, user_entry>& users) {
  std::size_t n = 0;
  for (const auto& [name, user] : users) n += held_bytes(user);
  return n;
}
inline std::size_t held_bytes(const std::map<std::string, std::int32_t>& operators) {
  std::size_t n = 0;
  for (const auto& [name, level] : operators) n += held_operator_bytes(name);
  return n;
}

// The longest text a record carries: a room server that sends a text longer
// than any form lets an owner or user type is out of protocol.
inline std::size_t longest_text(const user_entry& u) { return u.nickname.size(); }
inline std::size_t longest_text(const config_entry& e) {
  return std::max({e.name.size(), e.value.size(), e.extra.size()});
}
inline std::size_t longest_text(const room_info& r) {
  return std::max({r.nickname.size(), r.second_text.size(), r.reserved_text.size(), r.status_text.size()});
}
inline std::size_t longest_text(const room_profile& p) {
  return std::max({p.text1.size(), p.text2.size(), p.text3.size(), p.text4.size(), p.text6.size()});
}
inline std::size_t longest_text(const config_map& config) {
  std::size_t n = 0;
  for (const auto& [name, entry] : config) n = std::max(n, longest_text(entry));
  return n;
}
inline std::size_t longest_text(const std::map<std::string, std::int32_t>& operators) {
  std::size_t n = 0;
  for (const auto& [name, level] : operators) n = std::max(n, name.size());
  return n;
}

}  // namespace control::details
