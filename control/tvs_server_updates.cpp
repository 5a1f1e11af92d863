// The room control client, part 4: what room servers send about the data
// the session caches, fetch answers (109), invalidations (110), room list
// changes (112), statistics (113), users (114, 115) and the edit packets
// (116 to 121). Each handler updates the session's cache first, then every
// registered snapshot of the room and kind, and collects the callbacks into
// `out`, which the caller runs after releasing the session lock.
//
// Work thread, session lock held.

#include <memory>

#include "control/details/tvs_shared.h"
#include "control/tvs_control_client.h"
#include "net/log.h"

namespace control {

using details::cached_bit_of_snapshot;
using details::reapply_operator_edits;
using details::snapshot_kind_of_data;

namespace {

// Change lists carried by 116 / 118 / 120 (and their results).
profile_change read_profile_pairs(const net::control_packet& p) {
  profile_change c;
  const std::uint32_t n = bounded_count(p, p.get_field(2).as_u32());
  for (std::uint32_t k = 0; k < n; ++k) {
    const auto b = static_cast<std::int32_t>(3 + 2 * k);
    c.items.emplace_back(static_cast<std::int32_t>(p.get_field(b).as_u32()), text_of(p, b + 1));
  }
  return c;
}

config_change read_config_pairs(const net::control_packet& p) {
  config_change c;
  const std::uint32_t n = bounded_count(p, p.get_field(2).as_u32());
  for (std::uint32_t k = 0; k < n; ++k) {
    const auto b = static_cast<std::int32_t>(3 + 2 * k);
    c.items.emplace_back(text_of(p, b), text_of(p, b + 1));
  }
  return c;
}

operator_change read_operator_lists(const net::control_packet& p, std::uint32_t& additions, std::uint32_t& removals) {
  operator_change c;
  additions = bounded_count(p, p.get_field(2).as_u32());
  for (std::uint32_t k = 0; k < additions; ++k) {
    const auto b = static_cast<std::int32_t>(3 + 2 * k);
    c.set.push_back(operator_entry{fold_nickname(text_of(p, b)), static_cast<std::int32_t>(p.get_field(b + 1).as_u32())});
  }
  const auto rb = static_cast<std::int32_t>(2 * additions + 3);
  removals = bounded_count(p, p.get_field(rb).as_u32());
  for (std::uint32_t k = 0; k < removals; ++k) {
    c.removed.push_back(fold_nickname(text_of(p, rb + 1 + static_cast<std::int32_t>(k))));
  }
  return c;
}


// Registered, filled snapshots of a room and kind; snapshot locks are taken
// by the caller one at a time.
std::vector<ctrl_snapshot*> registered(remote_session& s, const std::string& room, std::int32_t kind) {
  std::vector<ctrl_snapshot*> out;
  const auto [first, last] = s.snapshots.equal_range(room);
  for (auto it = first; it != last; ++it) {
    if (it->second->kind != kind) continue;
    std::lock_guard lock(it->second->lock);
    if (it->second->filled) out.push_back(it->second);
  }
  return out;
}

// The snapshot kind an edit packet (116 to 121) speaks of.
std::int32_t snapshot_kind_of_edit(std::int32_t command) {
  switch (command) {
    case room_command::profile:
    case room_command::profile_result: return k_snapshot_profile;
    case room_command::config:
    case room_command::config_result: return k_snapshot_config;
    default: return k_snapshot_oplist;
  }
}

bool is_apply_result(std::int32_t command) {
  return command == room_command::profile_result || command == room_command::config_result ||
         command == room_command::operators_result;
}

// One edit packet, read once: the change it carries and, for apply results,
// the result of the whole apply and of each item.
struct edit_packet {
  std::int32_t kind = k_snapshot_profile;  // profile, config or oplist
  bool is_result = false;                  // 117, 119, 121
  std::string room;
  std::int32_t result = 0;  // of the apply; 0 for a change the server reports
  std::uint8_t needs_sign_in = 0;
  // The change; the member of `kind` is filled. Shared with the callbacks
  // that run after the session lock is released.
  std::shared_ptr<profile_change> profile = std::make_shared<profile_change>();
  std::shared_ptr<config_change> config = std::make_shared<config_change>();
  std::shared_ptr<operator_change> operators = std::make_shared<operator_change>();
  std::map<std::int32_t, std::int32_t> profile_results;  // item id → item result
  std::map<std::string, std::int32_t> config_results;    // name → item result

