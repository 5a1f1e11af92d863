// The room control client, part 3: snapshots, the caller's views of one
// session's cached room data. Creating, refreshing (from the cache, or with
// a fetch whose answer tvs_server_updates.cpp takes in), applying edits and
// releasing; released snapshots are deleted by the next housekeeping pass.
//
// Caller's thread; the session lock, then the snapshot's lock.

#include "control/details/tvs_shared.h"
#include "control/tvs_control_client.h"

namespace control {

using details::cached_bit_of_snapshot;
using details::put_text;
using details::reapply_operator_edits;

// Session lock and snapshot lock held.
void tvs_control_client::fill_from_cache(ctrl_snapshot& snap, const remote_session& s, const room_data* room) {
  // Expects the session lock and the snapshot lock to be held. The kinds tied to a room copy
  // nothing when room is null, and their old contents stay.
  switch (snap.kind) {
    case k_snapshot_roomlist:
      snap.rooms.clear();
      for (const auto& [name, r] : s.rooms) snap.rooms[name] = r.info;
      break;
    // With a room this copies that room's statistics; with null it copies the session's
    // server-wide statistics.
    case k_snapshot_statistics: snap.statistics = room ? room->statistics : s.server_statistics; break;
    case k_snapshot_userlist: if (room) snap.users = room->users; break;
    case k_snapshot_profile: if (room) snap.profile = room->profile; break;
    case k_snapshot_config: if (room) snap.config = room->config; break;
    // The operator list is copied first and reapply_operator_edits runs afterwards, even with no
    // room, so it always works on the newly copied list.
    case k_snapshot_oplist:
      if (room) snap.operators = room->operators;
      reapply_operator_edits(snap);
      break;
    default: break;
  }
  // The snapshot is marked filled for every kind, including unknown kinds and room kinds called
  // with no room.
  snap.filled = true;
}

// Every failure returns with *out still null, because it is cleared before any check. The checks
// run in a fixed order, each with its own code: an unknown csid gives finished, a session not
// logged in gives not_logged_in, a kind outside roomlist..oplist gives failed, and a room the
// session does not control gives not_controlled_room. The new snapshot is not filled; the caller's
// first refresh_snapshot fills it.
std::int32_t tvs_control_client::create_snapshot(const std::string& room, std::uint32_t csid, std::int32_t kind,
                                                 std::int32_t flags, ctrl_snapshot** out) {
  if (out) *out = nullptr;
  std::lock_guard lock(session_mutex_);
  const auto it = find_by_csid(csid);
  if (it == sessions_.end()) return ctrl_result::finished;
  if (it->second.state != session_state::logged_in) return ctrl_result::not_logged_in;
  if (kind < k_snapshot_roomlist || kind > k_snapshot_oplist) return ctrl_result::failed;
  // A room list snapshot ignores the room argument, so asking for a room list with the room
  // "lobby" still stores a snapshot with no room name.
  const std::string key = kind == k_snapshot_roomlist ? std::string() : room;
  if (kind != k_snapshot_roomlist && !it->second.rooms.contains(key)) return ctrl_result::not_controlled_room;
  auto* snap = new ctrl_snapshot(csid, kind, key, flags);
  // Without an out-parameter nobody holds the snapshot and it is retired at
  // once: registered, server changes would reach it after housekeeping frees it.
  if ((flags & k_snapshot_flag_notify) && out) it->second.snapshots.emplace(key, snap);
  // retire_mutex_ is taken while session_mutex_ is still held; release_snapshot takes the two
  // locks in the same order.
  std::lock_guard retire_lock(retire_mutex_);
  live_snapshots_.insert(snap);
  if (out) {
    *out = snap;
  } else {
    // An unheld snapshot still counts as created: it is retired at once and success is returned.
    retired_.push_back(snap);
  }
  return ctrl_result::success;
}

// Called from refresh_snapshot with both locks held. The fetching flag allows one outstanding
// fetch per snapshot.
std::int32_t tvs_control_client::send_fetch(net::cid_t cid, remote_session& s, ctrl_snapshot& snap) {
  if (snap.fetching) return ctrl_result::fetch_outstanding;
  snap.fetching = true;
  net::control_packet p(room_command::fetch);
  p.add_field(net::make_field_u8(1, details::data_kind_of_snapshot(snap.kind)));
  put_text(p, 2, snap.room);
  send_to(cid, p.serialize());
  // The pending request keeps the snapshot pointer; release_snapshot clears that pointer if the
  // snapshot goes first.
  s.requests.push_back(pending_request{request_kind::fetch, snap.kind, snap.room, &snap});
  return ctrl_result::fetch_sent;
}

// Takes the session lock and then the snapshot lock, the same order as apply_snapshot. Statistics
// and profile snapshots always come from the cache. Other room kinds come from the cache only when
// the room's cached mask has the kind's bit; otherwise a fetch is sent.
std::int32_t tvs_control_client::refresh_snapshot(ctrl_snapshot* snap) {
  if (!snap) return ctrl_result::failed;
  std::lock_guard lock(session_mutex_);
  const auto it = find_by_csid(snap->csid);
  if (it == sessions_.end()) return ctrl_result::finished;
  remote_session& s = it->second;
  std::lock_guard snap_lock(snap->lock);
  if (snap->kind < k_snapshot_roomlist || snap->kind > k_snapshot_oplist) return ctrl_result::failed;
  // filled is cleared before the path is chosen, so a refresh that fetches or fails leaves it
  // false. Example: a user list whose bit is missing from room.cached sends a fetch, returns
  // fetch_sent, and leaves filled false.
  snap->filled = false;
  if (snap->kind == k_snapshot_roomlist) {
    fill_from_cache(*snap, s, nullptr);
    return ctrl_result::success;
  }
  const auto room = s.rooms.find(snap->room);
  if (room == s.rooms.end()) return ctrl_result::not_controlled_room;
  if (snap->kind == k_snapshot_statistics || snap->kind == k_snapshot_profile ||
      (room->second.cached & cached_bit_of_snapshot(snap->kind))) {
    fill_from_cache(*snap, s, &room->second);
    return ctrl_result::success;
  }
  return send_fetch(it->first, s, *snap);
}

std::int32_t tvs_control_client::apply_snapshot(ctrl_snapshot* snap) {
  if (!snap) return ctrl_result::failed;
  std::lock_guard lock(session_mutex_);
  std::lock_guard snap_lock(snap->lock);
  return apply_locked(*snap);
}

std::int32_t tvs_control_client::apply_now(ctrl_snapshot* snap) { return apply_snapshot(snap); }

// Expects both locks to be held. Room list, statistics and user list kinds lie below profile, so
// they give nothing_to_apply; kinds outside the known range give failed. Any kind that is neither
// profile nor config is encoded as the operator list.
std::int32_t tvs_control_client::apply_locked(ctrl_snapshot& snap) {
  if (snap.kind < k_snapshot_profile || snap.kind > k_snapshot_oplist) {
    return snap.kind >= k_snapshot_roomlist && snap.kind < k_snapshot_profile ? ctrl_result::nothing_to_apply
                                                                              : ctrl_result::failed;
  }
  const bool empty = snap.kind == k_snapshot_profile ? snap.profile_edits.empty()
                     : snap.kind == k_snapshot_config ? snap.config_edits.empty()
                                                       : snap.operator_edits.empty();
  // A snapshot with no edits, or with an apply already sent, sends nothing and returns
  // nothing_to_apply.
  if (empty || snap.applying) return ctrl_result::nothing_to_apply;
  const auto it = find_by_csid(snap.csid);
  if (it == sessions_.end()) return ctrl_result::finished;
  // A snapshot with an empty room name skips the check that the session still controls the room.
  if (!snap.room.empty() && !it->second.rooms.contains(snap.room)) return ctrl_result::not_controlled_room;
  net::control_packet p;
  put_text(p, 1, snap.room);
  if (snap.kind == k_snapshot_profile) {
    p.command = room_command::profile;
    // The profile layout puts the count in field 2, then each edit's item number at 3+2k and its
    // text at 4+2k. Example: two edits fill fields 2, 3, 4, 5 and 6, in the map's iteration order.
    p.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(snap.profile_edits.size())));
    std::int32_t k = 0;
    for (const auto& [item, text] : snap.profile_edits) {
      p.add_field(net::make_field_u32(3 + 2 * k, static_cast<std::uint32_t>(item)));
      put_text(p, 4 + 2 * k, text);
      ++k;
    }
  } else if (snap.kind == k_snapshot_config) {
    p.command = room_command::config;
    p.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(snap.config_edits.size())));
    std::int32_t k = 0;
    for (const auto& [name, edit] : snap.config_edits) {
      put_text(p, 3 + 2 * k, name);
      // Only the edit's value is sent with each name; the rest of the config entry is not sent.
      put_text(p, 4 + 2 * k, edit.value);
      ++k;
    }
  } else {
    // Additions and removals are split first, so field numbers depend on the number of additions
    // a. Example: two additions and one removal give field 2 = 2, pairs in fields 3–6, field 7 =
    // 1, and the nickname in field 8.
    p.command = room_command::operators;
    std::vector<std::pair<std::string, std::int32_t>> additions;
    std::vector<std::string> removals;
    for (const auto& [nick, edit] : snap.operator_edits) {
      if (edit.removal) {
        removals.push_back(nick);
      } else {
        additions.emplace_back(nick, edit.level);
      }
    }
    const auto a = static_cast<std::int32_t>(additions.size());
    p.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(a)));
    for (std::int32_t k = 0; k < a; ++k) {
      put_text(p, 3 + 2 * k, additions[static_cast<std::size_t>(k)].first);
      p.add_field(net::make_field_u32(4 + 2 * k, static_cast<std::uint32_t>(additions[static_cast<std::size_t>(k)].second)));
    }
    p.add_field(net::make_field_u32(2 * a + 3, static_cast<std::uint32_t>(removals.size())));
    for (std::size_t k = 0; k < removals.size(); ++k) put_text(p, 2 * a + 4 + static_cast<std::int32_t>(k), removals[k]);
  }
  send_to(it->first, p.serialize());
  it->second.requests.push_back(pending_request{request_kind::apply, snap.kind, snap.room, &snap});
  // applying is set only after the packet is sent and the request is queued; the edits themselves
  // are left in place.
  snap.applying = true;
  return ctrl_result::success;
}

// A null pointer counts as success. When the session still exists, every notify entry that points
// at the snapshot is removed, and pending requests keep their place but lose the pointer. Then the
// snapshot is retired for housekeeping to delete.
std::int32_t tvs_control_client::release_snapshot(ctrl_snapshot* snap) {
  if (!snap) return ctrl_result::success;
  std::lock_guard lock(session_mutex_);
  const auto it = find_by_csid(snap->csid);
  if (it != sessions_.end()) {
    auto& table = it->second.snapshots;
    for (auto e = table.begin(); e != table.end();) {
      // erase returns the following entry, so the loop moves on by itself only when it erases
      // nothing.
      e = e->second == snap ? table.erase(e) : std::next(e);
    }
    for (auto& r : it->second.requests) {
      if (r.snapshot == snap) r.snapshot = nullptr;
    }
  }
  std::lock_guard retire_lock(retire_mutex_);
  retired_.push_back(snap);
  return ctrl_result::success;
}

}  // namespace control
