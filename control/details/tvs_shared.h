#pragma once
// Small helpers that the parts of the room control client share: the
// session life (tvs_control_client.cpp), operations (tvs_operations.cpp),
// snapshots (tvs_snapshots.cpp) and server updates (tvs_server_updates.cpp).
// Private to the library.

#include <cstdint>
#include <string>

#include "control/room_records.h"
#include "control/tvs_control_client.h"
#include "net/control_packet.h"

namespace control::details {

// Empty texts are not written: an absent field reads as empty.
inline void put_text(net::control_packet& p, std::int32_t id, const std::string& text) {
  if (!text.empty()) p.add_field(net::make_field_bytes(id, text));
}

// The snapshot kind that holds fetched data of a data kind; -1 for none.
inline std::int32_t snapshot_kind_of_data(std::uint8_t kind) {
  switch (kind) {
    case data_kind::users: return k_snapshot_userlist;
    case data_kind::config: return k_snapshot_config;
    case data_kind::operators: return k_snapshot_oplist;
    default: return -1;
  }
}

// For the kinds that fetch: userlist, config and oplist.
inline std::uint8_t data_kind_of_snapshot(std::int32_t kind) {
  switch (kind) {
    case k_snapshot_userlist: return data_kind::users;
    case k_snapshot_config: return data_kind::config;
    default: return data_kind::operators;
  }
}

inline std::uint32_t cached_bit_of_snapshot(std::int32_t kind) {
  switch (kind) {
    case k_snapshot_userlist: return k_cached_users;
    case k_snapshot_config: return k_cached_config;
    default: return k_cached_operators;
  }
}

// Oplist snapshots: pending edits laid over a fresh copy of the operators.
inline void reapply_operator_edits(ctrl_snapshot& s) {
  for (const auto& [nick, edit] : s.operator_edits) {
    if (edit.removal) {
      s.operators.erase(nick);
    } else {
      s.operators[nick] = edit.level;
    }
  }
}

}  // namespace control::details