  // The change as the argument of a "changed" snapshot event.
  std::shared_ptr<const void> change_argument() const {
    if (kind == k_snapshot_profile) return profile;
    if (kind == k_snapshot_config) return config;
    return operators;
  }
};

edit_packet read_edit_packet(const net::control_packet& p) {
  edit_packet e;
  e.kind = snapshot_kind_of_edit(p.command);
  e.is_result = is_apply_result(p.command);
  e.room = text_of(p, 1);
  e.result = e.is_result ? static_cast<std::int32_t>(p.get_field(0).as_u32()) : 0;
  e.needs_sign_in = p.get_field(65535).as_u8();
  // The item results follow the change, from field `tail` on.
  std::int32_t tail = 0;
  if (e.kind == k_snapshot_profile) {
    *e.profile = read_profile_pairs(p);
    tail = static_cast<std::int32_t>(2 * e.profile->items.size() + 3);
  } else if (e.kind == k_snapshot_config) {
    *e.config = read_config_pairs(p);
    tail = static_cast<std::int32_t>(2 * e.config->items.size() + 3);
  } else {
    std::uint32_t additions = 0;
    std::uint32_t removals = 0;
    *e.operators = read_operator_lists(p, additions, removals);
    tail = static_cast<std::int32_t>(2 * additions + 4 + removals);
  }
  if (!e.is_result) return e;
  const std::uint32_t m = bounded_count(p, p.get_field(tail).as_u32());
  for (std::uint32_t j = 0; j < m; ++j) {
    const auto b = static_cast<std::int32_t>(tail + 1 + 2 * static_cast<std::int32_t>(j));
    const auto item_result = static_cast<std::int32_t>(p.get_field(b + 1).as_u32());
    if (e.kind == k_snapshot_profile) {
      e.profile_results[static_cast<std::int32_t>(p.get_field(b).as_u32())] = item_result;
    } else if (e.kind == k_snapshot_config) {
      e.config_results[text_of(p, b)] = item_result;
    }
  }
  return e;
}

// Lays the change of `e` onto the data of its kind; the other arguments are
// left alone. `with_operators` false leaves the operators alone as well (a
// cache that never fetched them).
void apply_edit(const edit_packet& e, room_profile& profile, config_map& config,
                std::map<std::string, std::int32_t>& operators, bool with_operators = true) {
  if (e.kind == k_snapshot_profile) {
    for (const auto& [item, text] : e.profile->items) set_profile_item(profile, item, text);
  } else if (e.kind == k_snapshot_config) {
    for (const auto& [name, value] : e.config->items) {
      const auto c = config.find(name);
      if (c != config.end()) c->second.value = value;
    }
  } else if (with_operators) {
    for (const auto& o : e.operators->set) operators[o.nickname] = o.level;
    for (const auto& r : e.operators->removed) operators.erase(r);
  }
}

// The "applied" argument for the snapshot whose edits an apply result
// answers: the item results of the edits it sent. Snapshot lock held.
std::shared_ptr<const void> apply_result_argument(const edit_packet& e, const ctrl_snapshot& applying) {
  if (e.kind == k_snapshot_profile) {
    auto notice = std::make_shared<profile_apply_result>();
    notice->result = e.result;
    notice->needs_sign_in = e.needs_sign_in;
    if (e.result != 0) return notice;
    for (const auto& [item, text] : applying.profile_edits) {
      const auto r = e.profile_results.find(item);
      if (r != e.profile_results.end()) notice->items.push_back({r->second, item, text});
    }
    return notice;
  }
  if (e.kind == k_snapshot_config) {
    auto notice = std::make_shared<config_apply_result>();
    notice->result = e.result;
    notice->needs_sign_in = e.needs_sign_in;
    if (e.result != 0) return notice;
    for (const auto& [name, edit] : applying.config_edits) {
      const auto r = e.config_results.find(name);
      if (r == e.config_results.end()) continue;
      // The edit carries only the value; the rest is the snapshot's.
      config_entry entry = edit;
      const auto current = applying.config.find(name);
      if (current != applying.config.end()) {
        entry.type = current->second.type;
        entry.number = current->second.number;
        entry.extra = current->second.extra;
      }
      notice->items.emplace_back(r->second, entry);
    }
    return notice;
  }
  auto notice = std::make_shared<operator_apply_result>();
  notice->result = e.result;
  if (e.result == 0) notice->change = *e.operators;
  return notice;
}

// The snapshot whose apply the server answered: its edits are done (or, with
// "apply at once", dropped even when refused). Returns the argument of its
// "applied" event.
std::shared_ptr<const void> finish_apply(const edit_packet& e, ctrl_snapshot& applying, const room_data* room) {
  std::lock_guard lock(applying.lock);
  std::shared_ptr<const void> argument = apply_result_argument(e, applying);
  if (e.result == 0 && applying.filled) apply_edit(e, applying.profile, applying.config, applying.operators);
  if (e.result == 0 || (applying.flags & k_snapshot_flag_apply_at_once)) {
    applying.profile_edits.clear();
    applying.config_edits.clear();
    applying.operator_edits.clear();
    if (e.kind == k_snapshot_oplist && e.result != 0 && room) applying.operators = room->operators;
  }
  applying.applying = false;
  return argument;
}

}  // namespace

ctrl_snapshot* tvs_control_client::take_request(remote_session& s, request_kind request, std::int32_t snapshot_kind,
                                                const std::string& room) {
  // Answers come in the order of the requests: those skipped were lost.
  while (!s.requests.empty()) {
    const pending_request r = s.requests.front();
    s.requests.pop_front();
    if (r.request == request && r.snapshot_kind == snapshot_kind && r.room == room) return r.snapshot;
  }
  return nullptr;
}

void tvs_control_client::handle_fetch_answer(const net::control_packet& p, net::cid_t cid, remote_session& s,
                                             notes& out) {
  const auto result = static_cast<std::int32_t>(p.get_field(0).as_u32());
  const std::uint8_t kind = p.get_field(1).as_u8();
  const std::string room_name = text_of(p, 2);
  const std::int32_t snapshot_kind = snapshot_kind_of_data(kind);
  if (snapshot_kind < 0) return;
  const auto room_it = s.rooms.find(room_name);
  room_data* room = room_it == s.rooms.end() ? nullptr : &room_it->second;
  if (room && (result == 0 || result == op_result::no_changes)) {
    if (result == 0) {
      const std::string data = p.get_field(3).as_bytes();
      if (kind == data_kind::users) {
        room->users.clear();
        for (auto& u : read_user_list(data)) room->users[u.nickname] = std::move(u);
        if (stop_if_too_many_users(cid, s, *room)) return;
      } else if (kind == data_kind::config) {
        room->config = read_config_list(data);
      } else {
        room->operators = read_operator_records(data);
      }
    }
    room->cached |= cached_bit_of_snapshot(snapshot_kind);
  }
  ctrl_snapshot* target = take_request(s, request_kind::fetch, snapshot_kind, room_name);
  if (!target) return;
  if (result == 0 || result == op_result::no_changes) {
    std::lock_guard snap_lock(target->lock);
    if (room) {
      fill_from_cache(*target, s, room);
    }
    target->fetching = false;
  }
  out.push_back([this, target, result] {
    if (callbacks_.snapshot_event) callbacks_.snapshot_event(target, k_snapshot_fetched, &result);
  });
}

void tvs_control_client::handle_invalidate(const net::control_packet& p, remote_session& s) {
  const std::uint8_t kind = p.get_field(1).as_u8();
  const auto it = s.rooms.find(text_of(p, 2));
  if (it == s.rooms.end()) return;
  if (kind == data_kind::users) {
    it->second.cached &= ~k_cached_users;
    it->second.users.clear();
  } else if (kind == data_kind::operators) {
    it->second.cached &= ~k_cached_operators;
    it->second.operators.clear();
  } else if (kind == data_kind::config) {
    it->second.cached &= ~k_cached_config;
    it->second.config.clear();
  }
}


void tvs_control_client::handle_room_list_change(const net::control_packet& p, remote_session& s, notes& out) {
  const std::uint8_t change = p.get_field(1).as_u8();
  auto notice = std::make_shared<roomlist_change>();
  if (change == room_list_change::added || change == room_list_change::changed) {
    notice->present = 1;
    notice->info = read_room_info(p.get_field(3).as_bytes());
    const auto it = s.rooms.find(notice->info.nickname);
    if (change == room_list_change::added) {
      if (it == s.rooms.end()) {
        room_data& r = s.rooms[notice->info.nickname];
        r.info = notice->info;
        r.statistics = read_statistics(p.get_field(4).as_bytes());
        r.profile = read_profile(p.get_field(5).as_bytes());
        r.config = read_config_list(p.get_field(6).as_bytes());
        r.cached = k_cached_config;
      }
    } else {
      if (it == s.rooms.end()) return;
      it->second.info = notice->info;
    }
  } else if (change == room_list_change::removed) {
    const auto it = s.rooms.find(text_of(p, 2));
    if (it == s.rooms.end()) return;
    notice->info = it->second.info;
    s.rooms.erase(it);
  } else {
    return;
  }
  for (ctrl_snapshot* snap : registered(s, std::string(), k_snapshot_roomlist)) {
    {
      std::lock_guard lock(snap->lock);
      if (notice->present) {
        snap->rooms[notice->info.nickname] = notice->info;
      } else {
        snap->rooms.erase(notice->info.nickname);
      }
    }
    out.push_back([this, snap, notice] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(snap, k_snapshot_changed, notice.get());
    });
  }
}

