// The room control client, part 4: what room servers send about the data
// the session caches, fetch answers (109), invalidations (110), room list
// changes (112), statistics (113), users (114, 115) and the edit packets
// (116 to 121). Each handler updates the session's cache first, then every
// registered snapshot of the room and kind, and collects the callbacks into
// `out`, which the caller runs after releasing the session lock.
//
// Work thread, session lock held.

#include <algorithm>
#include <memory>

#include "control/details/held_bytes.h"
#include "control/details/tvs_shared.h"
#include "control/tvs_control_client.h"
#include "net/log.h"

namespace control {

using details::cached_bit_of_snapshot;
using details::held_bytes;
using details::held_operator_bytes;
using details::longest_text;
using details::reapply_operator_edits;
using details::snapshot_kind_of_data;

namespace {

// Change lists carried by 116 / 118 / 120 (and their results). `complete`
// turns false when a list holds fewer records than it announces: the fields
// after it cannot be found.
profile_change read_profile_pairs(const net::control_packet& p, bool& complete) {
  profile_change c;
  const record_run run = present_records(p, p.get_field(2).as_u32(), 3, 2);
  for (std::uint32_t k = 0; k < run.count; ++k) {
    const auto b = static_cast<std::int32_t>(3 + 2 * k);
    c.items.emplace_back(static_cast<std::int32_t>(p.get_field(b).as_u32()), text_of(p, b + 1));
  }
  complete = run.complete;
  return c;
}

config_change read_config_pairs(const net::control_packet& p, bool& complete) {
  config_change c;
  const record_run run = present_records(p, p.get_field(2).as_u32(), 3, 2);
  for (std::uint32_t k = 0; k < run.count; ++k) {
    const auto b = static_cast<std::int32_t>(3 + 2 * k);
    c.items.emplace_back(text_of(p, b), text_of(p, b + 1));
  }
  complete = run.complete;
  return c;
}

operator_change read_operator_lists(const net::control_packet& p, std::uint32_t& additions, std::uint32_t& removals,
                                    bool& complete) {
  operator_change c;
  const record_run added = present_records(p, p.get_field(2).as_u32(), 3, 2);
  additions = added.count;
  removals = 0;
  for (std::uint32_t k = 0; k < additions; ++k) {
    const auto b = static_cast<std::int32_t>(3 + 2 * k);
    c.set.push_back(operator_entry{fold_nickname(text_of(p, b)), static_cast<std::int32_t>(p.get_field(b + 1).as_u32())});
  }
  complete = added.complete;
  if (!complete) return c;
  const auto rb = static_cast<std::int32_t>(2 * additions + 3);
  const record_run removed = present_records(p, p.get_field(rb).as_u32(), rb + 1);
  removals = removed.count;
  for (std::uint32_t k = 0; k < removals; ++k) {
    c.removed.push_back(fold_nickname(text_of(p, rb + 1 + static_cast<std::int32_t>(k))));
  }
  complete = removed.complete;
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

  // The longest text the change carries.
  std::size_t longest_text() const {
    std::size_t n = 0;
    for (const auto& [item, text] : profile->items) n = std::max(n, text.size());
    for (const auto& [name, value] : config->items) n = std::max({n, name.size(), value.size()});
    for (const auto& o : operators->set) n = std::max(n, o.nickname.size());
    for (const auto& r : operators->removed) n = std::max(n, r.size());
    return n;
  }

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
  bool complete = true;
  if (e.kind == k_snapshot_profile) {
    *e.profile = read_profile_pairs(p, complete);
    tail = static_cast<std::int32_t>(2 * e.profile->items.size() + 3);
  } else if (e.kind == k_snapshot_config) {
    *e.config = read_config_pairs(p, complete);
    tail = static_cast<std::int32_t>(2 * e.config->items.size() + 3);
  } else {
    std::uint32_t additions = 0;
    std::uint32_t removals = 0;
    *e.operators = read_operator_lists(p, additions, removals, complete);
    tail = static_cast<std::int32_t>(2 * additions + 4 + removals);
  }
  if (!e.is_result || !complete) return e;
  const std::uint32_t m = present_records(p, p.get_field(tail).as_u32(), tail + 1, 2).count;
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
// cache that never fetched them). `held`, for the session's cache, follows
// the bytes the data holds.
void apply_edit(const edit_packet& e, room_profile& profile, config_map& config,
                std::map<std::string, std::int32_t>& operators, bool with_operators = true,
                held_parts* held = nullptr) {
  if (e.kind == k_snapshot_profile) {
    for (const auto& [item, text] : e.profile->items) set_profile_item(profile, item, text);
    if (held) held->profile = held_bytes(profile);
  } else if (e.kind == k_snapshot_config) {
    for (const auto& [name, value] : e.config->items) {
      const auto c = config.find(name);
      if (c == config.end()) continue;
      if (held) held->config = held->config - c->second.value.size() + value.size();
      c->second.value = value;
    }
  } else if (with_operators) {
    for (const auto& o : e.operators->set) {
      if (operators.insert_or_assign(o.nickname, o.level).second && held) held->operators += held_operator_bytes(o.nickname);
    }
    for (const auto& r : e.operators->removed) {
      if (operators.erase(r) != 0 && held) held->operators -= held_operator_bytes(r);
    }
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
      const std::string_view data = bytes_of(p, 3);
      if (kind == data_kind::users) {
        std::vector<user_entry> users = read_user_list(data);
        std::size_t longest = 0;
        for (const auto& u : users) longest = std::max(longest, longest_text(u));
        if (text_too_long(longest)) return stop_out_of_protocol(cid, s, reason::text_too_long);
        room->users.clear();
        for (auto& u : users) room->users[u.nickname] = std::move(u);
        room->held.users = held_bytes(room->users);
        if (stop_if_too_many_users(cid, s, *room)) return;
      } else if (kind == data_kind::config) {
        config_map config = read_config_list(data);
        if (text_too_long(longest_text(config))) return stop_out_of_protocol(cid, s, reason::text_too_long);
        room->config = std::move(config);
        room->held.config = held_bytes(room->config);
      } else {
        auto operators = read_operator_records(data);
        if (text_too_long(longest_text(operators))) return stop_out_of_protocol(cid, s, reason::text_too_long);
        room->operators = std::move(operators);
        room->held.operators = held_bytes(room->operators);
      }
      if (stop_if_over_limits(cid, s)) return;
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
  // A filled copy of the data counts too.
  if (stop_if_over_limits(cid, s)) return;
  out.push_back([this, target, result] {
    if (callbacks_.snapshot_event) callbacks_.snapshot_event(target, k_snapshot_fetched, &result);
  });
}

void tvs_control_client::handle_invalidate(const net::control_packet& p, remote_session& s) {
  const std::uint8_t kind = p.get_field(1).as_u8();
  const auto it = s.rooms.find(text_of(p, 2));
  if (it == s.rooms.end()) return;
  room_data& room = it->second;
  if (kind == data_kind::users) {
    room.cached &= ~k_cached_users;
    room.users.clear();
    room.held.users = 0;
  } else if (kind == data_kind::operators) {
    room.cached &= ~k_cached_operators;
    room.operators.clear();
    room.held.operators = 0;
  } else if (kind == data_kind::config) {
    room.cached &= ~k_cached_config;
    room.config.clear();
    room.held.config = 0;
  }
}

void tvs_control_client::handle_room_list_change(const net::control_packet& p, net::cid_t cid, remote_session& s,
                                                 notes& out) {
  const std::uint8_t change = p.get_field(1).as_u8();
  auto notice = std::make_shared<roomlist_change>();
  if (change == room_list_change::added || change == room_list_change::changed) {
    notice->present = 1;
    notice->info = read_room_info(bytes_of(p, 3));
    if (text_too_long(longest_text(notice->info))) return stop_out_of_protocol(cid, s, reason::text_too_long);
    const auto it = s.rooms.find(notice->info.nickname);
    if (change == room_list_change::added) {
      if (it == s.rooms.end()) {
        room_profile profile = read_profile(bytes_of(p, 5));
        config_map config = read_config_list(bytes_of(p, 6));
        if (text_too_long(std::max(longest_text(profile), longest_text(config)))) {
          return stop_out_of_protocol(cid, s, reason::text_too_long);
        }
        room_data& r = s.rooms[notice->info.nickname];
        r.info = notice->info;
        r.statistics = read_statistics(bytes_of(p, 4));
        r.profile = std::move(profile);
        r.config = std::move(config);
        r.cached = k_cached_config;
        r.held.info = held_bytes(r.info);
        r.held.profile = held_bytes(r.profile);
        r.held.config = held_bytes(r.config);
      }
    } else {
      if (it == s.rooms.end()) return;
      it->second.info = notice->info;
      it->second.held.info = held_bytes(it->second.info);
    }
  } else if (change == room_list_change::removed) {
    const auto it = s.rooms.find(text_of(p, 2));
    if (it == s.rooms.end()) return;
    notice->info = it->second.info;
    s.rooms.erase(it);
  } else {
    return;
  }
  if (stop_if_over_limits(cid, s)) return;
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
  auto stats = std::make_shared<room_statistics>(read_statistics(bytes_of(p, 2)));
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

void tvs_control_client::stop_out_of_protocol(net::cid_t cid, remote_session& s, std::string_view why) {
  net::log_line(1, "Control client: session (csid %u) is stopped: %.*s", s.csid, static_cast<int>(why.size()),
                why.data());
  s.closing = true;
  s.finish_reason = std::string(why);
  orderly_close(cid);
}

bool tvs_control_client::stop_if_too_many_users(net::cid_t cid, remote_session& s, room_data& room) {
  if (room.users.size() <= max_room_users_) return false;
  net::log_line(1, "Control client: session (csid %u) is stopped, its room holds more than %zu users", s.csid,
                max_room_users_);
  // Nothing more is read from this session: its memory goes now, not at the end.
  room.users.clear();
  room.held.users = 0;
  room.cached &= ~k_cached_users;
  stop_out_of_protocol(cid, s, reason::too_many_users);
  return true;
}

bool tvs_control_client::stop_if_over_limits(net::cid_t cid, remote_session& s) {
  if (s.rooms.size() > max_session_rooms_) {
    stop_out_of_protocol(cid, s, reason::too_many_rooms);
    return true;
  }
  std::size_t held = 0;
  for (const auto& [name, room] : s.rooms) held += room.held.total();
  // Notified snapshots keep a copy of their kind of data, kept up to date
  // with the cache; the others were filled once, by the caller's choice.
  for (const auto& [name, snap] : s.snapshots) {
    {
      std::lock_guard lock(snap->lock);
      if (!snap->filled) continue;
    }
    if (snap->kind == k_snapshot_roomlist) {
      for (const auto& [room_name, room] : s.rooms) held += room.held.info;
      continue;
    }
    const auto room = s.rooms.find(name);
    if (room == s.rooms.end()) continue;
    switch (snap->kind) {
      case k_snapshot_userlist: held += room->second.held.users; break;
      case k_snapshot_config: held += room->second.held.config; break;
      case k_snapshot_oplist: held += room->second.held.operators; break;
      case k_snapshot_profile: held += room->second.held.profile; break;
      default: break;
    }
  }
  if (held <= max_session_bytes_) return false;
  net::log_line(1, "Control client: session (csid %u) holds about %zu bytes, more than %zu", s.csid, held,
                max_session_bytes_);
  stop_out_of_protocol(cid, s, reason::too_much_data);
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
    record_run upserts = present_records(p, p.get_field(2).as_u32(), 3);
    std::size_t longest = 0;
    for (std::uint32_t i = 0; i < upserts.count; ++i) {
      user_entry user = read_user_entry(bytes_of(p, static_cast<std::int32_t>(3 + i)));
      // Not a user record (the field after a list cut short, say): the list ends here.
      if (user.nickname.empty()) {
        upserts.complete = false;
        break;
      }
      longest = std::max(longest, longest_text(user));
      change->upserted.push_back(std::move(user));
    }
    // The removals follow the upserts: behind a damaged count they cannot be found.
    if (upserts.complete) {
      const auto mb = static_cast<std::int32_t>(upserts.count + 3);
      const std::uint32_t m = present_records(p, p.get_field(mb).as_u32(), mb + 1).count;
      for (std::uint32_t j = 0; j < m; ++j) change->removed.push_back(text_of(p, mb + 1 + static_cast<std::int32_t>(j)));
    }
    if (text_too_long(longest)) return stop_out_of_protocol(cid, s, reason::text_too_long);
  }
  // `held`, for the cache only, follows the bytes the users hold; an entry's
  // size depends on its nickname alone, which is also its key.
  const auto apply = [&](std::map<std::string, user_entry>& users, std::size_t* held) {
    if (change->cleared) {
      users.clear();
      if (held) *held = 0;
    }
    for (const auto& u : change->upserted) {
      if (users.insert_or_assign(u.nickname, u).second && held) *held += held_bytes(u);
    }
    for (const auto& r : change->removed) {
      const auto found = users.find(r);
      if (found == users.end()) continue;
      if (held) *held -= held_bytes(found->second);
      users.erase(found);
    }
  };
  apply(it->second.users, &it->second.held.users);
  if (stop_if_too_many_users(cid, s, it->second)) return;
  if (stop_if_over_limits(cid, s)) return;
  for (ctrl_snapshot* snap : registered(s, room_name, k_snapshot_userlist)) {
    {
      std::lock_guard lock(snap->lock);
      apply(snap->users, nullptr);
    }
    out.push_back([this, snap, change] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(snap, k_snapshot_changed, change.get());
    });
  }
}

void tvs_control_client::handle_edit_packet(const net::control_packet& p, net::cid_t cid, remote_session& s,
                                            notes& out) {
  const edit_packet e = read_edit_packet(p);
  ctrl_snapshot* applying = e.is_result ? take_request(s, request_kind::apply, e.kind, e.room) : nullptr;
  const auto room_it = s.rooms.find(e.room);
  room_data* room = room_it == s.rooms.end() ? nullptr : &room_it->second;
  // A refused apply changes nothing; a change the server reports always does.
  const bool changed = !e.is_result || e.result == 0;
  if (changed && text_too_long(e.longest_text())) return stop_out_of_protocol(cid, s, reason::text_too_long);
  if (changed && room) {
    apply_edit(e, room->profile, room->config, room->operators, (room->cached & k_cached_operators) != 0,
               &room->held);
    if (stop_if_over_limits(cid, s)) return;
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