void tvs_control_client::handle_statistics(const net::control_packet& p, remote_session& s, notes& out) {
  const std::string room_name = text_of(p, 1);
  auto stats = std::make_shared<room_statistics>(read_statistics(p.get_field(2).as_bytes()));
  if (room_name.empty()) {
    s.server_statistics = *stats;
  } else {
    const auto it = s.rooms.find(room_name);
    if (it == s.rooms.end()) return;
    it->second.statistics = *stats;
  }
  for (ctrl_snapshot* snap : registered(s, room_name, k_snapshot_statistics)) {
    {
      std::lock_guard lock(snap->lock);
      snap->statistics = *stats;
    }
    out.push_back([this, snap, stats] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(snap, k_snapshot_changed, stats.get());
    });
  }
}

bool tvs_control_client::stop_if_too_many_users(net::cid_t cid, remote_session& s, room_data& room) {
  if (room.users.size() <= max_room_users_) return false;
  net::log_line(1, "Control client: session (csid %u) is stopped, its room holds more than %zu users", s.csid,
                max_room_users_);
  // Nothing more is read from this session: its memory goes now, not at the end.
  room.users.clear();
  room.cached &= ~k_cached_users;
  s.closing = true;
  s.finish_reason = std::string(reason::too_many_users);
  orderly_close(cid);
  return true;
}

void tvs_control_client::handle_users(const net::control_packet& p, net::cid_t cid, remote_session& s, notes& out) {
  const std::string room_name = text_of(p, 1);
  const auto it = s.rooms.find(room_name);
  if (it == s.rooms.end()) return;
  auto change = std::make_shared<userlist_change>();
  if (p.command == room_command::users_gone) {
    change->cleared = 1;
  } else {
    const std::uint32_t n = bounded_count(p, p.get_field(2).as_u32());
    for (std::uint32_t i = 0; i < n; ++i) {
      change->upserted.push_back(read_user_entry(p.get_field(static_cast<std::int32_t>(3 + i)).as_bytes()));
    }
    const auto mb = static_cast<std::int32_t>(n + 3);
    const std::uint32_t m = bounded_count(p, p.get_field(mb).as_u32());
    for (std::uint32_t j = 0; j < m; ++j) change->removed.push_back(text_of(p, mb + 1 + static_cast<std::int32_t>(j)));
  }
  const auto apply = [&](std::map<std::string, user_entry>& users) {
    if (change->cleared) users.clear();
    for (const auto& u : change->upserted) users[u.nickname] = u;
    for (const auto& r : change->removed) users.erase(r);
  };
  apply(it->second.users);
  if (stop_if_too_many_users(cid, s, it->second)) return;
  for (ctrl_snapshot* snap : registered(s, room_name, k_snapshot_userlist)) {
    {
      std::lock_guard lock(snap->lock);
      apply(snap->users);
    }
    out.push_back([this, snap, change] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(snap, k_snapshot_changed, change.get());
    });
  }
}

void tvs_control_client::handle_edit_packet(const net::control_packet& p, remote_session& s, notes& out) {
  const edit_packet e = read_edit_packet(p);
  ctrl_snapshot* applying = e.is_result ? take_request(s, request_kind::apply, e.kind, e.room) : nullptr;
  const auto room_it = s.rooms.find(e.room);
  room_data* room = room_it == s.rooms.end() ? nullptr : &room_it->second;
  // A refused apply changes nothing; a change the server reports always does.
  const bool changed = !e.is_result || e.result == 0;
  if (changed && room) {
    apply_edit(e, room->profile, room->config, room->operators, (room->cached & k_cached_operators) != 0);
  }
  if (applying) {
    const std::shared_ptr<const void> argument = finish_apply(e, *applying, room);
    out.push_back([this, applying, argument] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(applying, k_snapshot_applied, argument.get());
    });
  }
  if (!changed || !room) return;
  const std::shared_ptr<const void> argument = e.change_argument();
  for (ctrl_snapshot* snap : registered(s, e.room, e.kind)) {
    if (snap == applying) continue;
    {
      std::lock_guard lock(snap->lock);
      apply_edit(e, snap->profile, snap->config, snap->operators);
      if (e.kind == k_snapshot_oplist) reapply_operator_edits(*snap);
    }
    out.push_back([this, snap, argument] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(snap, k_snapshot_changed, argument.get());
    });
  }
}

}  // namespace control
